/*
 * Drives the thread's message queue as the engine's event pump, with helpers for text, system
 * DLLs, the decimal separator and the nesting limit. processEvents and runUntilQuit both empty the
 * queue through dispatchPending and then sleep; only the first also sets the waitable timer. They
 * share status_, which quit() fills and which stops them both. The pump's constructor settles how
 * fine the timer is, and its destructor takes back any period it asked of the system.
 */
#include "win32adapters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace {

// Windows 10 1803 and later; older versions refuse the flag.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

// Wine's MAX_WINPROC_RECURSION, and what the deepest run leaves under it.
constexpr int kWineWindowProcedureDepth = 64;
constexpr int kWindowProceduresPerRun = 2;
constexpr int kWindowProceduresAboveTheDeepestRun = 10;

// A waitable timer's due time counts in 100 ns; a negative one is relative to now.
constexpr double kTicksPerSecond = 1e7;

// The first refusal is no error: it only clears highResolution and leads to an ordinary timer.
// Failing to get that one too throws.
UniqueHandle createTimer(bool &highResolution)
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
    highResolution = timer != nullptr;
    if (timer == nullptr) {
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    if (timer == nullptr) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CreateWaitableTimerExW");
    }
    return UniqueHandle(timer);
}

// Guards the API's int counts against sizes that would not fit.
int toInt(std::size_t size)
{
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("text too long for the Windows API");
    }
    return static_cast<int>(size);
}

} // namespace

std::wstring widen(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    // With the length given, no terminator is counted: "12.5" gives 4.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), toInt(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), toInt(text.size()), wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view text)
{
    if (text.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), toInt(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), toInt(text.size()), utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}

void WindowTextDisplay::show(std::string_view text)
{
    // The widened text is a temporary that lives until the whole expression ends, so its pointer
    // holds for the call.
    if (SetWindowTextW(window_, widen(text).c_str()) == 0) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "SetWindowTextW");
    }
}

UniqueModule loadSystemLibrary(const wchar_t *name)
{
    HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Only a refusal of the flag leads to the second try; a DLL that is simply missing gives an
    // empty owner at once.
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
        // A Windows 7 that lacks KB2533623 knows no such flag; the full path names the same file.
        std::wstring path(MAX_PATH, L'\0');
        const UINT length = GetSystemDirectoryW(path.data(), MAX_PATH);
        // 0 means failure, and a value of MAX_PATH or more is the size a larger buffer would need,
        // so neither leaves a usable path.
        if (length > 0 && length < MAX_PATH) {
            path.resize(length);
            // With this flag the DLL's own dependencies are looked for first in its folder instead
            // of the program's.
            module = LoadLibraryExW((path + L'\\' + name).c_str(), nullptr,
                                    LOAD_WITH_ALTERED_SEARCH_PATH);
        }
    }
    return UniqueModule(module);
}

void loadDllsFromTheSystemFolderOnly()
{
    // Looked up at run time, because a direct import would keep the program from starting where
    // the function is absent.
    const auto setDefaultDllDirectories = exportedFunction<BOOL(WINAPI *)(DWORD)>(
        GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
    if (setDefaultDllDirectories != nullptr) {
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
}

// highResolution_ must stay declared before timer_. Members are initialised in that order, and its
// default of false would otherwise overwrite what createTimer stored.
MessagePump::MessagePump(kevrane::Clock &clock)
    : clock_(clock), timer_(createTimer(highResolution_))
{
    if (highResolution_) {
        return;
    }
    // The timer's period is then the system's, 15.6 ms unless asked for less. Without winmm.dll
    // the pace is coarser, and the program still runs.
    winmm_ = loadSystemLibrary(L"winmm.dll");
    const auto timeBeginPeriod =
        exportedFunction<UINT(WINAPI *)(UINT)>(winmm_.get(), "timeBeginPeriod");
    const auto timeEndPeriod =
        exportedFunction<UINT(WINAPI *)(UINT)>(winmm_.get(), "timeEndPeriod");
    // The period is asked for only when it can also be given back. timeEndPeriod_ is then set only
    // if the request succeeded, which tells the destructor what to undo.
    if (timeBeginPeriod != nullptr && timeEndPeriod != nullptr && timeBeginPeriod(1) == 0) {
        timeEndPeriod_ = timeEndPeriod;
    }
}

MessagePump::~MessagePump()
{
    // This runs before the members are destroyed, so winmm_ still holds the DLL that the function
    // lives in.
    if (timeEndPeriod_ != nullptr) {
        timeEndPeriod_(1);
    }
}

void MessagePump::dispatchPending()
{
    MSG message;
    // Checked before every message, since a handler just dispatched may have called quit(); what
    // is still queued then stays there.
    while (!quitting() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The peek has removed WM_QUIT, and quit() posts it again for any modal loop further
            // out.
            quit(static_cast<int>(message.wParam));
            break;
        }
        // When IsDialogMessageW returns true it has already processed the message, and dispatching
        // it again would handle it twice.
        if (dialog_ == nullptr || !IsDialogMessageW(dialog_, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

void MessagePump::processEvents(double deadline)
{
    dispatchPending();
    // Read after the dispatch, which may itself have taken long or run a nested run.
    const double remaining = deadline - clock_.now();
    if (quitting() || remaining <= 0.0) {
        return;
    }
    LARGE_INTEGER due;
    // 0.25 s becomes -2500000. The minimum of 1 keeps the value negative when a tiny rest rounds
    // to 0, as zero or more would mean an absolute time.
    due.QuadPart = -std::max<LONGLONG>(1, std::llround(remaining * kTicksPerSecond));
    HANDLE timer = timer_.get();
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) == 0) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "SetWaitableTimer");
    }
    // Input already seen by an earlier peek but still queued wakes it too.
    MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

int MessagePump::runUntilQuit()
{
    for (;;) {
        dispatchPending();
        if (quitting()) {
            return *status_;
        }
        // With no handle to wait on, only a message wakes the loop.
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

void MessagePump::quit(int status) noexcept
{
    // WM_QUIT is posted for the first call alone. quit(0) then quit(1) ends with 1, and quit(1)
    // then quit(0) stays at 1.
    if (!quitting()) {
        status_ = status;
        PostQuitMessage(status);
    } else if (status != 0) {
        // A failure outranks the close that came while it was being reported.
        status_ = status;
    }
}

std::string userDecimalSeparator()
{
    // LOCALE_SDECIMAL holds at most three characters and the terminator.
    wchar_t separator[8] = {};
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator,
                                       static_cast<int>(std::size(separator)));
    // The length includes the terminator: "," gives 2, an empty separator 1 and a failure 0.
    if (length <= 1) {
        return ".";
    }
    return narrow(std::wstring_view(separator, static_cast<std::size_t>(length - 1)));
}

int nestingBoundOfTheWindowSystem()
{
    // Wine's ntdll says what it is with an export that Windows' lacks.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) {
        // The largest int stands for no bound.
        return std::numeric_limits<int>::max();
    }
    // (64 - 10) / 2 allows 27 nested runs.
    return (kWineWindowProcedureDepth - kWindowProceduresAboveTheDeepestRun) /
           kWindowProceduresPerRun;
}
