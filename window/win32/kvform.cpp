#include "kvform.h"

#include "appinfo.h"
#include "decimalseparator.h"
#include "fit.h"
#include "lasterror.h"
#include "layout.h"
#include "placement.h"
#include "resources.h"
#include "systemdpi.h"
#include "systemlibrary.h"
#include "utf16.h"

#include <commctrl.h>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <system_error>

namespace {

namespace layout = kevrane::layout;

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kWindowExStyle = 0;

void registerWindowClass(HINSTANCE instance, WNDPROC procedure)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The face colour of dialogs, which the labels and the button are drawn on.
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = KVform::kClassName;
    // A second window in the same process finds the class registered already.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throwLastError("RegisterClassExW");
    }
}

// The system's message font (the one of message boxes and dialogs) at `dpi`.
UniqueFont messageFont(UINT dpi)
{
    NONCLIENTMETRICSW metrics{};
    if (!kevrane::systemdpi::nonClientMetrics(metrics, dpi)) {
        throwLastError("SystemParametersInfo");
    }
    UniqueFont font(CreateFontIndirectW(&metrics.lfMessageFont));
    if (!font) {
        throwLastError("CreateFontIndirectW");
    }
    return font;
}

// The size that `text` takes in `font`, on one line, as a static control draws it.
layout::Size textSize(HWND control, HFONT font, const std::wstring &text)
{
    HDC context = GetDC(control);
    const HGDIOBJ previous = SelectObject(context, font);
    RECT bounds{0, 0, 0, 0};
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &bounds,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(context, previous);
    ReleaseDC(control, context);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

// The button's own idea of the size its text needs, margins and focus rectangle included.
layout::Size buttonSize(HWND button)
{
    SIZE ideal{0, 0};
    if (SendMessageW(button, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)) == FALSE) {
        throwLastError("BCM_GETIDEALSIZE");
    }
    return {ideal.cx, ideal.cy};
}

DWORD controlStyle(const layout::Control &control)
{
    constexpr DWORD common = WS_CHILD | WS_VISIBLE;
    if (control.kind() == layout::Kind::Button) {
        // The default button, which Enter presses wherever the focus is; the only tab stop.
        return common | WS_TABSTOP | BS_DEFPUSHBUTTON;
    }
    // No mnemonics in the texts, and every text on one line, cut at the side it runs towards
    // when it is wider than its box. A left-aligned static has a style for that; a right-aligned
    // one breaks its text at spaces, so the window draws those itself (drawCaption()).
    if (control.align == layout::Align::Right) {
        return common | SS_OWNERDRAW;
    }
    return common | SS_NOPREFIX | SS_LEFTNOWORDWRAP;
}

// Draws a right-aligned caption as a static draws its text, in its font and the colours that
// its parent gives it, but on one line: what does not fit is cut at the left edge.
void drawCaption(HWND parent, const DRAWITEMSTRUCT &item)
{
    const HDC context = item.hDC;
    const HGDIOBJ previous = SelectObject(
        context, reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORSTATIC,
                                                       reinterpret_cast<WPARAM>(context),
                                                       reinterpret_cast<LPARAM>(item.hwndItem)));
    if (brush == nullptr) {
        brush = GetSysColorBrush(COLOR_BTNFACE);
    }
    RECT box = item.rcItem;
    FillRect(context, &box, brush);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(item.hwndItem)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(item.hwndItem, text.data(), static_cast<int>(text.size()))));
    SetBkMode(context, TRANSPARENT);
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &box,
              DT_RIGHT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(context, previous);
}

// The frame around a client area of nothing, at `dpi`.
SIZE frameSize(UINT dpi)
{
    RECT frame{0, 0, 0, 0};
    kevrane::systemdpi::adjustWindowRect(frame, kWindowStyle, kWindowExStyle, dpi);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

} // namespace

KVform::KVform(HINSTANCE instance)
{
    registerWindowClass(instance, windowProcedure);
    // WM_CREATE makes the controls and sizes the window; its position is the system's default.
    CreateWindowExW(kWindowExStyle, kClassName, widen(kevrane::appinfo::kTitle).c_str(),
                    kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                    nullptr, nullptr, instance, this);
    if (window_ == nullptr) {
        throwLastError("CreateWindowExW");
    }
    pump_.setDialog(window_);
}

KVform::~KVform()
{
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

void KVform::show(int showCommand)
{
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
}

int KVform::exec()
{
    return pump_.runUntilQuit();
}

LRESULT CALLBACK KVform::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *form =
            static_cast<KVform *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    // Nothing is known of the window before WM_NCCREATE (WM_GETMINMAXINFO comes first) nor after
    // WM_NCDESTROY.
    auto *form = reinterpret_cast<KVform *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->window_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return form->handleMessage(message, wParam, lParam);
}

