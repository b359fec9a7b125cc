/*
 * Holds inWords to hyphenated lowercase English for sample counts from 1 to 99, and to
 * std::out_of_range beyond them.
 */
#include "pace.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kevrane::pace::inWords;

struct Words
{
    int count;
    const char *words;
};

TEST(PaceTest, CountsInWords)
{
    // Round tens stand alone, as 20 does; 21 joins ten and unit with a hyphen.
    const std::vector<Words> rows = {
        {1, "one"},       {7, "seven"},        {10, "ten"},        {13, "thirteen"},
        {19, "nineteen"}, {20, "twenty"},      {21, "twenty-one"}, {25, "twenty-five"},
        {40, "forty"},    {58, "fifty-eight"}, {90, "ninety"},     {99, "ninety-nine"},
    };
    for (const Words &row : rows) {
        EXPECT_EQ(inWords(row.count), row.words) << row.count;
    }
}

TEST(PaceTest, HasNoWordsOutsideOneToNinetyNine)
{
    // 0 and 100 lie just past the ends, so a bound one too wide fails here.
    for (const int count : {0, -1, 100, 1000}) {
        EXPECT_THROW(inWords(count), std::out_of_range) << count;
    }
}

} // namespace
