#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>
#include <windows.h>

// What the controls really put on the screen, read back as pixels: the tests hold the layout to
// the ink of its texts, which no measurement of the window's own can bend.

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, rows from the top

    [[nodiscard]] std::uint32_t at(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    bool operator==(const Picture &) const = default;
};

// Calls `draw` with a memory context holding a white picture of `width` x `height`, then reads
// it back.
template <class Draw> Picture drawn(int width, int height, Draw draw)
{
    Picture picture{width, height, {}};
    if (width <= 0 || height <= 0) {
        return picture;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    const HDC context = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateDIBSection(context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(context, bitmap);
    PatBlt(context, 0, 0, width, height, WHITENESS);
    draw(context);
    GdiFlush();
    const auto *first = static_cast<const std::uint32_t *>(bits);
    picture.pixels.assign(first, first + static_cast<std::size_t>(width) *
                                             static_cast<std::size_t>(height));
    for (std::uint32_t &pixel : picture.pixels) {
        pixel &= 0xFFFFFF;
    }
    SelectObject(context, previous);
    DeleteObject(bitmap);
    DeleteDC(context);
    return picture;
}

// `control` as it paints itself at its present size, whether shown or not.
inline Picture rendered(HWND control)
{
    RECT client{};
    GetClientRect(control, &client);
    return drawn(client.right, client.bottom, [control](HDC context) {
        SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(context),
                     PRF_CLIENT | PRF_ERASEBKGND);
    });
}

// What the screen shows in `area`, in screen pixels.
inline Picture onScreen(const RECT &area)
{
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    return drawn(width, height, [&area, width, height](HDC context) {
        const HDC screen = GetDC(nullptr);
        BitBlt(context, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
        ReleaseDC(nullptr, screen);
    });
}

// The colour that most of `picture` has: what its ink is drawn on (the dialog face behind a
// label, a button's own fill).
inline std::uint32_t background(const Picture &picture)
{
    std::map<std::uint32_t, int> counts;
    for (const std::uint32_t pixel : picture.pixels) {
        ++counts[pixel];
    }
    const auto commonest =
        std::max_element(counts.begin(), counts.end(), [](const auto &left, const auto &right) {
            return left.second < right.second;
        });
    return commonest == counts.end() ? 0 : commonest->first;
}

// The smallest rectangle of `picture` that holds every pixel other than `paper`; empty
// (right <= left) when there is none.
inline RECT inkBounds(const Picture &picture, std::uint32_t paper)
{
    RECT bounds{picture.width, picture.height, 0, 0};
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y) != paper) {
                bounds.left = std::min<LONG>(bounds.left, x);
                bounds.top = std::min<LONG>(bounds.top, y);
                bounds.right = std::max<LONG>(bounds.right, x + 1);
                bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
            }
        }
    }
    return bounds;
}

// The part of `picture` inside `area`.
inline Picture cropped(const Picture &picture, const RECT &area)
{
    Picture part{
        std::max<int>(area.right - area.left, 0), std::max<int>(area.bottom - area.top, 0), {}};
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            part.pixels.push_back(picture.at(x, y));
        }
    }
    return part;
}

// The ink of `picture`, with `margin` pixels at its edges left out (a button's frame), cut to its
// bounds: two texts drawn alike give the same ink wherever they stand.
inline Picture ink(const Picture &picture, int margin = 0)
{
    const Picture inner =
        cropped(picture, {margin, margin, std::max(picture.width - margin, margin),
                          std::max(picture.height - margin, margin)});
    const RECT bounds = inkBounds(inner, background(inner));
    if (bounds.right <= bounds.left) {
        return {};
    }
    return cropped(inner, bounds);
}
