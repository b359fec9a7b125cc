#include "fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace layout = kevrane::layout;
using layout::Box;
using layout::Size;

std::string testName(std::string name)
{
    for (char &c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            c = '_';
        }
    }
    return name;
}

std::array<int, 4> sides(const Box &box)
{
    return {box.left, box.top, box.width, box.height};
}

std::array<int, 2> sides(const Size &size)
{
    return {size.width, size.height};
}

struct Need
{
    const layout::Control *control;
    Size size;
};

struct Placed
{
    const layout::Control *control;
    Box box;
};

// What fit() makes of the sizes some controls need (the others need nothing) in a room: the
// scale, the client area and the boxes of the controls that the row is about, worked out by
// hand from the twips, each edge rounded up.
struct FitRow
{
    const char *name;
    std::vector<Need> needs;
    std::optional<Size> room;
    double scale;
    Size client;
    std::vector<Placed> boxes;
    bool clipped = false; // the room is too small for what the controls need
};

std::ostream &operator<<(std::ostream &out, const FitRow &row)
{
    return out << row.name;
}

std::array<Size, layout::kControlCount> needed(const FitRow &row)
{
    std::array<Size, layout::kControlCount> sizes{};
    for (const Need &need : row.needs) {
        sizes.at(layout::indexOf(*need.control)) = need.size;
    }
    return sizes;
}

const Box &boxOf(const layout::Fitted &fitted, const layout::Control &control)
{
    return fitted.controls.at(layout::indexOf(control));
}

class Fit : public testing::TestWithParam<FitRow>
{};

TEST_P(Fit, ScalesAndPlacesTheControls)
{
    const FitRow &row = GetParam();
    const layout::Fitted fitted = layout::fit(needed(row), row.room);
    EXPECT_DOUBLE_EQ(fitted.scale, row.scale);
    EXPECT_EQ(sides(fitted.client), sides(row.client));
    EXPECT_EQ(fitted.clipped, row.clipped);
    for (const Placed &placed : row.boxes) {
        SCOPED_TRACE(placed.control->name);
        EXPECT_EQ(sides(boxOf(fitted, *placed.control)), sides(placed.box));
    }
}

TEST_P(Fit, KeepsTheLayoutWithinTheWindowAndTheRoom)
{
    const FitRow &row = GetParam();
    const std::array<Size, layout::kControlCount> sizes = needed(row);
    const layout::Fitted fitted = layout::fit(sizes, row.room);
    if (row.room) {
        // A room of nothing is taken as a pixel.
        EXPECT_LE(fitted.client.width, std::max(row.room->width, 1));
        EXPECT_LE(fitted.client.height, std::max(row.room->height, 1));
    }
    for (std::size_t i = 0; i < layout::kControlCount; ++i) {
        const Box &box = fitted.controls.at(i);
        SCOPED_TRACE(layout::kControls.at(i)->name);
        EXPECT_GE(box.left, 0);
        EXPECT_GE(box.top, 0);
        EXPECT_LE(box.left + box.width, fitted.client.width);
        EXPECT_LE(box.top + box.height, fitted.client.height);
        if (!row.clipped) {
            const int roomToTheRight = fitted.client.width - box.left;
            EXPECT_GE(box.width, layout::kControls.at(i)->growsRight
                                     ? std::min(sizes.at(i).width, roomToTheRight)
                                     : sizes.at(i).width);
            EXPECT_GE(box.height, sizes.at(i).height);
        }
    }
    // Edges that meet in twips meet in pixels: the captions end together, the values start
    // together, and each row shares its top.
    const auto right = [&](const layout::Control &c) {
        return boxOf(fitted, c).left + boxOf(fitted, c).width;
    };
    const auto left = [&](const layout::Control &c) {
        return boxOf(fitted, c).left;
    };
    const auto top = [&](const layout::Control &c) {
        return boxOf(fitted, c).top;
    };
    EXPECT_EQ(right(layout::kCountCaption), right(layout::kPercentageCaption));
    EXPECT_EQ(left(layout::kCount), left(layout::kPercentage));
    EXPECT_EQ(top(layout::kCountCaption), top(layout::kCount));
    EXPECT_EQ(top(layout::kPercentageCaption), top(layout::kPercentage));
    EXPECT_EQ(top(layout::kPercentSign), top(layout::kPercentage));

    for (std::size_t i = 0; i < layout::kControlCount; ++i) {
        for (std::size_t j = i + 1; j < layout::kControlCount; ++j) {
            const Box &one = fitted.controls.at(i);
            const Box &other = fitted.controls.at(j);
            EXPECT_FALSE(one.left < other.left + other.width && other.left < one.left + one.width &&
                         one.top < other.top + other.height && other.top < one.top + one.height)
                << layout::kControls.at(i)->name << " overlaps " << layout::kControls.at(j)->name;
        }
    }
}

