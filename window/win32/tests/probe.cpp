// What the end-to-end tests read of the running program from inside the same Wine prefix, as
// another Windows program would: the DPI its window runs at, where it and its controls are on
// the screen, their texts, and whether each label's text shows whole on the screen: its ink
// stays off the edges where a text too large for its box would be cut (the side it runs
// towards, and the bottom, where a wrapped line would start).
// Usage: probe TITLE
// Prints "dpi N", "window LEFT TOP WIDTH HEIGHT", then for each control in tab order
// "LEFT TOP WIDTH HEIGHT INK TEXT", with INK "whole", "cut", "blank" (no ink at all) or "-" for
// the button, in UTF-8 and screen pixels; status 1 when there is no such window.
#include "ink.h"
#include "kvform.h"
#include "layout.h"
#include "win32adapters.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
    namespace layout = kevrane::layout;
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
    for (const layout::Control *control : layout::kControls) {
        const HWND shown = GetDlgItem(window, KVform::controlId(*control));
        RECT box{};
        GetWindowRect(shown, &box);
        std::wstring text(256, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(shown, text.data(), static_cast<int>(text.size()))));
        const char *shows = "-";
        if (control->kind == layout::Kind::Label) {
            const Picture picture = onScreen(box);
            const RECT inked = inkBounds(picture, background(picture));
            const bool cut =
                inked.bottom == picture.height ||
                (control->align == layout::Align::Right ? inked.left == 0
                                                        : inked.right == picture.width);
            shows = inked.right <= inked.left ? "blank" : cut ? "cut" : "whole";
        }
        std::printf("%ld %ld %ld %ld %s %s\n", box.left, box.top, box.right - box.left,
                    box.bottom - box.top, shows, narrow(text).c_str());
    }
    return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
