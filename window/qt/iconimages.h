#pragma once

#include <cstdint>
#include <span>

namespace kevrane {

// One size of the window's icon, drawn for its own pixel grid: size x size pixels, row by row,
// each a premultiplied 0xAARRGGBB.
struct IconImage
{
    int size;
    const std::uint32_t *pixels;
};

// The sizes of the installed icon that the window carries, decoded when the program was built:
// the window shows them without reading an image file or loading Qt's image plugins at start-up.
std::span<const IconImage> iconImages();

} // namespace kevrane
