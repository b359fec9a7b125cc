#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// The reduction series: generation N adds 0.5^(N-1) * (N * 0.25) * ((N - 1) / N) * 100 percent
// to a running total that starts at 0 and approaches 50. These functions hold no state; the
// generation run owns the count and the total and calls them once per generation.
namespace kevrane {

// An arithmetic fault in the series: integer overflow of the count, or a floating-point invalid
// operation, division by zero or overflow. None can arise for counts from 1 to 2,000,000,000;
// the checks stay so that a fault stops the program instead of showing a wrong figure.
class ArithmeticError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The total after generation `n`: `total` plus the generation term of `n`, evaluated in double
// precision in a fixed order of steps so that every build gives the same last bits. Throws
// ArithmeticError when N - 1 overflows or the floating-point steps raise a fault.
[[nodiscard]] double advance(std::int32_t n, double total);

// `n` in plain decimal digits: no grouping, no padding, no leading zeros.
[[nodiscard]] std::string countText(std::int32_t n);

// `total` in the pattern "###.000000000": the integer digits without leading zeros (none at all
// when the integer part is 0), `decimalSeparator`, then nine decimals rounded from the double's
// exact value, a halfway case away from zero. `total` must be finite and not negative.
[[nodiscard]] std::string percentageText(double total, std::string_view decimalSeparator);

// N + 1 with the overflow test of the count.
[[nodiscard]] std::int32_t nextGeneration(std::int32_t n);

} // namespace kevrane
