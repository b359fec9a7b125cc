#pragma once

#include "handles.h"
#include "kevrane/engine.h"
#include "layout.h"
#include "messagepump.h"
#include "windowtextdisplay.h"

#include <exception>
#include <optional>
#include <string>
#include <windows.h>

// The calculator window, the program's only one, in Win32.
//
// cmdKV_Click starts the generation engine's run on this thread, on a fiber of its own that the
// window's MessagePump switches to. Everything else the window does during a run (repaints,
// further clicks that start nested runs, the close request that ends them all) happens in the
// run's pauses, when the pump's loop dispatches, and the run goes on while the system runs a
// modal loop of its own (the system menu, a move or size). Form_Terminate ends the engine and
// the pump together, so that every run returns without showing another generation and every
// message loop is left; the window is destroyed when its owner lets it go.
class KVform
{
public:
    // Creates the window with its controls, hidden.
    explicit KVform(HINSTANCE instance);
    ~KVform();
    KVform(const KVform &) = delete;
    KVform &operator=(const KVform &) = delete;

    void show(int showCommand);
    // Dispatches messages until the program ends; gives its exit status.
    int exec();

    [[nodiscard]] HWND handle() const noexcept { return window_; }

    static constexpr wchar_t kClassName[] = L"KVform";
    // Each control's id, by which GetDlgItem finds it: its place in layout::kControls after the
    // first id. None is IDOK or IDCANCEL, which the dialog keys send for Enter and Escape.
    static constexpr int controlId(const kevrane::layout::Control &control)
    {
        constexpr int kFirstControlId = 100;
        return kFirstControlId + static_cast<int>(kevrane::layout::indexOf(control));
    }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void onCreate();
    void onDpiChanged(UINT dpi, const RECT &suggested);
    void onMinMaxInfo(MINMAXINFO &info) const;
    void onCommand(int id, int notification);
    void cmdKV_Click();
    void generationRun();
    // A run-time error: shown once, then the program ends with status 1.
    void fail(const std::exception &error);
    void Form_Unload(int &Cancel);
    void Form_Terminate();
    // Where the window goes with a layout: its size, and when the work area is too small for the
    // font, the work area's corner.
    struct Placement
    {
        SIZE size;
        std::optional<POINT> corner;
    };
    // Fits the controls to the message font at `dpi` and the work area of the window's monitor.
    Placement placeControls(UINT dpi);
    // Lays the window out for `dpi` and puts it at `place`, or over the whole work area.
    void refit(UINT dpi, POINT place);
    [[nodiscard]] HWND control(const kevrane::layout::Control &entry) const;
    [[nodiscard]] UniqueIcon loadIcon(int metric, UINT dpi) const;
    void setIcons(UINT dpi);

    HWND window_ = nullptr;
    HWND cmdKV = nullptr;
    HWND Label1 = nullptr;
    HWND Label2 = nullptr;
    HWND lblN = nullptr;
    HWND Label3 = nullptr;
    HWND lblKVpercent = nullptr;

    UniqueFont font_;
    UniqueIcon bigIcon_;
    UniqueIcon smallIcon_;
    SIZE minimumWindow_{};
    std::string decimalSeparator_;

    kevrane::SteadyClock clock_;
    MessagePump pump_{clock_};
    std::optional<WindowTextDisplay> countDisplay_;
    std::optional<WindowTextDisplay> percentageDisplay_;
    std::optional<kevrane::Engine> engine_;
};
