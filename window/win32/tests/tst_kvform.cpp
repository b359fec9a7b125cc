#include "appinfo.h"
#include "decimalseparator.h"
#include "fit.h"
#include "ink.h"
#include "kvform.h"
#include "layout.h"
#include "utf16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <commctrl.h>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <windows.h>

// The window as the program makes it, driven through the messages that the system would send
// it. Each case queues its messages first and then runs the window's own loop, so that they
// arrive where they would: inside the runs' pauses.

namespace {

namespace layout = kevrane::layout;

std::wstring windowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring className(HWND window)
{
    std::array<wchar_t, 64> name{};
    return {name.data(), static_cast<std::size_t>(GetClassNameW(window, name.data(), name.size()))};
}

SIZE clientSize(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    return {client.right - client.left, client.bottom - client.top};
}

class KVformFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // What an earlier window left in the queue, its quit above all, is not this case's.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        // Hidden, as the program makes it until it shows it; under Wine without a window
        // manager, destroying a window that was shown waits two seconds for it to go.
        form_.emplace(GetModuleHandleW(nullptr));
    }
    void TearDown() override { form_.reset(); }

    HWND control(const layout::Control &entry) const
    {
        return GetDlgItem(form_->handle(), KVform::controlId(entry));
    }
    HWND button() const { return control(layout::kButton); }
    HWND count() const { return control(layout::kCount); }
    HWND percentage() const { return control(layout::kPercentage); }

    std::optional<KVform> form_;
};

TEST_F(KVformFixture, OpensWithItsTitleAndDesignTimeTextsAndTheButtonAsTheOnlyFocus)
{
    EXPECT_EQ(windowText(form_->handle()), widen(kevrane::appinfo::kTitle));
    for (const layout::Control *expected : layout::kControls) {
        SCOPED_TRACE(expected->name);
        ASSERT_NE(control(*expected), nullptr);
        EXPECT_EQ(className(control(*expected)),
                  expected->kind() == layout::Kind::Button ? L"Button" : L"Static");
        EXPECT_EQ(windowText(control(*expected)), widen(expected->text));
    }
    // Tab goes nowhere else, and Enter presses the button wherever the focus is.
    EXPECT_EQ(GetNextDlgTabItem(form_->handle(), button(), FALSE), button());
    EXPECT_EQ(SendMessageW(form_->handle(), DM_GETDEFID, 0, 0),
              MAKELRESULT(KVform::controlId(layout::kButton), DC_HASDEFID));
    form_->show(SW_SHOWNORMAL);
    EXPECT_EQ(GetFocus(), button());
}

// A way of pressing the button, as the messages it takes.
struct Press
{
    const char *name;
    std::vector<MSG> messages; // hwnd: nullptr for the button
};

std::vector<MSG> click()
{
    return {{nullptr, BM_CLICK, 0, 0, 0, {}}};
}

class Presses : public KVformFixture, public ::testing::WithParamInterface<Press>
{};

