#pragma once

#include "kevrane/engine.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <windows.h>

// The engine's outside world, made of Win32: labels as displays, the thread's message queue as
// the pump, and the small owners of the handles they use.

// UTF-8, as the engine and the shared tables write, to the UTF-16 of the wide-character API,
// and back. Invalid sequences become U+FFFD.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// Owns one handle of a kind and releases it with that kind's function.
template <auto release> struct HandleDeleter
{
    template <typename Handle> void operator()(Handle handle) const noexcept { release(handle); }
};
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, HandleDeleter<DeleteObject>>;
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, HandleDeleter<DestroyIcon>>;
using UniqueHandle = std::unique_ptr<void, HandleDeleter<CloseHandle>>;
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, HandleDeleter<FreeLibrary>>;

// The export `name` of `module`, as a function of type `Function`; nullptr where there is none,
// as for a function that an older Windows lacks.
template <typename Function> Function exportedFunction(HMODULE module, const char *name)
{
    if (module == nullptr) {
        return nullptr;
    }
    // GetProcAddress gives every export one type; a cast through a function type without
    // parameters says that the real type is the caller's to know.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The DLL `name` (e.g. L"winmm.dll") from the system's own folder, never from the program's or
// the current one, where anyone may have put a file of that name; empty if there is none.
UniqueModule loadSystemLibrary(const wchar_t *name);

// From here on, DLLs that the process loads by name come from the system's folder alone, where
// Windows knows how (8 and later, 7 with update KB2533623).
void loadDllsFromTheSystemFolderOnly();

// A static control (or any window) whose text is the display's.
class WindowTextDisplay final : public kevrane::Display
{
public:
    explicit WindowTextDisplay(HWND window) : window_(window) {}
    // Throws std::system_error when the window refuses the text.
    void show(std::string_view text) override;

private:
    HWND window_;
};

// Dispatches every message pending for the thread, the window's dialog keys through
// IsDialogMessageW (Tab, Space, Enter, Alt+key), then sleeps until the next message or the
// deadline, whichever comes first, on a waitable timer.
//
// The pauses of nested runs share the one timer. Each call arms it for its own deadline just
// before it waits; a call whose dispatch started a nested run is not waiting while that run
// lasts, and once the run returns it dispatches what is pending and arms the timer for its own
// deadline again, so the interrupted pause gets its deadline back without keeping it anywhere.
class MessagePump final : public kevrane::EventPump
{
public:
    explicit MessagePump(kevrane::Clock &clock);
    ~MessagePump() override;
    MessagePump(const MessagePump &) = delete;
    MessagePump &operator=(const MessagePump &) = delete;

    // The window whose dialog keys are handled; nothing before it is set.
    void setDialog(HWND dialog) noexcept { dialog_ = dialog; }

    void processEvents(double deadline) override;

    // The program's message loop: dispatches and sleeps until quit(), and gives its status.
    int runUntilQuit();

    // Ends every loop of this pump at once, the pauses' and runUntilQuit(), with `status`. Modal
    // loops of the system's (a message box, a menu, a move) end too, through WM_QUIT. A nonzero
    // status given after the first wins.
    void quit(int status) noexcept;
    [[nodiscard]] bool quitting() const noexcept { return status_.has_value(); }

    // Whether the timer is a high-resolution one (Windows 10 1803 and later); otherwise the
    // system timer's period is asked down to a millisecond for the pump's life, through winmm.dll,
    // loaded for that alone.
    [[nodiscard]] bool highResolution() const noexcept { return highResolution_; }

private:
    void dispatchPending();

    kevrane::Clock &clock_;
    HWND dialog_ = nullptr;
    bool highResolution_ = false;
    UniqueHandle timer_;
    UniqueModule winmm_;
    UINT(WINAPI *timeEndPeriod_)(UINT) = nullptr;
    std::optional<int> status_;
};

// The decimal separator of the user's regional settings, in UTF-8; "." when they give none.
std::string userDecimalSeparator();

// How many runs the window system lets nest, whatever the stack allows. Each run nests two
// window procedures on the thread (the button's, which notifies the click, and the window's,
// which runs it). Windows sets no bound of its own; Wine delivers no message to a window
// procedure nested more than 64 deep (so a label's new text would be refused), and the bound
// leaves room under that for the label, a close and an error's message box.
[[nodiscard]] int nestingBoundOfTheWindowSystem();
