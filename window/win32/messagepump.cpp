#include "messagepump.h"

#include "lasterror.h"
#include "systemlibrary.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Windows 10 1803 and later; older versions refuse the flag.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

// A waitable timer's due time counts in 100 ns; a negative one is relative to now.
constexpr double kTicksPerSecond = 1e7;

UniqueHandle createTimer(bool &highResolution)
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
    highResolution = timer != nullptr;
    if (timer == nullptr) {
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    if (timer == nullptr) {
        throwLastError("CreateWaitableTimerExW");
    }
    return UniqueHandle(timer);
}

} // namespace

struct MessagePump::Run
{
    MessagePump *pump;
    std::function<void()> body;
    void *fiber = nullptr;
    double deadline = 0.0;
    bool ended = false;
};

MessagePump::MessagePump(kevrane::Clock &clock)
    : clock_(clock), timer_(createTimer(highResolution_))
{
    // The loop's fiber is the thread's own, which it becomes for the pump's life.
    loopFiber_ = ConvertThreadToFiberEx(nullptr, FIBER_FLAG_FLOAT_SWITCH);
    if (loopFiber_ == nullptr) {
        throwLastError("ConvertThreadToFiberEx");
    }
    current_ = loopFiber_;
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
    if (timeBeginPeriod != nullptr && timeEndPeriod != nullptr && timeBeginPeriod(1) == 0) {
        timeEndPeriod_ = timeEndPeriod;
    }
}

MessagePump::~MessagePump()
{
    // Runs that never returned (the loop was not run to its end) go without another step.
    while (!runs_.empty()) {
        DeleteFiber(runs_.back()->fiber);
        runs_.pop_back();
    }
    if (timeEndPeriod_ != nullptr) {
        timeEndPeriod_(1);
    }
    ConvertFiberToThread();
}

void CALLBACK MessagePump::fiberMain(void *started)
{
    auto *run = static_cast<Run *>(started);
    // An exception cannot leave a fiber; the body reports its own.
    [run]() noexcept {
        run->body();
    }();
    run->ended = true;
    // The loop lets the fiber go; nothing switches to it again.
    run->pump->switchTo(run->pump->loopFiber_);
}

bool MessagePump::onLoopFiber() const noexcept
{
    return current_ == loopFiber_;
}

void MessagePump::switchTo(void *fiber) noexcept
{
    current_ = fiber;
    SwitchToFiber(fiber);
}

void MessagePump::start(std::function<void()> run)
{
    if (!onLoopFiber()) {
        run();
        return;
    }
    auto started = std::make_unique<Run>(Run{this, std::move(run)});
    started->fiber =
        CreateFiberEx(0, kRunStackBytes, FIBER_FLAG_FLOAT_SWITCH, fiberMain, started.get());
    if (started->fiber == nullptr) {
        throwLastError("CreateFiberEx");
    }
    runs_.push_back(std::move(started));
    resumeInnermost();
}

void MessagePump::resumeInnermost()
{
    Run &run = *runs_.back();
    switchTo(run.fiber);
    if (run.ended) {
        DeleteFiber(run.fiber);
        runs_.pop_back();
    }
}

void MessagePump::resumeDue()
{
    // A run that pauses again has just found its new deadline ahead; one that ends leaves the
    // run it interrupted due, its own deadline long past.
    while (onLoopFiber() && !runs_.empty() &&
           (quitting() || clock_.now() >= runs_.back()->deadline)) {
        const std::size_t before = runs_.size();
        resumeInnermost();
        if (runs_.size() == before) {
            return;
        }
    }
}

void MessagePump::processEvents(double now, double deadline)
{
    if (quitting()) {
        return;
    }
    if (runs_.empty() || current_ != runs_.back()->fiber) {
        throw std::logic_error("a pause outside the innermost run");
    }
    runs_.back()->deadline = deadline;
    // Armed here, the timer counts from the pause's own reading, taken a moment ago.
    armTimer(now, deadline);
    switchTo(loopFiber_);
}

void MessagePump::dispatchPending()
{
    MSG message;
    while (!quitting() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit(static_cast<int>(message.wParam));
            break;
        }
        if (dialog_ == nullptr || !IsDialogMessageW(dialog_, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

void MessagePump::armTimer(double now, double deadline)
{
    LARGE_INTEGER due;
    due.QuadPart = -std::max<LONGLONG>(1, std::llround((deadline - now) * kTicksPerSecond));
    if (SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE) == 0) {
        throwLastError("SetWaitableTimer");
    }
    timerDue_ = deadline;
}

void MessagePump::wait()
{
    if (runs_.empty()) {
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        return;
    }
    const double deadline = runs_.back()->deadline;
    if (timerDue_ != deadline) {
        // The timer has woken the loop early, or was armed for a run that has ended since.
        const double now = clock_.now();
        if (now >= deadline) {
            return;
        }
        armTimer(now, deadline);
    }
    HANDLE timer = timer_.get();
    // Input already seen by an earlier peek but still queued wakes it too. The wait that the
    // timer ends resets it.
    if (MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
        WAIT_OBJECT_0) {
        timerDue_.reset();
    }
}

int MessagePump::runUntilQuit()
{
    for (;;) {
        // The run whose deadline woke the loop goes on at once, and its new texts are painted
        // before the loop sleeps again.
        resumeDue();
        dispatchPending();
        if (quitting()) {
            resumeDue();
            return *status_;
        }
        wait();
    }
}

void MessagePump::quit(int status) noexcept
{
    if (!quitting()) {
        status_ = status;
        PostQuitMessage(status);
    } else if (status != 0) {
        // A failure outranks the close that came while it was being reported.
        status_ = status;
    }
}

void MessagePump::modalLoopBegins()
{
    ++modalLoops_;
    armModalTimer();
}

void MessagePump::modalLoopEnds()
{
    if (modalLoops_ > 0) {
        --modalLoops_;
    }
    armModalTimer();
}

void MessagePump::armModalTimer()
{
    // The timer's id is the pump, which its procedure is given back.
    const auto id = reinterpret_cast<UINT_PTR>(this);
    if (dialog_ == nullptr) {
        return;
    }
    if (modalLoops_ == 0 || runs_.empty() || quitting()) {
        KillTimer(dialog_, id);
        return;
    }
    // Due at the innermost run's deadline, which is at most a pause away; the system rounds
    // shorter times up to its minimum.
    const double remaining = runs_.back()->deadline - clock_.now();
    const auto milliseconds = static_cast<UINT>(
        std::clamp(std::ceil(remaining * 1000.0), double{USER_TIMER_MINIMUM}, 1000.0));
    SetTimer(dialog_, id, milliseconds, onModalTimer);
}

void CALLBACK MessagePump::onModalTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    auto *pump = reinterpret_cast<MessagePump *>(id);
    pump->resumeDue();
    pump->armModalTimer();
}
