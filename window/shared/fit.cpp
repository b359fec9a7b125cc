#include "fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

namespace kevrane::layout {

namespace {

// A scale taken from the room makes that side exactly the room, but in doubles it can land a
// hair above the whole pixel, which rounded up would be a pixel beyond the room. An edge that
// truly passes a whole pixel does so by at least 1/6525: every scale is a ratio of twips.
constexpr double kHair = 1e-6;

// Edges are scaled rather than sizes, so that edges which meet in twips meet in pixels; that
// can cost a box a pixel, which the font's scale allows for.
int pixels(int twips, double scale)
{
    return static_cast<int>(std::ceil(twips * scale / kTwipsPerPixel - kHair));
}

// The smallest scale at which every control holds its text.
double fontScale(const std::array<Size, kControlCount> &needed)
{
    double scale = 1.0;
    for (std::size_t i = 0; i < kControlCount; ++i) {
        const Control &control = *kControls[i];
        if (!control.growsRight) {
            scale = std::max(scale, (needed[i].width + 1) * kTwipsPerPixel / control.twips.width);
        }
        scale = std::max(scale, (needed[i].height + 1) * kTwipsPerPixel / control.twips.height);
    }
    return scale;
}

// A control that grows to the right takes the width its text needs, as far as the window goes.
void growRight(Fitted &fitted, const std::array<Size, kControlCount> &needed)
{
    for (std::size_t i = 0; i < kControlCount; ++i) {
        if (kControls[i]->growsRight) {
            Box &box = fitted.controls[i];
            box.width = std::clamp(needed[i].width, box.width, fitted.client.width - box.left);
        }
    }
}

// The table's layout at one scale.
Fitted scaled(const std::array<Size, kControlCount> &needed, double scale)
{
    Fitted fitted{scale, {pixels(kClientWidth, scale), pixels(kClientHeight, scale)}, {}, false};
    for (std::size_t i = 0; i < kControlCount; ++i) {
        const Box &box = kControls[i]->twips;
        const int left = pixels(box.left, scale);
        const int top = pixels(box.top, scale);
        fitted.controls[i] = {left, top, pixels(box.left + box.width, scale) - left,
                              pixels(box.top + box.height, scale) - top};
    }
    growRight(fitted, needed);
    for (std::size_t i = 0; i < kControlCount; ++i) {
        // The width that a control growing to the right lacks does not count: the scale does
        // not answer to it, so neither does the room.
        const Box &box = fitted.controls[i];
        fitted.clipped = fitted.clipped ||
                         (!kControls[i]->growsRight && needed[i].width > box.width) ||
                         needed[i].height > box.height;
    }
    return fitted;
}

// Where a text keeps to along one side of its box: its start (a left-aligned text, or any
// label's from the top), its end (a right-aligned one), or the middle (a button's).
enum class Anchor { Start, End, Middle };

// A stretch of one side of the window, in twips.
struct Extent
{
    int start;
    int end;
};

// A control as one side of the window sees it.
struct Span
{
    Extent along;
    Extent across; // along the other side
    int need;      // pixels along this side
    Anchor anchor;
};

// Whose text keeps its room when the room cannot hold them all: the values, which are what the
// window is for, and the sign beside one, then the button; a caption, which only names a value,
// gives way first.
int precedence(Role role)
{
    switch (role) {
    case Role::Value:
        return 0;
    case Role::Sign:
        return 1;
    case Role::Button:
        return 2;
    case Role::Caption:
        break;
    }
    return 3;
}

// The edges of the controls along one side of the room, in pixels from 0 to the room's side:
// an edge never passes the next, and each requirement keeps two edges apart. Every requirement
// runs from an earlier edge to a later one, so a pass each way finds how far each edge may go.
class Edges
{
public:
    Edges(std::size_t count, int room) : floor_(count, 0), ceiling_(count, room)
    {
        for (std::size_t edge = 0; edge + 1 < count; ++edge) {
            requirements_.push_back({edge, edge + 1, 0});
        }
        bound();
    }