// A text that its box cannot hold is cut only where the room ends: at the side it runs
// towards (both sides for a centred one), and at the bottom.
TEST_P(Fit, CutsATextOnlyWhereTheRoomEnds)
{
    const FitRow &row = GetParam();
    const std::array<Size, layout::kControlCount> sizes = needed(row);
    const layout::Fitted fitted = layout::fit(sizes, row.room);
    for (std::size_t i = 0; i < layout::kControlCount; ++i) {
        const layout::Control &control = *layout::kControls.at(i);
        const Box &box = fitted.controls.at(i);
        SCOPED_TRACE(control.name);
        if (!control.growsRight && box.width < sizes.at(i).width) {
            ASSERT_TRUE(row.room);
            if (control.align != layout::Align::Left) {
                EXPECT_EQ(box.left, 0) << "cut at its left";
            }
            if (control.align != layout::Align::Right) {
                EXPECT_EQ(box.left + box.width, row.room->width) << "cut at its right";
            }
        }
        if (box.height < sizes.at(i).height) {
            ASSERT_TRUE(row.room);
            EXPECT_EQ(box.top + box.height, row.room->height) << "cut at its bottom";
        }
    }
}

const std::vector<Placed> kDesignBoxes{{&layout::kButton, {80, 24, 273, 73}},
                                       {&layout::kCountCaption, {128, 136, 89, 25}},
                                       {&layout::kPercentageCaption, {8, 176, 209, 17}},
                                       {&layout::kCount, {232, 136, 41, 17}},
                                       {&layout::kPercentSign, {312, 176, 41, 17}},
                                       {&layout::kPercentage, {232, 176, 73, 17}}};

// A font twice the design's height: the percentage, 17 pixels high, needs 33 and the pixel
// that the rounding of its edges may cost. Three times: 50.
const Need kTwiceAsTall{&layout::kPercentage, {0, 33}};
const Need kThriceAsTall{&layout::kPercentage, {0, 50}};

// What the Windows program measures in Wine's message font at 192 and 288 DPI.
const std::vector<Need> kWineAt192{{&layout::kButton, {511, 33}},
                                   {&layout::kCountCaption, {133, 25}},
                                   {&layout::kPercentageCaption, {419, 25}},
                                   {&layout::kCount, {120, 25}},
                                   {&layout::kPercentSign, {20, 25}},
                                   {&layout::kPercentage, {138, 25}}};
const std::vector<Need> kWineAt288{{&layout::kButton, {764, 45}},
                                   {&layout::kCountCaption, {201, 37}},
                                   {&layout::kPercentageCaption, {631, 37}},
                                   {&layout::kCount, {180, 37}},
                                   {&layout::kPercentSign, {29, 37}},
                                   {&layout::kPercentage, {207, 37}}};

