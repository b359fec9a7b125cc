#pragma once

// The window's layout in twips (1/1440 inch, 15 to a pixel at 96 dpi), relative to its client
// area. The window scales it to the font in use; the X11 tools read the button's place from here.
namespace kevrane::layout {

struct Box
{
    int left;
    int top;
    int width;
    int height;
};

inline constexpr double kTwipsPerPixel = 15.0;
inline constexpr int kClientWidth = 6525;
inline constexpr int kClientHeight = 3225;

inline constexpr Box kButton{1200, 360, 4095, 1095};
inline constexpr Box kCountCaption{1920, 2040, 1335, 375};
inline constexpr Box kPercentageCaption{120, 2640, 3135, 255};
inline constexpr Box kCount{3480, 2040, 615, 255};
inline constexpr Box kPercentSign{4680, 2640, 615, 255};
inline constexpr Box kPercentage{3480, 2640, 1095, 255};

} // namespace kevrane::layout