LRESULT KVform::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // An exception must not unwind through the system's code; a window that cannot be made
        // is refused, and the constructor reports why.
        try {
            onCreate();
        } catch (const std::system_error &error) {
            SetLastError(static_cast<DWORD>(error.code().value()));
            return -1;
        }
        return 0;
    case WM_DPICHANGED:
        // A layout that cannot be made for the new scale leaves the one there is.
        try {
            onDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT *>(lParam));
        } catch (const std::system_error &) {
        }
        return 0;
    case WM_GETMINMAXINFO:
        onMinMaxInfo(*reinterpret_cast<MINMAXINFO *>(lParam));
        return 0;
    case WM_SETFOCUS:
        // The button is the only control that takes the focus, and it has it whenever the
        // window is active.
        SetFocus(cmdKV);
        return 0;
    case DM_GETDEFID:
        return MAKELRESULT(controlId(layout::kButton), DC_HASDEFID);
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
        // The system menu, or a move or size: the system's own loop dispatches until it ends,
        // and the runs go on there.
        pump_.modalLoopBegins();
        return 0;
    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE:
        pump_.modalLoopEnds();
        return 0;
    case WM_DRAWITEM:
        drawCaption(window_, *reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    case WM_CLOSE: {
        // The close box, the system menu, Alt+F4 and the taskbar's close all come here.
        int Cancel = 0;
        Form_Unload(Cancel);
        return 0;
    }
    case WM_QUERYENDSESSION:
        return TRUE; // nothing to save, nothing to ask
    case WM_ENDSESSION:
        if (wParam != FALSE) {
            int Cancel = 0;
            Form_Unload(Cancel);
        }
        return 0;
    case WM_DESTROY:
        Form_Terminate();
        return 0;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void KVform::onCreate()
{
    const HINSTANCE instance =
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window_, GWLP_HINSTANCE));
    // Created in tab order, which is the order of the z-order that the dialog keys follow.
    for (const layout::Control *control : layout::kControls) {
        const HWND made = CreateWindowExW(
            0, control->kind() == layout::Kind::Button ? WC_BUTTONW : WC_STATICW,
            widen(control->text).c_str(), controlStyle(*control), 0, 0, 0, 0, window_,
            reinterpret_cast<HMENU>(controlId(*control)), instance, nullptr);
        if (made == nullptr) {
            throwLastError("CreateWindowExW");
        }
    }
    cmdKV = control(layout::kButton);
    Label1 = control(layout::kCountCaption);
    Label2 = control(layout::kPercentageCaption);
    lblN = control(layout::kCount);
    Label3 = control(layout::kPercentSign);
    lblKVpercent = control(layout::kPercentage);
    decimalSeparator_ = userDecimalSeparator();
    const UINT dpi = kevrane::systemdpi::forWindow(window_);
    setIcons(dpi);
    RECT created{};
    GetWindowRect(window_, &created);
    refit(dpi, {created.left, created.top});

    countDisplay_.emplace(lblN);
    percentageDisplay_.emplace(lblKVpercent);
    // Each run has a fiber and a stack of its own (MessagePump::kRunStackBytes, committed as it
    // grows), and the window procedures do not nest with the runs: the engine's own bound on
    // the depth of runs is the bound on their stacks.
    engine_.emplace(clock_, pump_, *countDisplay_, *percentageDisplay_, decimalSeparator_);
}

HWND KVform::control(const layout::Control &entry) const
{
    return GetDlgItem(window_, controlId(entry));
}

