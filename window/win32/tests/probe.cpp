// What the end-to-end tests read of the running program from inside the same Wine prefix, as
// another Windows program would: the DPI its window runs at, where it and its controls are on
// the screen, their texts, and how each text shows on the screen, judged by its ink alone
// against the same text drawn on one line in the system's message font at the window's DPI.
// Usage: probe TITLE
// Prints "dpi N", "window LEFT TOP WIDTH HEIGHT", then for each control in tab order
// "LEFT TOP WIDTH HEIGHT INK TEXT", in UTF-8 and screen pixels; INK is
//   whole   the text on one line, all of it,
//   cut     on one line, cut at the edge of its box (a label: the side it runs towards),
//   broken  anything else: broken onto lines that are cut away, a word missing, a shifted line,
//   blank   no ink at all;
// then "menu open" while a menu is open, else "menu none".
// A label's ink must be that of the line drawn at its box's edge, pixel for pixel; the button,
// drawn with its frame, shows whole when its ink stays within one line's height.
// Status 1 when there is no such window.
#include "ink.h"
#include "kvform.h"
#include "layout.h"
#include "utf16.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

namespace layout = kevrane::layout;

UINT alignmentFormat(const layout::Control &control)
{
    switch (control.align) {
    case layout::Align::Left:
        return DT_LEFT;
    case layout::Align::Right:
        return DT_RIGHT;
    case layout::Align::Centre:
        break;
    }
    return DT_CENTER;
}

// Where a picture's pixels differ from its commonest colour.
std::vector<bool> inkMask(const Picture &picture)
{
    const std::uint32_t paper = background(picture);
    std::vector<bool> mask;
    mask.reserve(picture.pixels.size());
    for (const std::uint32_t pixel : picture.pixels) {
        mask.push_back(pixel != paper);
    }
    return mask;
}

// How `shown`, what the screen holds in the box of `control`, shows `text` in `font`.
const char *howItShows(const layout::Control &control, const Picture &shown, HFONT font,
                       const std::wstring &text)
{
    const RECT inked = inkBounds(shown, background(shown));
    if (inked.right <= inked.left) {
        return "blank";
    }
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(screen, font);
    RECT line{0, 0, 0, 0};
    DrawTextW(screen, text.c_str(), static_cast<int>(text.size()), &line,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);

    if (control.kind() == layout::Kind::Button) {
        // A frame and a focus rectangle surround the text; a second line would stand beside the
        // first, within them.
        constexpr int kFrame = 4;
        const Picture inner =
            cropped(shown, {kFrame, kFrame, shown.width - kFrame, shown.height - kFrame});
        const RECT textInk = inkBounds(inner, background(inner));
        if (textInk.bottom - textInk.top > metrics.tmHeight) {
            return "broken";
        }
        return line.right > inner.width ? "cut" : "whole";
    }
    // The text drawn once, on one line, at the edge of a box of the same size.
    const Picture expected = drawn(shown.width, shown.height, [&](HDC context) {
        const HGDIOBJ before = SelectObject(context, font);
        SetBkMode(context, TRANSPARENT);
        RECT box{0, 0, shown.width, shown.height};
        DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &box,
                  alignmentFormat(control) | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(context, before);
    });
    if (inkMask(shown) != inkMask(expected)) {
        return "broken";
    }
    return line.right > shown.width ? "cut" : "whole";
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        std::fputs("usage: probe TITLE\n", stderr);
        return 2;
    }
    // Lines end in "\n" alone, as the shell that reads them expects.
    _setmode(_fileno(stdout), _O_BINARY);
    const HWND window = FindWindowW(KVform::kClassName, argv[1]);
    if (window == nullptr) {
        return EXIT_FAILURE;
    }
    const UINT dpi = GetDpiForWindow(window);
    RECT frame{};
    GetWindowRect(window, &frame);
    std::printf("dpi %u\nwindow %ld %ld %ld %ld\n", dpi, frame.left, frame.top,
                frame.right - frame.left, frame.bottom - frame.top);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    const HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    for (const layout::Control *control : layout::kControls) {
        const HWND shown = GetDlgItem(window, KVform::controlId(*control));
        RECT box{};
        GetWindowRect(shown, &box);
        std::wstring text(256, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(shown, text.data(), static_cast<int>(text.size()))));
        std::printf("%ld %ld %ld %ld %s %s\n", box.left, box.top, box.right - box.left,
                    box.bottom - box.top, howItShows(*control, onScreen(box), font, text),
                    narrow(text).c_str());
    }
    DeleteObject(font);
    // A menu's window, which the system shows for a menu opened on the window.
    const HWND menu = FindWindowW(L"#32768", nullptr);
    std::printf("menu %s\n", menu != nullptr && IsWindowVisible(menu) != FALSE ? "open" : "none");
    return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
