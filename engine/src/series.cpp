#include "kevrane/series.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace kevrane {

namespace {

constexpr double kBase = 0.5;
constexpr double kFactor = 0.25;
constexpr double kPercent = 100.0;
constexpr int kDecimals = 9;

constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

[[noreturn]] void throwFloatingPointFault(int raised, std::int32_t n)
{
    std::string faults;
    const auto name = [&](int flag, const char *text) {
        if ((raised & flag) != 0) {
            faults += faults.empty() ? "" : " and ";
            faults += text;
        }
    };
    name(FE_DIVBYZERO, "division by zero");
    name(FE_INVALID, "invalid operation");
    name(FE_OVERFLOW, "overflow");
    throw ArithmeticError("floating-point " + faults +
                          " in the reduction term for N = " + countText(n));
}

} // namespace

double advance(std::int32_t n, double total)
{
    if (n == std::numeric_limits<std::int32_t>::min()) {
        throw ArithmeticError("integer overflow computing N - 1 for N = " + countText(n));
    }
    const std::int32_t previous = n - 1;

    // The caller's flags are none of this term's business, so start from clear ones. The
    // operands are read through volatile after the clear and the sum is stored through volatile
    // before the test: without that the compiler may move the arithmetic to either side of the
    // flag calls, which it treats as unrelated to floating-point registers.
    std::feclearexcept(kFaults);
    const volatile std::int32_t count = n;
    const volatile std::int32_t countLessOne = previous;
    const volatile double oldTotal = total;

    const double a = static_cast<double>(countLessOne);
    const double p = std::pow(kBase, a);
    const double q = static_cast<double>(count) * kFactor;
    const double r = p * q;
    const double d = a / static_cast<double>(count);
    const double s = r * d;
    const double t = s * kPercent;
    const volatile double newTotal = t + oldTotal;

    if (const int raised = std::fetestexcept(kFaults); raised != 0) {
        throwFloatingPointFault(raised, n);
    }
    return newTotal;
}

std::string countText(std::int32_t n)
{
    std::array<char, std::numeric_limits<std::int32_t>::digits10 + 2> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n);
    assert(error == std::errc{});
    return {buffer.data(), end};
}

std::string percentageText(double total, std::string_view decimalSeparator)
{
    assert(std::isfinite(total) && total >= 0.0);

    // Every finite double has a finite decimal expansion, at most 1074 places after the point
    // and 309 before it. Writing it out in full gives the exact digits, so the rounding below
    // sees the true value and not one already rounded to even by the formatter.
    constexpr int kExactPlaces = 1074;
    std::array<char, 309 + 1 + kExactPlaces + 1> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), total,
                                            std::chars_format::fixed, kExactPlaces);
    assert(error == std::errc{});
    const std::string_view exact(buffer.data(), static_cast<std::size_t>(end - buffer.data()));

    const std::size_t point = exact.find('.');
    std::string digits(exact.substr(0, point));
    digits += exact.substr(point + 1, kDecimals);
    if (exact[point + 1 + kDecimals] >= '5') {
        auto digit = digits.rbegin();
        while (digit != digits.rend() && *digit == '9') {
            *digit++ = '0';
        }
        if (digit == digits.rend()) {
            digits.insert(digits.begin(), '1');
        } else {
            ++*digit;
        }
    }

    const std::size_t integerDigits = digits.size() - kDecimals;
    const std::size_t firstSignificant = digits.find_first_not_of('0');
    const std::size_t integerStart = std::min(firstSignificant, integerDigits);

    std::string text = digits.substr(integerStart, integerDigits - integerStart);
    text += decimalSeparator;
    text.append(digits, integerDigits, kDecimals);
    return text;
}

std::int32_t nextGeneration(std::int32_t n)
{
    if (n == std::numeric_limits<std::int32_t>::max()) {
        throw ArithmeticError("integer overflow computing N + 1 for N = " + countText(n));
    }
    return n + 1;
}

} // namespace kevrane
