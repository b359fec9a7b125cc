#pragma once

#include "handles.h"
#include "kevrane/engine.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <windows.h>

// The thread's message loop, and the generation runs beside it, each on a fiber of its own.
//
// The loop runs on the thread's own fiber: it dispatches every pending message, the window's
// dialog keys through IsDialogMessageW (Tab, Space, Enter, Alt+key), then sleeps until the next
// message or the innermost run's deadline, on a waitable timer, and switches to that run when
// its deadline has come. A run's pause (processEvents) arms the timer from the reading it was
// handed and switches back to the loop. So the runs
// go on wherever the loop is, also inside the system's modal loops (the system menu, a move or
// size by keyboard or mouse), which dispatch messages but never return to ours: while one lasts,
// a timer of the window's, which the modal loop delivers, resumes the run.
//
// Runs nest as they would on one stack: a run started during another's pause runs until it
// returns, while the earlier one waits in its pause; then that one finishes its pause.
class MessagePump final : public kevrane::EventPump
{
public:
    // Each run's stack, reserved when it starts and committed as it grows.
    static constexpr SIZE_T kRunStackBytes = 1024 * 1024;

    // One pump to a thread, which is a fiber for the pump's life.
    explicit MessagePump(kevrane::Clock &clock);
    ~MessagePump() override;
    MessagePump(const MessagePump &) = delete;
    MessagePump &operator=(const MessagePump &) = delete;

    // The window whose dialog keys are handled, and whose timer runs in modal loops; nothing
    // before it is set.
    void setDialog(HWND dialog) noexcept { dialog_ = dialog; }

    // Starts `run` on a fiber of its own and returns when it first pauses, or ends. Called from
    // the loop, in a message's handler; from a run's fiber (a message box of its own dispatching
    // a click) `run` runs there and then.
    void start(std::function<void()> run);

    // A run's pause: lets the loop dispatch and wait until `deadline` (or quit()), then returns.
    void processEvents(double now, double deadline) override;

    // The program's message loop: dispatches, sleeps and resumes the runs until quit(); then
    // lets every run return, innermost first, and gives the status.
    int runUntilQuit();

    // Ends every loop of this pump at once, the pauses' and runUntilQuit(), with `status`. Modal
    // loops of the system's (a message box, a menu, a move) end too, through WM_QUIT. A nonzero
    // status given after the first wins.
    void quit(int status) noexcept;
    [[nodiscard]] bool quitting() const noexcept { return status_.has_value(); }

    // The window says when the system starts a modal loop on it and when that ends.
    void modalLoopBegins();
    void modalLoopEnds();

    // How many runs are under way.
    [[nodiscard]] std::size_t runs() const noexcept { return runs_.size(); }

    // Whether the timer is a high-resolution one (Windows 10 1803 and later); otherwise the
    // system timer's period is asked down to a millisecond for the pump's life, through winmm.dll,
    // loaded for that alone.
    [[nodiscard]] bool highResolution() const noexcept { return highResolution_; }

private:
    struct Run;
    static void CALLBACK fiberMain(void *run);
    static void CALLBACK onModalTimer(HWND window, UINT message, UINT_PTR id, DWORD time);

    [[nodiscard]] bool onLoopFiber() const noexcept;
    void switchTo(void *fiber) noexcept;
    void dispatchPending();
    // Switches to the innermost run until it pauses or ends, and lets an ended one go.
    void resumeInnermost();
    // Resumes the runs whose deadlines have come, innermost first, or all of them when quitting.
    void resumeDue();
    void armTimer(double now, double deadline);
    void armModalTimer();
    void wait();

    kevrane::Clock &clock_;
    HWND dialog_ = nullptr;
    bool highResolution_ = false;
    UniqueHandle timer_;
    std::optional<double> timerDue_; // the deadline the timer is armed for, until it wakes the loop
    UniqueModule winmm_;
    UINT(WINAPI *timeEndPeriod_)(UINT) = nullptr;
    std::optional<int> status_;
    void *loopFiber_ = nullptr;
    void *current_ = nullptr; // the fiber that runs, which only the pump switches
    int modalLoops_ = 0;
    std::vector<std::unique_ptr<Run>> runs_; // the innermost last
};
