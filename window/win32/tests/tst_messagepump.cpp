#include "win32adapters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

// The pump's promises that the runs stand on: what is posted is dispatched at any depth of
// pauses, a pause interrupted by a nested one still ends, and quit() ends every pause at once.
// A broken promise shows as a hang, which the test's time limit turns into a failure; nothing
// here is timed.

namespace {

constexpr UINT kNest = WM_APP; // wParam: how many levels deeper to go
constexpr UINT kQuit = WM_APP + 1;
constexpr UINT kRecord = WM_APP + 2; // wParam: the value to record

// A message-only window whose handlers pause, quit and record, as the window's handlers do.
class PumpFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"PumpFixture";
        RegisterClassExW(&windowClass);
        window_ = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    void TearDown() override { DestroyWindow(window_); }

    // One pause as the engine makes it: events until the deadline, or until the pump quits.
    void pause(double seconds)
    {
        const double deadline = clock_.now() + seconds;
        while (clock_.now() < deadline && !pump_.quitting()) {
            pump_.processEvents(deadline);
        }
    }

    void post(UINT message, WPARAM wParam = 0)
    {
        ASSERT_NE(PostMessageW(window_, message, wParam, 0), 0);
    }

    kevrane::SteadyClock clock_;
    MessagePump pump_{clock_};
    HWND window_ = nullptr;
    std::vector<int> recorded_;
    int depth_ = 0;
    int deepest_ = 0;
    double nestedSeconds_ = 0.01;
    // What the innermost level posts before it pauses.
    std::vector<std::pair<UINT, WPARAM>> innermostPosts_;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto *self = reinterpret_cast<PumpFixture *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr) {
            return DefWindowProcW(window, message, wParam, lParam);
        }
        switch (message) {
        case kNest:
            ++self->depth_;
            self->deepest_ = std::max(self->deepest_, self->depth_);
            if (wParam > 0) {
                PostMessageW(window, kNest, wParam - 1, 0);
            } else {
                for (const auto &[posted, value] : self->innermostPosts_) {
                    PostMessageW(window, posted, value, 0);
                }
            }
            self->pause(self->nestedSeconds_);
            --self->depth_;
            return 0;
        case kQuit:
            self->pump_.quit(static_cast<int>(wParam));
            return 0;
        case kRecord:
            self->recorded_.push_back(static_cast<int>(wParam));
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
        }
    }
};

TEST_F(PumpFixture, DispatchesWhatIsPostedAtEveryDepthOfPauses)
{
    // Each level posts the next from inside its own pause, and the innermost posts the records.
    post(kNest, 7);
    nestedSeconds_ = 0.02;
    innermostPosts_ = {{kRecord, 1}, {kRecord, 2}, {kRecord, 3}};
    pause(0.05);
    EXPECT_EQ(deepest_, 8);
    EXPECT_EQ(recorded_, (std::vector<int>{1, 2, 3}));
}

TEST_F(PumpFixture, AnInterruptedPauseStillEndsWhenNothingElseComes)
{
    // The nested pause arms the one timer for its own, earlier deadline and lets it fire; the
    // outer pause must arm it again for its own, or it would sleep for ever.
    post(kNest, 0);
    nestedSeconds_ = 0.01;
    pause(0.1);
    EXPECT_EQ(deepest_, 1);
    EXPECT_FALSE(pump_.quitting());
}

TEST_F(PumpFixture, QuitEndsEveryPauseAtOnceAndLeavesTheLoop)
{
    // Pauses of an hour, five deep; the innermost quits.
    nestedSeconds_ = 3600.0;
    post(kNest, 4);
    // The record is still pending when the pump quits: nothing more is dispatched.
    innermostPosts_ = {{kQuit, 0}, {kRecord, 1}};
    pause(3600.0);
    EXPECT_EQ(deepest_, 5);
    EXPECT_TRUE(recorded_.empty());
    EXPECT_EQ(pump_.runUntilQuit(), 0);
}

TEST_F(PumpFixture, AFailureOutranksTheCloseThatFollows)
{
    post(kQuit, 1);
    post(kQuit, 0);
    EXPECT_EQ(pump_.runUntilQuit(), 1);
}

struct Conversion
{
    const char *name;
    std::string utf8;
    std::wstring utf16;
};

class TextConversion : public ::testing::TestWithParam<Conversion>
{};

TEST_P(TextConversion, RoundTrips)
{
    EXPECT_EQ(widen(GetParam().utf8), GetParam().utf16);
    EXPECT_EQ(narrow(GetParam().utf16), GetParam().utf8);
}

// Separators that regional settings give, beyond ASCII: Arabic (two bytes in UTF-8) and a
// character outside the Basic Multilingual Plane (a surrogate pair in UTF-16).
INSTANTIATE_TEST_SUITE_P(Separators, TextConversion,
                         ::testing::Values(Conversion{"empty", "", L""},
                                           Conversion{"full_stop", "12.5", L"12.5"},
                                           Conversion{"arabic",
                                                      "12\xd9\xab"
                                                      "5",
                                                      L"12\u066b5"},
                                           Conversion{"astral", "\xf0\x9f\x98\x80", L"\U0001F600"}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
