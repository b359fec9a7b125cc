#include "stackroom.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <pthread.h>
#include <string>

namespace {

constexpr std::size_t kKilobyte = 1024;

// The bound computed on a thread of its own with a stack of `stackSize` bytes.
int boundOnAStackOf(std::size_t stackSize)
{
    pthread_attr_t attributes;
    EXPECT_EQ(pthread_attr_init(&attributes), 0);
    EXPECT_EQ(pthread_attr_setstacksize(&attributes, stackSize), 0);
    int bound = -1;
    pthread_t thread;
    const auto body = [](void *result) -> void * {
        *static_cast<int *>(result) = nestingBoundForThisStack();
        return nullptr;
    };
    EXPECT_EQ(pthread_create(&thread, &attributes, body, &bound), 0);
    EXPECT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
    return bound;
}

// Each run takes 16 KB and 256 KB stay free for what runs on top of the deepest run; the few
// kilobytes that the thread and the call itself already use take the last whole run.
struct StackRow
{
    const char *name;
    std::size_t kilobytes;
    int bound;
};

void PrintTo(const StackRow &row, std::ostream *out)
{
    *out << row.name;
}

class NestingBoundForThisStack : public testing::TestWithParam<StackRow>
{};

TEST_P(NestingBoundForThisStack, LeavesTheReserveAndFitsWholeRuns)
{
    EXPECT_EQ(boundOnAStackOf(GetParam().kilobytes * kKilobyte), GetParam().bound);
}

INSTANTIATE_TEST_SUITE_P(Stack, NestingBoundForThisStack,
                         testing::Values(StackRow{"TheReserveAloneStillAllowsOne", 256, 1},
                                         StackRow{"OneRunPastTheReserve", 256 + 32, 1},
                                         StackRow{"HalfAMegabyte", 512, 15},
                                         StackRow{"OneMegabyte", 1024, 47},
                                         StackRow{"JustUnderTheEngineBound", 256 + 256 * 16, 255},
                                         StackRow{"EightMegabytesReachTheEngineBound", 8192, 256}),
                         [](const testing::TestParamInfo<StackRow> &row) {
                             return std::string(row.param.name);
                         });

} // namespace
