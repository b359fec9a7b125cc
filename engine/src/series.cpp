#include "kevrane/series.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace kevrane {

namespace {

constexpr double kBase = 0.5;
constexpr double kFactor = 0.25;
constexpr double kPercent = 100.0;
constexpr int kDecimals = 9;

struct Faults
{
    bool divisionByZero = false;
    bool invalid = false;
    bool overflow = false;
};

[[noreturn]] void throwFloatingPointFault(const Faults &raised, std::int32_t n)
{
    std::string faults;
    const auto name = [&](bool fault, const char *text) {
        if (fault) {
            faults += faults.empty() ? "" : " and ";
            faults += text;
        }
    };
    name(raised.divisionByZero, "division by zero");
    name(raised.invalid, "invalid operation");
    name(raised.overflow, "overflow");
    throw ArithmeticError("floating-point " + faults +
                          " in the reduction term for N = " + countText(n));
}

// Each step's fault is read from its values, as IEEE 754 defines the three: a NaN from operands
// that are not NaN is an invalid operation, an infinity from finite operands an overflow, or a
// division by zero where the step divides by 0. The status flags are not read: WebAssembly has
// none, and a library may raise another than the operation's own, as Wine 10's pow raises
// division by zero for 0.5^-2^31, which overflows.
enum class Step { Other, Division };

double checked(double result, double x, double y, Faults &faults, Step step = Step::Other)
{
    if (std::isnan(result) && !std::isnan(x) && !std::isnan(y)) {
        faults.invalid = true;
    } else if (std::isinf(result) && std::isfinite(x) && std::isfinite(y)) {
        (step == Step::Division && y == 0.0 ? faults.divisionByZero : faults.overflow) = true;
    }
    return result;
}

} // namespace

double advance(std::int32_t n, double total)
{
    if (n == std::numeric_limits<std::int32_t>::min()) {
        throw ArithmeticError("integer overflow computing N - 1 for N = " + countText(n));
    }
    const std::int32_t previous = n - 1;

    Faults faults;
    const double a = static_cast<double>(previous);
    const double p = checked(std::pow(kBase, a), kBase, a, faults);
    const double count = static_cast<double>(n);
    const double q = checked(count * kFactor, count, kFactor, faults);
    const double r = checked(p * q, p, q, faults);
    const double d = checked(a / count, a, count, faults, Step::Division);
    const double s = checked(r * d, r, d, faults);
    const double t = checked(s * kPercent, s, kPercent, faults);
    const double newTotal = checked(t + total, t, total, faults);

    if (faults.divisionByZero || faults.invalid || faults.overflow) {
        throwFloatingPointFault(faults, n);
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
#if defined(KEVRANE_NO_FLOAT_TO_CHARS)
    // A standard library without floating-point to_chars: the C library's printf, which in
    // musl and glibc prints every digit exactly too. It writes its locale's separator, whatever
    // that is; the digits are read from either side of it.
    const int length = std::snprintf(buffer.data(), buffer.size(), "%.*f", kExactPlaces, total);
    assert(length > 0 && static_cast<std::size_t>(length) < buffer.size());
    const std::string_view exact(buffer.data(), static_cast<std::size_t>(length));
#else
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), total,
                                            std::chars_format::fixed, kExactPlaces);
    assert(error == std::errc{});
    const std::string_view exact(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
#endif

    std::string digits(exact.substr(0, exact.find_first_not_of("0123456789")));
    const std::string_view fraction = exact.substr(exact.size() - kExactPlaces);
    digits += fraction.substr(0, kDecimals);
    if (fraction[kDecimals] >= '5') {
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
