#include "systemdpi.h"

#include "systemlibrary.h"

namespace kevrane::systemdpi {

namespace {

template <typename Function> Function user32Function(const char *name)
{
    return exportedFunction<Function>(GetModuleHandleW(L"user32.dll"), name);
}

struct Functions
{
    UINT(WINAPI *getDpiForWindow)(HWND);
    BOOL(WINAPI *systemParametersInfoForDpi)(UINT, UINT, PVOID, UINT, UINT);
    int(WINAPI *getSystemMetricsForDpi)(int, UINT);
    BOOL(WINAPI *adjustWindowRectExForDpi)(LPRECT, DWORD, BOOL, DWORD, UINT);
};

const Functions &newest()
{
    static const Functions functions{
        user32Function<decltype(Functions::getDpiForWindow)>("GetDpiForWindow"),
        user32Function<decltype(Functions::systemParametersInfoForDpi)>(
            "SystemParametersInfoForDpi"),
        user32Function<decltype(Functions::getSystemMetricsForDpi)>("GetSystemMetricsForDpi"),
        user32Function<decltype(Functions::adjustWindowRectExForDpi)>("AdjustWindowRectExForDpi"),
    };
    return functions;
}

// The DPI that the older functions answer for: the one of the screen when the user logged on.
UINT systemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

int scaled(int value, UINT dpi, UINT from)
{
    return MulDiv(value, static_cast<int>(dpi), static_cast<int>(from));
}

} // namespace

UINT forWindow(HWND window, Source source)
{
    if (source == Source::Newest && newest().getDpiForWindow != nullptr) {
        return newest().getDpiForWindow(window);
    }
    // Before Windows 10 1607 a window is laid out for the system's DPI until the system says
    // otherwise, with WM_DPICHANGED.
    return systemDpi();
}

bool nonClientMetrics(NONCLIENTMETRICSW &metrics, UINT dpi, Source source)
{
    metrics.cbSize = sizeof metrics;
    if (source == Source::Newest && newest().systemParametersInfoForDpi != nullptr) {
        return newest().systemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics,
                                                   &metrics, 0, dpi) != 0;
    }
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) == 0) {
        return false;
    }
    // The fonts are what the program uses; the sizes of bars and borders are the system's to
    // draw.
    const UINT from = systemDpi();
    for (LOGFONTW *font : {&metrics.lfCaptionFont, &metrics.lfSmCaptionFont, &metrics.lfMenuFont,
                           &metrics.lfStatusFont, &metrics.lfMessageFont}) {
        font->lfHeight = scaled(font->lfHeight, dpi, from);
    }
    return true;
}

int systemMetric(int index, UINT dpi, Source source)
{
    if (source == Source::Newest && newest().getSystemMetricsForDpi != nullptr) {
        return newest().getSystemMetricsForDpi(index, dpi);
    }
    return scaled(GetSystemMetrics(index), dpi, systemDpi());
}

bool adjustWindowRect(RECT &client, DWORD style, DWORD exStyle, UINT dpi, Source source)
{
    if (source == Source::Newest && newest().adjustWindowRectExForDpi != nullptr) {
        return newest().adjustWindowRectExForDpi(&client, style, FALSE, exStyle, dpi) != 0;
    }
    // Before Windows 10 1607 the system draws every window's frame at its own DPI, whatever
    // the monitor's.
    return AdjustWindowRectEx(&client, style, FALSE, exStyle) != 0;
}

} // namespace kevrane::systemdpi
