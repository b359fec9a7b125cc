#include "messagepump.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>
#include <windows.h>

// The pump's promises that the runs stand on: a run started in another's pause runs until it
// returns while the other waits, quit() lets every run return at once, and a modal loop that is
// not the pump's still lets the innermost run go on. A broken promise shows as a hang, which the
// test's time limit turns into a failure; nothing here is timed.

namespace {

constexpr UINT kStart = WM_APP; // wParam: the run's number
constexpr UINT kQuit = WM_APP + 1;
constexpr UINT kModalLoop = WM_APP + 2;

struct Step
{
    int run;
    int generation; // 0: the run returned
    bool operator==(const Step &) const = default;
};

// A message-only window whose handlers start runs, quit and run a loop of their own, as the
// window's handlers and the system's menu do.
class PumpFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // What an earlier case left in the queue, its quit above all, is not this case's.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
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
        pump_.setDialog(window_);
    }
    void TearDown() override { DestroyWindow(window_); }

    // One pause as the engine makes it: events until the deadline, or until the pump quits.
    void pause(double seconds)
    {
        const double deadline = clock_.now() + seconds;
        for (double now = clock_.now(); now < deadline && !pump_.quitting(); now = clock_.now()) {
            pump_.processEvents(now, deadline);
        }
    }

    void post(UINT message, WPARAM wParam = 0)
    {
        ASSERT_NE(PostMessageW(window_, message, wParam, 0), 0);
    }

    // A run: `generations` steps, each recorded and followed by a pause of `pauseOf(number)`
    // seconds, unless the pump quits; `afterStep` may post what the test needs after a step.
    void run(int number)
    {
        for (int generation = 1; generation <= generations_ && !pump_.quitting(); ++generation) {
            steps_.push_back({number, generation});
            afterStep_(number, generation);
            pause(pauseOf_(number));
        }
        steps_.push_back({number, 0});
    }

    kevrane::SteadyClock clock_;
    MessagePump pump_{clock_};
    HWND window_ = nullptr;
    std::vector<Step> steps_;
    int generations_ = 3;
    std::function<double(int)> pauseOf_ = [](int) {
        return 0.01;
    };
    std::function<void(int, int)> afterStep_ = [](int, int) {
    };
    // How many steps the run has made when the loop of kModalLoop ends.
    std::size_t stepsInModalLoop_ = 0;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto *self = reinterpret_cast<PumpFixture *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr) {
            return DefWindowProcW(window, message, wParam, lParam);
        }
        switch (message) {
        case kStart:
            self->pump_.start([self, number = static_cast<int>(wParam)] { self->run(number); });
            return 0;
        case kQuit:
            self->pump_.quit(static_cast<int>(wParam));
            return 0;
        case kModalLoop: {
            // A loop of the system's own, as a menu's: it dispatches, but never returns to the
            // pump's loop until it ends.
            self->pump_.modalLoopBegins();
            const std::size_t before = self->steps_.size();
            MSG pending;
            while (self->steps_.size() < before + 3 && GetMessageW(&pending, nullptr, 0, 0) > 0) {
                DispatchMessageW(&pending);
            }
            self->stepsInModalLoop_ = self->steps_.size() - before;
            self->pump_.modalLoopEnds();
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
        }
    }
};

TEST_F(PumpFixture, ARunStartedInAPauseRunsUntilItReturnsWhileTheInterruptedOneWaits)
{
    afterStep_ = [this](int number, int generation) {
        if (number == 1 && generation == 1) {
            post(kStart, 2);
        }
        if (number == 1 && generation == generations_) {
            post(kQuit, 0);
        }
    };
    post(kStart, 1);
    EXPECT_EQ(pump_.runUntilQuit(), 0);
    EXPECT_EQ(steps_,
              (std::vector<Step>{{1, 1}, {2, 1}, {2, 2}, {2, 3}, {2, 0}, {1, 2}, {1, 3}, {1, 0}}));
    EXPECT_EQ(pump_.runs(), 0U);
}

TEST_F(PumpFixture, ARunEndedBeforeTheDeadlineOfTheOneItInterruptedLeavesThatOneItsWakeUp)
{
    // The timer was armed for the inner run's pauses last: the loop must arm it again for the
    // outer one's, or sleep on until something else wakes it.
    generations_ = 2;
    pauseOf_ = [](int number) {
        return number == 1 ? 0.5 : 0.01;
    };
    afterStep_ = [this](int number, int generation) {
        if (number == 1 && generation == 1) {
            post(kStart, 2); // two short pauses, over within the first long one
        } else if (number == 1) {
            post(kQuit, 0);
        }
    };
    constexpr UINT_PTR kWatchdog = 1; // wakes a loop that nothing else would
    ASSERT_NE(SetTimer(window_, kWatchdog, 5000, nullptr), 0U);
    const double before = clock_.now();
    post(kStart, 1);
    EXPECT_EQ(pump_.runUntilQuit(), 0);
    KillTimer(window_, kWatchdog);

    EXPECT_EQ(steps_, (std::vector<Step>{{1, 1}, {2, 1}, {2, 2}, {2, 0}, {1, 2}, {1, 0}}));
    EXPECT_LT(clock_.now() - before, 2.5) << "the outer run slept on until the watchdog woke it";
}

TEST_F(PumpFixture, QuitLetsEveryRunReturnAtOnceInnermostFirst)
{
    // Runs of pauses of an hour, five deep; the innermost quits.
    pauseOf_ = [](int) {
        return 3600.0;
    };
    afterStep_ = [this](int number, int) {
        if (number < 5) {
            post(kStart, static_cast<WPARAM>(number) + 1);
        } else {
            post(kQuit, 0);
            post(kStart, 6); // still pending when the pump quits: never dispatched
        }
    };
    post(kStart, 1);
    EXPECT_EQ(pump_.runUntilQuit(), 0);
    EXPECT_EQ(steps_,
              (std::vector<Step>{
                  {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}}));
    EXPECT_EQ(pump_.runs(), 0U);
}

TEST_F(PumpFixture, TheInnermostRunGoesOnInsideAModalLoopThatIsNotThePumps)
{
    generations_ = 1000;
    afterStep_ = [this](int, int generation) {
        if (generation == 1) {
            post(kModalLoop);
        }
        if (stepsInModalLoop_ > 0) {
            post(kQuit, 0);
        }
    };
    post(kStart, 1);
    EXPECT_EQ(pump_.runUntilQuit(), 0);
    EXPECT_EQ(stepsInModalLoop_, 3U);
}

TEST_F(PumpFixture, AFailureOutranksTheCloseThatFollows)
{
    post(kQuit, 1);
    post(kQuit, 0);
    EXPECT_EQ(pump_.runUntilQuit(), 1);
}

} // namespace
