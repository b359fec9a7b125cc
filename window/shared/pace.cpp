/*
 * Spells a count from 1 to 99 in English words from two tables, one for the numbers below twenty
 * and one for the tens.
 */
#include "pace.h"

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace kevrane::pace {

std::string inWords(int count)
{
    static constexpr std::array<std::string_view, 20> kUnits{
        "",         "one",     "two",     "three",     "four",     "five",    "six",
        "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
        "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    static constexpr std::array<std::string_view, 10> kTens{
        "", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
    // Checked before any lookup: it keeps both indices inside their tables, and 0 from giving an
    // empty text.
    if (count < 1 || count > 99) {
        throw std::out_of_range("no words for " + std::to_string(count));
    }
    const auto at = [](int index) {
        return static_cast<std::size_t>(index);
    };
    if (count < 20) {
        return std::string(kUnits[at(count)]);
    }
    // 25 gives kTens[2], then "-" and kUnits[5]; 40 stops at "forty".
    std::string words(kTens[at(count / 10)]);
    if (count % 10 != 0) {
        words += '-';
        words += kUnits[at(count % 10)];
    }
    return words;
}

} // namespace kevrane::pace
