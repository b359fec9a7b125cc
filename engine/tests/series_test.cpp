/*
 * Checks the arithmetic and the text of a series: advance adds one generation's term to a running
 * total, and percentageText renders that total with nine decimals. Totals are built by replaying a
 * run from generation 1, because each depends on the rounding of those before it. Rows of
 * parameters cover texts and faults, and plain tests cover landmarks, limits and floating-point
 * flags. Faults are expected as ArithmeticError, with the exact message compared for those that
 * advance raises.
 */
#include "kevrane/series.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <map>

namespace {

using kevrane::advance;
using kevrane::ArithmeticError;
using kevrane::countText;
using kevrane::percentageText;

// Works for a row type with a `name` member. GoogleTest accepts only letters, digits and
// underscores in these names, and they must be unique within a table.
template <class Row> std::string rowName(const testing::TestParamInfo<Row> &row)
{
    return row.param.name;
}

// Totals after every generation up to `last`, accumulated the way a run does.
std::map<std::int32_t, double> totalsUpTo(std::int32_t last)
{
    // Keyed by N from 1, so a `last` below 1 gives an empty map, on which at() throws.
    std::map<std::int32_t, double> totals;
    double total = 0.0;
    for (std::int32_t n = 1; n <= last; ++n) {
        total = advance(n, total);
        totals[n] = total;
    }
    return totals;
}

struct GenerationRow
{
    std::int32_t n;
    const char *count;
    const char *percentage;
};

class GenerationTexts : public testing::TestWithParam<GenerationRow>
{};

TEST_P(GenerationTexts, ShowTheCountAndTheTotal)
{
    const GenerationRow row = GetParam();
    const double total = totalsUpTo(row.n).at(row.n);
    EXPECT_EQ(countText(row.n), row.count);
    EXPECT_EQ(percentageText(total, "."), row.percentage);
}

// The exact total is 50 - 25 (N + 1) / 2^(N-1). At N = 41 it falls short of 50 by about 9.5e-10
// and still shows ...999; at N = 42 the gap is about 4.9e-10, under half a unit of the ninth
// decimal, so the text rounds up to 50.
INSTANTIATE_TEST_SUITE_P(Series, GenerationTexts,
                         testing::Values(GenerationRow{1, "1", ".000000000"},
                                         GenerationRow{2, "2", "12.500000000"},
                                         GenerationRow{3, "3", "25.000000000"},
                                         GenerationRow{4, "4", "34.375000000"},
                                         GenerationRow{12, "12", "49.841308594"},
                                         GenerationRow{15, "15", "49.975585938"},
                                         GenerationRow{41, "41", "49.999999999"},
                                         GenerationRow{42, "42", "50.000000000"},
                                         GenerationRow{43, "43", "50.000000000"},
                                         GenerationRow{100, "100", "50.000000000"},
                                         GenerationRow{1000, "1000", "50.000000000"}),
                         [](const testing::TestParamInfo<GenerationRow> &row) {
                             // GenerationRow has no name, so the count supplies one: 12 becomes
                             // N12. A negative count would put a minus sign in it, which
                             // GoogleTest rejects.
                             return "N" + std::to_string(row.param.n);
                         });

TEST(Series, TotalsAtTheLandmarkGenerations)
{
    const auto totals = totalsUpTo(70);
    EXPECT_EQ(totals.at(1), 0.0);
    EXPECT_EQ(totals.at(2), 12.5);
    EXPECT_EQ(totals.at(3), 25.0);
    EXPECT_EQ(totals.at(15), 49.9755859375) << "the one halfway case a run reaches";
    EXPECT_LT(totals.at(58), 50.0);
    // Just below 50, doubles lie about 7.1e-15 apart. The term for N = 59, about 5.0e-15, is more
    // than half that step and carries the total to 50; the next, about 2.6e-15, is less than half
    // and changes nothing.
    for (std::int32_t n = 59; n <= 70; ++n) {
        EXPECT_EQ(totals.at(n), 50.0) << "N = " << n;
    }
}

TEST(Series, TermsMatchTheClosedForm)
{
    // 25 (N - 1) 0.5^(N-1) percent, within rounding of the stepwise evaluation.
    for (std::int32_t n = 1; n <= 200; ++n) {
        // ldexp scales by a power of two without rounding, so the expected value is exact over
        // this range.
        const double expected = 25.0 * (n - 1) * std::ldexp(1.0, -(n - 1));
        // Starting from a total of 0 leaves the term by itself. The tolerance is relative, so at N
        // = 1 it is zero and the term must be exactly 0.
        EXPECT_NEAR(advance(n, 0.0), expected,
                    expected * 4 * std::numeric_limits<double>::epsilon())
            << "N = " << n;
    }
}

TEST(Series, TheLastCountOfARunNeitherOverflowsNorFaults)
{
    // 0.5^1999999999 underflows to zero, which must count as a term of nothing and not as a fault.
    EXPECT_EQ(advance(2'000'000'000, 50.0), 50.0);
    EXPECT_EQ(countText(2'000'000'000), "2000000000");
    EXPECT_EQ(kevrane::nextGeneration(2'000'000'000), 2'000'000'001);
}

TEST(Series, IgnoresFlagsRaisedBeforeTheCall)
{
#if defined(FE_INVALID) && defined(FE_DIVBYZERO) && defined(FE_OVERFLOW)
    // Status flags are sticky: they stay set until something clears them. A fault check that took
    // these leftovers for its own would throw on a harmless N = 2.
    std::feraiseexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    EXPECT_EQ(advance(2, 0.0), 12.5);
#else
    GTEST_SKIP() << "this platform has no floating-point status flags to raise";
#endif
}

struct PercentageRow
{
    const char *name;
    double total;
    const char *separator;
    const char *text;
};

class PercentageTexts : public testing::TestWithParam<PercentageRow>
{};

TEST_P(PercentageTexts, FollowThePattern)
{
    const PercentageRow row = GetParam();
    EXPECT_EQ(percentageText(row.total, row.separator), row.text);
}

// Whether a digit stands before the separator is settled after rounding: 0.25 has none, while
// 0.9999999996 gains a 1. In the last row the expected text is split in two because a hex escape
// takes in every hex digit after it, and would swallow the 975585938.
INSTANTIATE_TEST_SUITE_P(
    Series, PercentageTexts,
    testing::Values(
        PercentageRow{"Zero", 0.0, ".", ".000000000"},
        PercentageRow{"BelowOne", 0.25, ".", ".250000000"},
        // 2^-10 = 0.0009765625 exactly: a tie whose ninth digit is even, which round-half-even
        // (printf's rule) would leave at ...562.
        PercentageRow{"TieOnEvenDigit", 0.0009765625, ".", ".000976563"},
        PercentageRow{"TieOnOddDigit", 0.0029296875, ".", ".002929688"},
        // The double just below that tie is not a tie: rounding must see the exact value.
        PercentageRow{"JustBelowATie", std::nextafter(0.0009765625, 0.0), ".", ".000976562"},
        PercentageRow{"CarryIntoTheIntegerPart", 99.9999999996, ".", "100.000000000"},
        PercentageRow{"CarryFromNothingBeforeThePoint", 0.9999999996, ".", "1.000000000"},
        PercentageRow{"ManyIntegerDigits", 123456789012.5, ".", "123456789012.500000000"},
        PercentageRow{"Comma", 12.5, ",", "12,500000000"},
        PercentageRow{"CommaBelowOne", 0.0, ",", ",000000000"},
        PercentageRow{"MultiByteSeparator", 49.9755859375, "\xd9\xab",
                      "49\xd9\xab"
                      "975585938"}),
    rowName<PercentageRow>);

TEST(Series, CountTextIsPlainDigits)
{
    const std::pair<std::int32_t, const char *> rows[] = {
        {1, "1"}, {9, "9"}, {10, "10"}, {1000000, "1000000"}, {2147483647, "2147483647"}};
    for (const auto &[n, text] : rows) {
        EXPECT_EQ(countText(n), text);
    }
}

struct FaultRow
{
    const char *name;
    std::int32_t n;
    const char *message;
};

class Faults : public testing::TestWithParam<FaultRow>
{};

// The same text on every platform and C library: each fault is named after what its step did.
TEST_P(Faults, RaiseTheEnginesError)
{
    const FaultRow &row = GetParam();
    try {
        (void)advance(row.n, 0.0);
        FAIL() << "no error for N = " << row.n;
    } catch (const ArithmeticError &error) {
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(error.what(), row.message);
    }
}

// N = -1015 sits at the edge: before the factor of 100 the term is -254 * 2^1016, just inside the
// range of a double, which ends below 2^1024. For the smallest count, N - 1 does not fit in 32
// bits, so the fault must be found without relying on the wrapped result of a signed subtraction,
// which is undefined.
INSTANTIATE_TEST_SUITE_P(
    Series, Faults,
    testing::Values(
        // 0 / 0 is not reached: a = -1, so d = -1 / 0, then 0 * -inf is invalid.
        FaultRow{"ZeroDividesAndThenIsInvalid", 0,
                 "floating-point division by zero and invalid operation in the reduction term "
                 "for N = 0"},
        // a = -2^31, and 0.5^a = 2^(2^31) is far beyond the largest double. Wine 10's pow
        // raises the division-by-zero flag for it.
        FaultRow{"PowerOfTheSmallestCountButOneOverflows",
                 std::numeric_limits<std::int32_t>::min() + 1,
                 "floating-point overflow in the reduction term for N = -2147483647"},
        // 0.5^-1023 is finite, 2^1023 times -255.5 is not.
        FaultRow{"ProductOfAFinitePowerOverflows", -1022,
                 "floating-point overflow in the reduction term for N = -1022"},
        // Every step is finite up to the last product, by 100.
        FaultRow{"PercentOfAFiniteTermOverflows", -1015,
                 "floating-point overflow in the reduction term for N = -1015"},
        FaultRow{"SmallestCountOverflowsNMinusOne", std::numeric_limits<std::int32_t>::min(),
                 "integer overflow computing N - 1 for N = -2147483648"}),
    rowName<FaultRow>);

TEST(Series, IncrementPastTheLargestCountOverflows)
{
    EXPECT_THROW((void)kevrane::nextGeneration(std::numeric_limits<std::int32_t>::max()),
                 ArithmeticError);
}

} // namespace
