/*
 * Checks the handling of standard streams in child processes, because each case closes or replaces
 * descriptors that the test runner itself needs. One table sets up both output streams, delivers
 * an answer and compares the status and both texts. The other closes a set of descriptors, has
 * them reopened and compares each descriptor's identity with what it was before; there the child's
 * exit status is the number of faults found.
 */
#include "appinfo.h"
#include "child.h"
#include "standardstreams.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using kevrane::commandline::Answer;
using kevrane::startup::deliver;
using kevrane::startup::openClosedStandardStreams;
using FileStatus = struct stat; // the type, not the function of the same name

// What a standard stream is, as the shell that starts the program leaves it.
enum class Stream { Open, Closed, FullDisk };

// Puts a descriptor of the calling process into the given state; Open leaves it as it is, so in a
// child it still leads to the file that the parent reads.
void prepare(int descriptor, Stream stream)
{
    if (stream == Stream::Closed) {
        ::close(descriptor);
    } else if (stream == Stream::FullDisk) {
        // Opening /dev/full succeeds and writing to it fails with ENOSPC, which gives a full disk
        // without filling one.
        const int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, descriptor);
        ::close(full);
    }
}

// The expected texts are what reaches the child's two files, so a stream that is closed or on the
// full device is expected to show nothing.
struct DeliveryRow
{
    const char *name;
    Answer answer;
    Stream out;
    Stream err;
    int status;
    std::string shownOut;
    std::string shownErr;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const DeliveryRow &row, std::ostream *out)
{
    *out << row.name;
}

class Deliver : public testing::TestWithParam<DeliveryRow>
{};

TEST_P(Deliver, WritesTheAnswerOrSaysWhyNot)
{
    const DeliveryRow &row = GetParam();
    const ChildOutcome outcome = inAChild([&row] {
        prepare(STDOUT_FILENO, row.out);
        prepare(STDERR_FILENO, row.err);
        return deliver(row.answer);
    });
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.out, row.shownOut);
    EXPECT_EQ(outcome.err, row.shownErr);
}

// The part of deliver()'s report that is the same for each failure; the rows add the system's text
// for the errno value, ENOSPC or EBADF.
const std::string kWriteError = std::string(kevrane::appinfo::kExecutable) + ": write error: ";
const Answer kVersion{"Title 1.00\n", false, 0};
const Answer kRefusal{"refused\n", true, 2};

INSTANTIATE_TEST_SUITE_P(
    Answers, Deliver,
    testing::Values(
        DeliveryRow{"OutputToTheStandardOutput", kVersion, Stream::Open, Stream::Open, 0,
                    "Title 1.00\n", ""},
        DeliveryRow{"ARefusalToTheStandardError", kRefusal, Stream::Open, Stream::Open, 2, "",
                    "refused\n"},
        // Output that never arrived is a failure, said on the standard error.
        DeliveryRow{"OutputToAFullDisk", kVersion, Stream::FullDisk, Stream::Open, 1, "",
                    kWriteError + "No space left on device\n"},
        DeliveryRow{"OutputToAClosedStream", kVersion, Stream::Closed, Stream::Open, 1, "",
                    kWriteError + "Bad file descriptor\n"},
        DeliveryRow{"OutputWithNowhereToSayItFailed", kVersion, Stream::Closed, Stream::Closed, 1,
                    "", ""},
        // A refusal stays a refusal, with nowhere else to say it.
        DeliveryRow{"ARefusalToAFullDisk", kRefusal, Stream::Open, Stream::FullDisk, 2, "", ""},
        DeliveryRow{"ARefusalToAClosedStream", kRefusal, Stream::Open, Stream::Closed, 2, "", ""}),
    [](const testing::TestParamInfo<DeliveryRow> &row) { return std::string(row.param.name); });

// The descriptors closed before the call, as a shell's <&-, >&- and 2>&- leave them.
class OpenClosedStandardStreams : public testing::TestWithParam<std::vector<int>>
{};

TEST_P(OpenClosedStandardStreams, OnDevNullAndNothingElse)
{
    const std::vector<int> closed = GetParam();
    // The child reports on a copy of the standard error, above the standard descriptors; its
    // standard input, whatever the test's was, is another device than /dev/null.
    const ChildOutcome outcome = inAChild([&closed] {
        // F_DUPFD gives the lowest free number from 10 up, so closing and reopening 0 to 2 leaves
        // the report's descriptor alone.
        const int report = ::fcntl(STDERR_FILENO, F_DUPFD, 10);
        // If standard input arrived closed, the open itself lands on 0, and closing it again would
        // undo the setup.
        if (const int zero = ::open("/dev/zero", O_RDONLY); zero != STDIN_FILENO) {
            ::dup2(zero, STDIN_FILENO);
            ::close(zero);
        }
        // Device and inode together identify what a descriptor refers to, so these records show
        // later whether one that was left open has been replaced.
        std::array<FileStatus, 3> before{};
        for (int descriptor = 0; descriptor < 3; ++descriptor) {
            ::fstat(descriptor, &before[static_cast<std::size_t>(descriptor)]);
        }
        for (const int descriptor : closed) {
            ::close(descriptor);
        }
        openClosedStandardStreams();

        FileStatus null{};
        ::stat("/dev/null", &null);
        int faults = 0;
        for (int descriptor = 0; descriptor < 3; ++descriptor) {
            // With 0 and 2 closed, for example, those two must now match /dev/null while 1 must
            // still match its earlier record.
            const bool wasClosed =
                std::find(closed.begin(), closed.end(), descriptor) != closed.end();
            const FileStatus &expected =
                wasClosed ? null : before[static_cast<std::size_t>(descriptor)];
            FileStatus now{};
            if (::fstat(descriptor, &now) != 0) {
                ::dprintf(report, "%d is still closed\n", descriptor);
                ++faults;
            } else if (now.st_dev != expected.st_dev || now.st_ino != expected.st_ino) {
                ::dprintf(report, "%d is not what it should be\n", descriptor);
                ++faults;
            } else if (wasClosed && (::fcntl(descriptor, F_GETFL) & O_ACCMODE) !=
                                        (descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY)) {
                ::dprintf(report, "%d is open the wrong way\n", descriptor);
                ++faults;
            }
        }
        // The next file opened takes none of their numbers.
        if (const int next = ::open("/dev/null", O_RDONLY); next <= STDERR_FILENO) {
            ::dprintf(report, "the next file took %d\n", next);
            ++faults;
        }
        // Each descriptor adds at most one fault and the next file one more, so the count never
        // exceeds 4 and fits in an exit status.
        return faults;
    });
    // The report descriptor copies the child's standard error, so its lines arrive in outcome.err
    // and explain a failure.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// The pair 0 and 2 leaves a gap: the lowest free number is first 0 and then, with 1 still open, 2.
INSTANTIATE_TEST_SUITE_P(Streams, OpenClosedStandardStreams,
                         testing::Values(std::vector<int>{}, std::vector<int>{0},
                                         std::vector<int>{1}, std::vector<int>{2},
                                         std::vector<int>{0, 2}, std::vector<int>{0, 1, 2}),
                         [](const testing::TestParamInfo<std::vector<int>> &row) {
                             // Builds a distinct name for each set from letters and digits, such
                             // as Closed02 for 0 and 2, as GoogleTest requires of parameter names.
                             std::string name = row.param.empty() ? "NoneClosed" : "Closed";
                             for (const int descriptor : row.param) {
                                 name += std::to_string(descriptor);
                             }
                             return name;
                         });

} // namespace
