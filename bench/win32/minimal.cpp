// The floor for the Windows program's CPU under Wine: the least a Win32 program does to show what
// the window shows. Two static labels updated with the count and the percentage a pause apart
// (the engine's), and a button of the window's size whose click (re)starts the count at 1, as a
// click on the window's button starts a run; the system's message font and the program's
// manifest, so that the controls are drawn as the program's are. The pause counts from a reading
// taken after each update, on a high-resolution waitable timer that MsgWaitForMultipleObjectsEx
// waits for along with the messages, as the program's pause does; but with no nested message
// loop.
//
//   kevrane-bench-win32-minimal
//
// It writes no trace, so that it pays for nothing that the program does not: the benchmark sees
// its pace, as the program's, in what reaches the X server (tools/x11/xframes).
#include "kevrane/engine.h"
#include "kevrane/series.h"
#include "layout.h"

// These two need <windows.h> before them.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <timeapi.h>
// clang-format on

#include <cstdint>
#include <string>

namespace {

namespace layout = kevrane::layout;

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

constexpr wchar_t kClassName[] = L"KevraneBenchMinimal";
constexpr int kButtonId = 1;
// In the timer's 100 ns, relative to now when negative.
constexpr auto kPause = static_cast<LONGLONG>(kevrane::Engine::kPauseSeconds * 1e7 + 0.5);

struct Minimal
{
    HWND window = nullptr;
    HWND count = nullptr;
    HWND percentage = nullptr;
    HANDLE timer = nullptr;
    bool counting = false;
    std::int32_t n = 0;
    double total = 0.0;
};

Minimal minimal;

// The texts are ASCII: digits and the separator.
std::wstring widen(const std::string &text)
{
    return {text.begin(), text.end()};
}

void showGeneration(std::int32_t n)
{
    minimal.n = n;
    minimal.total = kevrane::advance(n, minimal.total);
    SetWindowTextW(minimal.count, widen(kevrane::countText(n)).c_str());
    SetWindowTextW(minimal.percentage, widen(kevrane::percentageText(minimal.total, ".")).c_str());
    LARGE_INTEGER due;
    due.QuadPart = -kPause;
    SetWaitableTimer(minimal.timer, &due, 0, nullptr, nullptr, FALSE);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) {
            minimal.counting = true;
            minimal.total = 0.0;
            showGeneration(1);
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

int pixels(int twips)
{
    return static_cast<int>(twips / layout::kTwipsPerPixel + 0.5);
}

HWND control(const wchar_t *kind, const layout::Control &what, DWORD style, HINSTANCE instance,
             HFONT font, int id = 0)
{
    const layout::Box &box = what.twips;
    const std::string text = what.text;
    HWND made = CreateWindowExW(
        0, kind, widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, pixels(box.left),
        pixels(box.top), pixels(box.width), pixels(box.height), minimal.window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return made;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    minimal.timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                           TIMER_ALL_ACCESS);
    if (minimal.timer == nullptr) {
        minimal.timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        timeBeginPeriod(1);
    }

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);

    constexpr DWORD style = WS_OVERLAPPEDWINDOW;
    RECT frame{0, 0, pixels(layout::kClientWidth), pixels(layout::kClientHeight)};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    minimal.window = CreateWindowExW(0, kClassName, KEVRANE_BENCH_MINIMAL_TITLE, style,
                                     CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                     frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (minimal.timer == nullptr || minimal.window == nullptr) {
        return 1;
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                               GetDpiForWindow(minimal.window));
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    const HWND button =
        control(WC_BUTTONW, layout::kButton, WS_TABSTOP | BS_PUSHBUTTON, instance, font, kButtonId);
    minimal.count = control(WC_STATICW, layout::kCount, SS_LEFT, instance, font);
    minimal.percentage = control(WC_STATICW, layout::kPercentage, SS_LEFT, instance, font);
    ShowWindow(minimal.window, showCommand);
    SetFocus(button);

    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                return static_cast<int>(message.wParam);
            }
            if (IsDialogMessageW(minimal.window, &message) == 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        if (MsgWaitForMultipleObjectsEx(1, &minimal.timer, INFINITE, QS_ALLINPUT,
                                        MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0 &&
            minimal.counting) {
            showGeneration(minimal.n + 1);
        }
    }
}