TEST_P(Presses, StartARunThatTheCloseEndsAfterItsFirstGeneration)
{
    for (MSG message : GetParam().messages) {
        ASSERT_NE(PostMessageW(message.hwnd != nullptr ? message.hwnd : button(), message.message,
                               message.wParam, message.lParam),
                  0);
    }
    PostMessageW(form_->handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(form_->exec(), 0);
    EXPECT_EQ(windowText(count()), L"1");
    EXPECT_EQ(windowText(percentage()), widen(userDecimalSeparator()) + L"000000000");
}

INSTANTIATE_TEST_SUITE_P(
    KeysAndClicks, Presses,
    ::testing::Values(
        Press{"click", click()}, Press{"enter", {{nullptr, WM_KEYDOWN, VK_RETURN, 0, 0, {}}}},
        Press{"space",
              {{nullptr, WM_KEYDOWN, VK_SPACE, 0, 0, {}}, {nullptr, WM_KEYUP, VK_SPACE, 0, 0, {}}}},
        // The second click nests a run inside the first one's pause.
        Press{"two_clicks", {click()[0], click()[0]}}),
    [](const auto &row) { return std::string(row.param.name); });

// A way the window is closed, as the message the system sends it.
struct Close
{
    const char *name;
    UINT message;
    WPARAM wParam;
};

class Closes : public KVformFixture, public ::testing::WithParamInterface<Close>
{};

TEST_P(Closes, EndTheProgramWithStatusZeroDuringNestedRuns)
{
    PostMessageW(button(), BM_CLICK, 0, 0);
    PostMessageW(button(), BM_CLICK, 0, 0);
    PostMessageW(form_->handle(), GetParam().message, GetParam().wParam, 0);
    EXPECT_EQ(form_->exec(), 0);
    EXPECT_EQ(windowText(count()), L"1");
}

TEST_P(Closes, EndTheProgramBeforeAnyClick)
{
    PostMessageW(form_->handle(), GetParam().message, GetParam().wParam, 0);
    EXPECT_EQ(form_->exec(), 0);
    EXPECT_EQ(windowText(count()), widen(layout::kCount.text));
    EXPECT_EQ(windowText(percentage()), widen(layout::kPercentage.text));
}

INSTANTIATE_TEST_SUITE_P(Requests, Closes,
                         // The close box and Alt+F4 arrive as SC_CLOSE, then WM_CLOSE; a log-off or
                         // shutdown as WM_ENDSESSION, once every program has agreed.
                         ::testing::Values(Close{"close", WM_CLOSE, 0},
                                           Close{"system_close", WM_SYSCOMMAND, SC_CLOSE},
                                           Close{"end_session", WM_ENDSESSION, TRUE}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(KVformFixture, NeverRefusesTheEndOfTheSession)
{
    EXPECT_EQ(SendMessageW(form_->handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    // Only the end itself ends it: until then the button still starts runs.
    PostMessageW(button(), BM_CLICK, 0, 0);
    PostMessageW(form_->handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_EQ(form_->exec(), 0);
    EXPECT_EQ(windowText(count()), L"1");
}

TEST_F(KVformFixture, ARunTimeErrorIsShownOnceAndEndsTheProgramWithStatusOne)
{
    // A count label that is gone, and so takes no text, stands in for any run-time error out
    // of the engine. Each report is read and dismissed from another thread, as a user would,
    // so that a second one (from a run after the error) is counted rather than left waiting.
    DestroyWindow(count());
    std::vector<std::wstring> reports;
    std::atomic<bool> ended{false};
    std::thread user([&] {
        while (!ended) {
            if (HWND box = FindWindowW(L"#32770", widen(kevrane::appinfo::kTitle).c_str())) {
                constexpr int kMessageText = 0xFFFF; // the static text of a message box
                std::wstring text(512, L'\0');
                text.resize(static_cast<std::size_t>(GetDlgItemTextW(
                    box, kMessageText, text.data(), static_cast<int>(text.size()))));
                reports.push_back(text);
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                while (IsWindow(box) && !ended) {
                    Sleep(5);
                }
            }
            Sleep(5);
        }
    });
    PostMessageW(button(), BM_CLICK, 0, 0);
    PostMessageW(button(), BM_CLICK, 0, 0);
    const int status = form_->exec();
    ended = true;
    user.join();

    EXPECT_EQ(status, 1);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_NE(reports.front().find(L"SetWindowTextW"), std::wstring::npos) << narrow(reports[0]);
}

// A button's frame and focus rectangle, which its text stays inside of.
constexpr int kButtonFrame = 4;

// The ink of `control`'s text as it draws it in its box, and as it draws it in a box three
// times as large, which nothing can clip.
std::pair<Picture, Picture> inkInItsBoxAndUnbounded(HWND control, int margin)
{
    const Picture inBox = ink(rendered(control), margin);
    RECT box{};
    GetWindowRect(control, &box);
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    const UINT keep = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(control, nullptr, 0, 0, 3 * width, 3 * height, keep);
    const Picture unbounded = ink(rendered(control), margin);
    SetWindowPos(control, nullptr, 0, 0, width, height, keep);
    return {inBox, unbounded};
}

class Labels : public KVformFixture, public ::testing::WithParamInterface<const layout::Control *>
{};

TEST_P(Labels, KeepATextWiderThanTheirBoxOnOneLineCutAtTheSideItRunsTowards)
{
    const layout::Control &entry = *GetParam();
    const HWND label = control(entry);
    // Words enough for several lines of the box, with spaces where a static would break them.
    std::wstring text;
    while (text.size() < 200) {
        text += widen(layout::longestText(entry, userDecimalSeparator())) + L" ";
    }
    text.pop_back();
    SetWindowTextW(label, text.c_str());

    // Drawn in its own width, and in one wide enough for the text, both three lines high so
    // that a second line would show; the wide one shows the whole line, and the narrow one the
    // part of it at the edge the text starts from.
    RECT box{};
    GetWindowRect(label, &box);
    const int width = box.right - box.left;
    const int height = 3 * (box.bottom - box.top);
    const auto drawnAt = [label, height](int drawnWidth) {
        SetWindowPos(label, nullptr, 0, 0, drawnWidth, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return rendered(label);
    };
    const Picture narrow = drawnAt(width);
    const int wideWidth = 40 * width;
    const Picture wide = drawnAt(wideWidth);
    const RECT line = inkBounds(wide, background(wide));
    const bool right = entry.align == layout::Align::Right;
    ASSERT_TRUE(right ? line.left > 0 : line.right < wideWidth) << "the wide box is too narrow";
    ASSERT_GT(line.right - line.left, width) << "the text fits its box";

    const int left = right ? wideWidth - width : 0;
    EXPECT_TRUE(narrow == cropped(wide, {left, 0, left + width, height}))
        << "in its box of " << width << "x" << height << " the text shows ink " << ink(narrow).width
        << "x" << ink(narrow).height << ", one line of it " << line.right - line.left << "x"
        << line.bottom - line.top;
}

std::vector<const layout::Control *> labels()
{
    std::vector<const layout::Control *> labels;
    std::copy_if(layout::kControls.begin(), layout::kControls.end(), std::back_inserter(labels),
                 [](const layout::Control *entry) { return entry->kind() == layout::Kind::Label; });
    return labels;
}

INSTANTIATE_TEST_SUITE_P(Texts, Labels, ::testing::ValuesIn(labels()),
                         [](const auto &row) { return std::string(row.param->name); });

class Scales : public KVformFixture, public ::testing::WithParamInterface<UINT>
{};

TEST_P(Scales, ARefitUsesTheMessageFontOfTheNewScaleAndClipsNoText)
{
    const UINT dpi = GetParam();
    RECT suggested{};
    GetWindowRect(form_->handle(), &suggested);
    SendMessageW(form_->handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_NE(SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi),
              0);
    for (const layout::Control *entry : layout::kControls) {
        const layout::Control &expected = *entry;
        SCOPED_TRACE(expected.name);
        const HWND shown = control(expected);
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(shown, WM_GETFONT, 0, 0)), sizeof font,
                   &font);
        EXPECT_EQ(font.lfHeight, metrics.lfMessageFont.lfHeight);
        EXPECT_EQ(std::wstring(font.lfFaceName), std::wstring(metrics.lfMessageFont.lfFaceName));

        // Each control shows the longest text it ever shows: the same ink in its box as
        // unbounded means that none of it is cut off, wrapped away or pushed into the frame.
        SetWindowTextW(shown, widen(layout::longestText(expected, userDecimalSeparator())).c_str());
        const auto [inBox, unbounded] = inkInItsBoxAndUnbounded(
            shown, expected.kind() == layout::Kind::Button ? kButtonFrame : 0);
        ASSERT_GT(unbounded.width, 0) << "no text drawn";
        EXPECT_TRUE(inBox == unbounded)
            << "in a box of " << clientSize(shown).cx << "x" << clientSize(shown).cy
            << " its ink is " << inBox.width << "x" << inBox.height << ", unbounded "
            << unbounded.width << "x" << unbounded.height;
    }

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(form_->handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    RECT window{};
    GetWindowRect(form_->handle(), &window);
    EXPECT_LE(window.right - window.left, monitor.rcWork.right - monitor.rcWork.left);
    EXPECT_LE(window.bottom - window.top, monitor.rcWork.bottom - monitor.rcWork.top);
}

INSTANTIATE_TEST_SUITE_P(Dpi, Scales, ::testing::Values(96U, 120U, 144U, 192U),
                         [](const auto &row) { return std::to_string(row.param); });

} // namespace