INSTANTIATE_TEST_SUITE_P(
    Needs, Fit,
    testing::Values(
        FitRow{"the design size", {}, std::nullopt, 1.0, {435, 215}, kDesignBoxes},
        FitRow{"texts a pixel inside their boxes",
               {{&layout::kButton, {272, 72}},
                {&layout::kCountCaption, {88, 24}},
                {&layout::kPercentageCaption, {208, 16}},
                {&layout::kPercentSign, {40, 16}},
                {&layout::kPercentage, {72, 16}}},
               std::nullopt,
               1.0,
               {435, 215},
               kDesignBoxes},
        FitRow{"a text as wide as its box",
               {{&layout::kPercentageCaption, {209, 0}}},
               std::nullopt,
               210.0 / 209.0,
               {438, 217},
               {{&layout::kPercentageCaption, {9, 177, 210, 17}},
                {&layout::kButton, {81, 25, 274, 73}}}},
        FitRow{
            "a font twice as tall",
            {kTwiceAsTall},
            std::nullopt,
            2.0,
            {870, 430},
            {{&layout::kButton, {160, 48, 546, 146}}, {&layout::kPercentSign, {624, 352, 82, 34}}}},
        // At 1.2 the edges fall between pixels: rounded to the nearest, the caption would lose
        // a pixel (250 wide); rounded down, every control would move a pixel to the left.
        FitRow{"edges rounded up",
               {{&layout::kCountCaption, {0, 29}}},
               std::nullopt,
               1.2,
               {522, 258},
               {{&layout::kButton, {96, 29, 328, 88}},
                {&layout::kPercentageCaption, {10, 212, 251, 20}}}},
        FitRow{"a long count grows right",
               {{&layout::kCount, {100, 16}}},
               std::nullopt,
               1.0,
               {435, 215},
               {{&layout::kCount, {232, 136, 100, 17}}}},
        FitRow{"a count grows no further than the window",
               {{&layout::kCount, {500, 16}}},
               std::nullopt,
               1.0,
               {435, 215},
               {{&layout::kCount, {232, 136, 203, 17}}}},
        FitRow{"a tall count scales the window",
               {{&layout::kCount, {0, 33}}},
               std::nullopt,
               2.0,
               {870, 430},
               {{&layout::kCount, {464, 272, 82, 34}}}},
        FitRow{
            "a room larger than the window", {}, Size{1920, 1080}, 1.0, {435, 215}, kDesignBoxes},
        FitRow{"a room as large as the font asks",
               {kTwiceAsTall},
               Size{870, 430},
               2.0,
               {870, 430},
               {{&layout::kPercentSign, {624, 352, 82, 34}}}},
        // The pixel that each box is given for the rounding of its edges holds the texts at a
        // scale a hair below theirs: nothing is cut, so the window need not take the whole room.
        FitRow{
            "a room a hair too narrow for the font's scale",
            {kTwiceAsTall},
            Size{869, 1000},
            869 * 15.0 / 6525,
            {869, 430},
            {{&layout::kButton, {160, 48, 546, 146}}, {&layout::kPercentage, {464, 352, 146, 34}}}},
        // The window takes the whole room, each side at as much of the font's scale as the room
        // allows, and the percentage's row is as tall as its text.
        FitRow{
            "a room too narrow for the font",
            {kTwiceAsTall},
            Size{600, 300},
            600 * 15.0 / 6525,
            {600, 300},
            {{&layout::kButton, {111, 34, 376, 102}}, {&layout::kPercentage, {320, 246, 101, 33}}},
            true},
        FitRow{"a room too low for the font",
               {kTwiceAsTall},
               Size{870, 200},
               200 * 15.0 / 3225,
               {870, 200},
               {{&layout::kPercentageCaption, {16, 164, 418, 33}},
                {&layout::kPercentage, {464, 164, 146, 33}}},
               true},
        FitRow{"a room narrower than the design",
               {},
               Size{300, 215},
               300 * 15.0 / 6525,
               {300, 149},
               {{&layout::kButton, {56, 17, 188, 50}}}},
        // Rooms whose scale, in doubles, makes their own side a hair more than they are.
        FitRow{"a room 874 wide",
               {kThriceAsTall},
               Size{874, 1000},
               874 * 15.0 / 6525,
               {874, 645},
               {},
               true},
        FitRow{"a room 432 high",
               {kThriceAsTall},
               Size{2000, 432},
               432 * 15.0 / 3225,
               {1305, 432},
               {},
               true},
        // Wine's message font at 288 DPI, on a screen of 1280x1024: at the room's scale the
        // caption lacks 22 pixels, which the margin to its left has.
        FitRow{"a caption takes the margin beside it",
               kWineAt288,
               Size{1268, 957},
               1268 * 15.0 / 6525,
               {1268, 651},
               {{&layout::kPercentageCaption, {2, 533, 631, 51}},
                {&layout::kButton, {234, 73, 795, 221}},
                {&layout::kPercentage, {677, 533, 213, 51}}},
               true},
        // At 192 DPI on 640x480 the caption needs 105 pixels more than there are to the left of
        // the values, which move aside with their sign; the button grows on both sides, and on
        // the right as far as the sign, whose edge it shares.
        FitRow{"the values move aside for a caption",
               kWineAt192,
               Size{630, 433},
               630 * 15.0 / 6525,
               {630, 433},
               {{&layout::kPercentageCaption, {0, 354, 419, 34}},
                {&layout::kCountCaption, {186, 274, 233, 50}},
                {&layout::kCount, {440, 274, 120, 34}},
                {&layout::kPercentage, {440, 354, 138, 34}},
                {&layout::kPercentSign, {588, 354, 20, 34}},
                {&layout::kButton, {59, 49, 549, 146}}},
               true},
        // At 288 DPI on 640x480 the percentage's row cannot hold its texts: the value and its
        // sign keep theirs, the caption is cut at the room's edge, and so is the button, wider
        // than the room. The rows move apart to be as tall as their texts.
        FitRow{"a row too wide for the room cuts its caption",
               kWineAt288,
               Size{628, 413},
               628 * 15.0 / 6525,
               {628, 413},
               {{&layout::kButton, {0, 47, 628, 140}},
                {&layout::kCountCaption, {160, 262, 201, 48}},
                {&layout::kPercentageCaption, {0, 344, 361, 37}},
                {&layout::kCount, {382, 262, 180, 37}},
                {&layout::kPercentSign, {599, 344, 29, 37}},
                {&layout::kPercentage, {382, 344, 207, 37}}},
               true},
        FitRow{"no room at all", {}, Size{0, 0}, 15.0 / 6525, {1, 1}, {}}),
    [](const testing::TestParamInfo<FitRow> &row) { return testName(row.param.name); });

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
    [](const testing::TestParamInfo<ButtonRoom> &row) { return testName(row.param.name); });

} // namespace
