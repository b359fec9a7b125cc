#include "utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Conversion
{
    const char *name;
    std::string utf8;
    std::wstring utf16;
};

class TextConversion : public ::testing::TestWithParam<Conversion>
{};

TEST_P(TextConversion, RoundTrips)
{
    EXPECT_EQ(widen(GetParam().utf8), GetParam().utf16);
    EXPECT_EQ(narrow(GetParam().utf16), GetParam().utf8);
}

// Separators that regional settings give, beyond ASCII: Arabic (two bytes in UTF-8) and a
// character outside the Basic Multilingual Plane (a surrogate pair in UTF-16).
INSTANTIATE_TEST_SUITE_P(Separators, TextConversion,
                         ::testing::Values(Conversion{"empty", "", L""},
                                           Conversion{"full_stop", "12.5", L"12.5"},
                                           Conversion{"arabic",
                                                      "12\xd9\xab"
                                                      "5",
                                                      L"12\u066b5"},
                                           Conversion{"astral", "\xf0\x9f\x98\x80", L"\U0001F600"}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