KVform::Placement KVform::placeControls(UINT dpi)
{
    // Whatever the font asks for, the window and its frame stay within the work area.
    const SIZE frame = frameSize(dpi);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    std::optional<layout::Size> room;
    const bool monitorKnown =
        GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor) != 0;
    const RECT &work = monitor.rcWork;
    if (monitorKnown) {
        room = layout::Size{work.right - work.left - frame.cx, work.bottom - work.top - frame.cy};
    }

    UniqueFont font = messageFont(dpi);
    const layout::Fitted fitted = layout::place(
        [this, &font](const layout::Control &entry, const std::string &text) {
            const HWND shown = control(entry);
            SendMessageW(shown, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
            return entry.kind() == layout::Kind::Button ? buttonSize(shown)
                                                        : textSize(shown, font.get(), widen(text));
        },
        [this](const layout::Control &entry, const layout::Box &box) {
            const HWND shown = control(entry);
            SetWindowPos(shown, nullptr, box.left, box.top, box.width, box.height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            InvalidateRect(shown, nullptr, TRUE);
        },
        room, decimalSeparator_);
    // The controls use the new font now; the old one may go.
    font_ = std::move(font);

    // The window may grow (maximised, or by hand) but not shrink below its layout; the controls
    // keep their places.
    minimumWindow_ = {fitted.client.width + frame.cx, fitted.client.height + frame.cy};
    if (room && fitted.clipped) {
        return {{work.right - work.left, work.bottom - work.top}, POINT{work.left, work.top}};
    }
    return {minimumWindow_, std::nullopt};
}

// The program's icon at `metric`'s size for `dpi` (SM_CXSMICON for the title bar's, SM_CXICON
// for Alt+Tab's): the drawing of that size, or the next larger one scaled down.
UniqueIcon KVform::loadIcon(int metric, UINT dpi) const
{
    // The common controls' since Windows Vista, but not in MinGW's import library of them.
    static const auto loadIconWithScaleDown =
        exportedFunction<HRESULT(WINAPI *)(HINSTANCE, PCWSTR, int, int, HICON *)>(
            GetModuleHandleW(L"comctl32.dll"), "LoadIconWithScaleDown");
    const HINSTANCE instance =
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window_, GWLP_HINSTANCE));
    const int size = kevrane::systemdpi::systemMetric(metric, dpi);
    HICON icon = nullptr;
    if (loadIconWithScaleDown == nullptr) {
        throw std::system_error(ERROR_PROC_NOT_FOUND, std::system_category(),
                                "LoadIconWithScaleDown");
    }
    const HRESULT result =
        loadIconWithScaleDown(instance, MAKEINTRESOURCEW(KEVRANE_ICON), size, size, &icon);
    if (FAILED(result)) {
        throw std::system_error(result, std::system_category(), "LoadIconWithScaleDown");
    }
    return UniqueIcon(icon);
}

void KVform::setIcons(UINT dpi)
{
    UniqueIcon bigIcon = loadIcon(SM_CXICON, dpi);
    UniqueIcon smallIcon = loadIcon(SM_CXSMICON, dpi);
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon.get()));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon.get()));
    // The window draws the new ones now; the old ones may go.
    bigIcon_ = std::move(bigIcon);
    smallIcon_ = std::move(smallIcon);
}

void KVform::onDpiChanged(UINT dpi, const RECT &suggested)
{
    // The system suggests the old size scaled; the layout scales by its font, so only the
    // suggested place is taken.
    refit(dpi, {suggested.left, suggested.top});
    setIcons(dpi);
}

void KVform::refit(UINT dpi, POINT place)
{
    const Placement placement = placeControls(dpi);
    const POINT corner = placement.corner.value_or(place);
    SetWindowPos(window_, nullptr, corner.x, corner.y, placement.size.cx, placement.size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void KVform::onMinMaxInfo(MINMAXINFO &info) const
{
    if (minimumWindow_.cx > 0) {
        info.ptMinTrackSize = {minimumWindow_.cx, minimumWindow_.cy};
    }
}

void KVform::onCommand(int id, int notification)
{
    if (id == controlId(layout::kButton) && notification == BN_CLICKED) {
        cmdKV_Click();
    }
}

void KVform::cmdKV_Click()
{
    // The run goes on its own fiber, and this returns when it first pauses: it nests inside the
    // run whose pause dispatched the click, which waits until it has returned.
    try {
        pump_.start([this] { generationRun(); });
    } catch (const std::exception &error) {
        fail(error);
    }
}

void KVform::generationRun()
{
    // The engine's run-time error ends the program here, where it leaves the engine: nothing
    // may unwind out of the run's fiber.
    try {
        engine_->run();
    } catch (const std::exception &error) {
        fail(error);
    }
}

void KVform::fail(const std::exception &error)
{
    engine_->end();
    MessageBoxW(window_, widen(error.what()).c_str(), widen(kevrane::appinfo::kTitle).c_str(),
                MB_OK | MB_ICONERROR);
    pump_.quit(EXIT_FAILURE);
}

void KVform::Form_Unload(int &Cancel)
{
    Cancel = 0;
    Form_Terminate();
}

void KVform::Form_Terminate()
{
    // Every run returns as soon as the pump it waits in does, which is at once, and shows
    // nothing more; the loops below them are left in turn, and the window goes with its owner.
    if (engine_) {
        engine_->end();
    }
    // A menu's loop (the system menu's, open or left in its keyboard mode by Escape) is not
    // left through the quit message under Wine; it is ended here. Without a menu, nothing.
    EndMenu();
    pump_.quit(EXIT_SUCCESS);
}