    // Keeps `to` at least `pixels` after `from`; the requirements so far must leave that room.
    void require(std::size_t from, std::size_t to, int pixels)
    {
        requirements_.push_back({from, to, pixels});
        bound();
    }

    // The most that `to` can be after `from`.
    [[nodiscard]] int most(std::size_t from, std::size_t to) const
    {
        return high_[to] - low_[from];
    }

    // Puts an edge as near `wanted` as the requirements allow, for good, and gives where.
    int settle(std::size_t edge, int wanted)
    {
        const int settled = std::clamp(wanted, low_[edge], high_[edge]);
        floor_[edge] = settled;
        ceiling_[edge] = settled;
        bound();
        return settled;
    }

    // Where an edge was settled.
    [[nodiscard]] int at(std::size_t edge) const { return low_[edge]; }

private:
    struct Requirement
    {
        std::size_t from;
        std::size_t to;
        int pixels;
    };

    void bound()
    {
        low_ = floor_;
        high_ = ceiling_;
        for (std::size_t edge = 0; edge < low_.size(); ++edge) {
            for (const Requirement &requirement : requirements_) {
                if (requirement.to == edge) {
                    low_[edge] = std::max(low_[edge], low_[requirement.from] + requirement.pixels);
                }
            }
        }
        for (std::size_t edge = high_.size(); edge-- > 0;) {
            for (const Requirement &requirement : requirements_) {
                if (requirement.from == edge) {
                    high_[edge] = std::min(high_[edge], high_[requirement.to] - requirement.pixels);
                }
            }
        }
    }

    std::vector<int> floor_;
    std::vector<int> ceiling_;
    std::vector<int> low_;
    std::vector<int> high_;
    std::vector<Requirement> requirements_;
};

// Where each control starts and ends along one side, in pixels, and where the side ends.
struct Spread
{
    std::array<Extent, kControlCount> controls;
    int end;
};

// Where the controls' edges fall along one side of a room too small for the table's layout at
// the font's scale. The edges start where `scale` puts them; each text then gets as much of its
// need as the room leaves it, in order of precedence, by moving edges within the room but never
// past each other, so that edges which meet in twips still meet, controls apart in twips stay
// apart, and neighbours keep their gap. A text is cut only where nothing is left to give it: at
// the room's edge, or where a text that comes before it stands.
Spread spread(const std::array<Span, kControlCount> &spans, int twips, double scale, int room)
{
    std::vector<int> twipEdges{0, twips};
    for (const Span &span : spans) {
        twipEdges.push_back(span.along.start);
        twipEdges.push_back(span.along.end);
    }
    std::sort(twipEdges.begin(), twipEdges.end());
    twipEdges.erase(std::unique(twipEdges.begin(), twipEdges.end()), twipEdges.end());
    const auto edge = [&twipEdges](int at) {
        return static_cast<std::size_t>(std::lower_bound(twipEdges.begin(), twipEdges.end(), at) -
                                        twipEdges.begin());
    };
    const auto scaledAt = [scale](int at) {
        return pixels(at, scale);
    };

    Edges edges(twipEdges.size(), room);
    for (const Span &before : spans) {
        for (const Span &after : spans) {
            const bool neighbours = before.along.end <= after.along.start &&
                                    before.across.start < after.across.end &&
                                    after.across.start < before.across.end;
            if (neighbours) {
                edges.require(edge(before.along.end), edge(after.along.start),
                              scaledAt(after.along.start) - scaledAt(before.along.end));
            }
        }
    }

    std::array<std::size_t, kControlCount> order{};
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [](std::size_t left, std::size_t right) {
        return precedence(kControls[left]->role) < precedence(kControls[right]->role);
    });
    std::array<int, kControlCount> allotted{};
    for (const std::size_t i : order) {
        const Extent along = spans[i].along;
        allotted[i] = std::min(spans[i].need, edges.most(edge(along.start), edge(along.end)));
        edges.require(edge(along.start), edge(along.end), allotted[i]);
    }

