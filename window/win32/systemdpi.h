#pragma once

#include <windows.h>

// The DPI-aware forms of the system's metrics, which Windows 10 1607 brought, looked up at run
// time so that the program also runs on Windows 7 to 10 1511. There each falls back on its
// older form, which answers for the system's DPI, and scales that answer to the DPI asked for.
// Both forms can be asked for, so that tests hold the fallback to what the newer function says.

namespace kevrane::systemdpi {

enum class Source {
    Newest,   // the DPI-aware function where Windows has it, else the fallback
    Fallback, // the older function, scaled, wherever it runs
};

// The DPI that a window is laid out for.
UINT forWindow(HWND window, Source source = Source::Newest);

// The system's NONCLIENTMETRICS (fonts and sizes of captions, menus and messages) at `dpi`.
// False, with the last error set, when the system gives none.
bool nonClientMetrics(NONCLIENTMETRICSW &metrics, UINT dpi, Source source = Source::Newest);

// GetSystemMetrics(index) at `dpi`.
int systemMetric(int index, UINT dpi, Source source = Source::Newest);

// The window rectangle around `client` for a window of these styles at `dpi`.
bool adjustWindowRect(RECT &client, DWORD style, DWORD exStyle, UINT dpi,
                      Source source = Source::Newest);

} // namespace kevrane::systemdpi
