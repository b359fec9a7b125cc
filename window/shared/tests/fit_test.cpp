#include "fit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace {

// Rooms in which a window fitted to them does or does not show its button: below that it would
// be a blank square, which the program refuses to show.
struct ButtonRoom
{
    const char *name;
    kevrane::layout::Size room;
    bool shown;
};

std::ostream &operator<<(std::ostream &out, const ButtonRoom &row)
{
    return out << row.name;
}

class ShowsTheButton : public testing::TestWithParam<ButtonRoom>
{};

TEST_P(ShowsTheButton, AsTheRoomAllows)
{
    EXPECT_EQ(kevrane::layout::showsTheButton(GetParam().room), GetParam().shown);
}

// The rooms of the large ratios are those of a 1280x800 screen less the frame, in device-
// independent pixels.
INSTANTIATE_TEST_SUITE_P(
    Rooms, ShowsTheButton,
    testing::Values(ButtonRoom{"the design size", {435, 215}, true},
                    ButtonRoom{"a ratio of 50", {25, 15}, true},
                    ButtonRoom{"a font DPI of 10000", {11, 6}, true},
                    ButtonRoom{"a ratio of 700", {1, 1}, false},
                    ButtonRoom{"no room at all", {0, 0}, false},
                    ButtonRoom{"no height", {435, 0}, false},
                    ButtonRoom{"Qt's count of a screen it cannot count", {-2147483647, 10}, false}),
    [](const testing::TestParamInfo<ButtonRoom> &row) {
        std::string name = row.param.name;
        for (char &c : name) {
            if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
                c = '_';
            }
        }
        return name;
    });

} // namespace
