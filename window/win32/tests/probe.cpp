// What the end-to-end tests read of the running program from inside the same Wine prefix, as
// another Windows program would: the DPI its window runs at, where it and its controls are on
// the screen, their texts, and how large each label's longest text is in the system's message
// font at that DPI.
// Usage: probe TITLE
// Prints "dpi N", "window LEFT TOP WIDTH HEIGHT", then for each control in tab order
// "LEFT TOP WIDTH HEIGHT NEEDED-WIDTH NEEDED-HEIGHT TEXT" (needed 0 0 for the button), in UTF-8
// and screen pixels; status 1 when there is no such window.
#include "drawnsize.h"
#include "fit.h"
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
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    const UniqueFont font(CreateFontIndirectW(&metrics.lfMessageFont));

    RECT frame{};
    GetWindowRect(window, &frame);
    std::printf("dpi %u\nwindow %ld %ld %ld %ld\n", dpi, frame.left, frame.top,
                frame.right - frame.left, frame.bottom - frame.top);
    for (std::size_t i = 0; i < layout::kControlCount; ++i) {
        const layout::Control &control = *layout::kControls[i];
        const HWND shown = GetDlgItem(window, KVform::controlId(control));
        RECT box{};
        GetWindowRect(shown, &box);
        std::wstring text(256, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(shown, text.data(), static_cast<int>(text.size()))));
        SIZE needed{0, 0};
        if (control.kind == layout::Kind::Label) {
            needed =
                drawnSize(font.get(), widen(layout::longestText(control, userDecimalSeparator())));
        }
        std::printf("%ld %ld %ld %ld %ld %ld %s\n", box.left, box.top, box.right - box.left,
                    box.bottom - box.top, needed.cx, needed.cy, narrow(text).c_str());
    }
    return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