    // First the edges that the texts keep to, then the boxes' other edges, then where the side
    // ends: each as near its place at the scale as the requirements let it be. A centred text
    // keeps the middle of its box there, and its box grows alike on both sides.
    for (const std::size_t i : order) {
        const Extent along = spans[i].along;
        if (spans[i].anchor == Anchor::Start) {
            edges.settle(edge(along.start), scaledAt(along.start));
        } else if (spans[i].anchor == Anchor::End) {
            edges.settle(edge(along.end), scaledAt(along.end));
        }
    }
    Spread placed{};
    for (const std::size_t i : order) {
        const Extent along = spans[i].along;
        Extent &control = placed.controls[i];
        switch (spans[i].anchor) {
        case Anchor::Start:
            control.start = edges.at(edge(along.start));
            control.end = edges.settle(edge(along.end), scaledAt(along.end));
            break;
        case Anchor::End:
            control.end = edges.at(edge(along.end));
            control.start = edges.settle(edge(along.start), scaledAt(along.start));
            break;
        case Anchor::Middle: {
            const int length = std::max(allotted[i], scaledAt(along.end) - scaledAt(along.start));
            const double middle = (scaledAt(along.start) + scaledAt(along.end)) / 2.0;
            control.start = edges.settle(edge(along.start),
                                         static_cast<int>(std::lround(middle - length / 2.0)));
            control.end = edges.settle(edge(along.end), control.start + length);
            break;
        }
        }
    }
    placed.end = edges.settle(twipEdges.size() - 1, scaledAt(twips));
    return placed;
}

// Spreads the controls of a layout that the room clipped over the whole room, each side at its
// own scale: the font's, or as much of it as the room allows.
void spreadOver(Fitted &fitted, const std::array<Size, kControlCount> &needed, double across,
                double down, Size room)
{
    std::array<Span, kControlCount> horizontally{};
    std::array<Span, kControlCount> vertically{};
    for (std::size_t i = 0; i < kControlCount; ++i) {
        const Control &control = *kControls[i];
        const Box &box = control.twips;
        const Extent horizontal{box.left, box.left + box.width};
        const Extent vertical{box.top, box.top + box.height};
        const Anchor startOrEnd = control.align == Align::Right ? Anchor::End : Anchor::Start;
        horizontally[i] = {horizontal, vertical, control.growsRight ? 0 : needed[i].width,
                           control.align == Align::Centre ? Anchor::Middle : startOrEnd};
        // A button centres its text from top to bottom too; a label starts at the top.
        vertically[i] = {vertical, horizontal, needed[i].height,
                         control.kind() == Kind::Button ? Anchor::Middle : Anchor::Start};
    }
    const Spread x = spread(horizontally, kClientWidth, across, room.width);
    const Spread y = spread(vertically, kClientHeight, down, room.height);
    fitted.client = {x.end, y.end};
    for (std::size_t i = 0; i < kControlCount; ++i) {
        fitted.controls[i] = {x.controls[i].start, y.controls[i].start,
                              x.controls[i].end - x.controls[i].start,
                              y.controls[i].end - y.controls[i].start};
    }
    growRight(fitted, needed);
}

} // namespace

std::string longestText(const Control &control, std::string_view decimalSeparator)
{
    return control.widest != nullptr ? control.widest(decimalSeparator) : control.text;
}

Fitted fit(const std::array<Size, kControlCount> &needed, std::optional<Size> room)
{
    const double font = fontScale(needed);
    if (!room) {
        return scaled(needed, font);
    }
    const Size side{std::max(room->width, 1), std::max(room->height, 1)};
    const double across = side.width * kTwipsPerPixel / kClientWidth;
    const double down = side.height * kTwipsPerPixel / kClientHeight;
    Fitted fitted = scaled(needed, std::min({font, across, down}));
    if (fitted.clipped) {
        spreadOver(fitted, needed, std::min(font, across), std::min(font, down), side);
    }
    return fitted;
}

bool showsTheButton(Size room)
{
    // The smallest texts ask for nothing, so the room alone sets the scale; in a room too small
    // for a pixel of it (fit() takes each side as at least 1) the button has no height or width.
    static_assert(kControls.front() == &kButton);
    const Box button = fit({}, room).controls.front();
    return button.width > 0 && button.height > 0;
}

} // namespace kevrane::layout
