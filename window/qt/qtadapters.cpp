#include "qtadapters.h"

#include <QCoreApplication>
#include <QLabel>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>

void LabelDisplay::show(std::string_view text)
{
    label_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

namespace {

std::chrono::nanoseconds remaining(double now, double deadline)
{
    const std::chrono::duration<double> seconds(deadline - now);
    return std::max(std::chrono::nanoseconds::zero(),
                    std::chrono::round<std::chrono::nanoseconds>(seconds));
}

} // namespace

void QtEventPump::processEvents(double now, double deadline)
{
    // Armed before anything is dispatched, the wake-up counts from the pause's own reading; a
    // pause nested in this call re-arms it for itself and gives it back when it returns.
    const std::optional<double> interrupted = std::exchange(waitingUntil_, deadline);
    const bool wakes = wakeAfter(remaining(now, deadline));

    // A run started from a posted event or a timer sits inside Qt's delivery of those. Qt's glib
    // dispatcher then delivers only what is posted after it started, so whatever was already
    // queued (a second click, a close) would wait for the run to end; its own dispatcher sends
    // them first, as this does.
    QCoreApplication::sendPostedEvents();
    if (wakes) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } else {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(remaining(clock_.now(), deadline));
    }
    waitingUntil_ = interrupted;
    if (interrupted) {
        // No briefer than a millisecond, which every wake-up can do.
        wakeAfter(std::max<std::chrono::nanoseconds>(remaining(clock_.now(), *interrupted),
                                                     std::chrono::milliseconds(1)));
    }
}

TimerEventPump::TimerEventPump(kevrane::Clock &clock) : QtEventPump(clock)
{
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
}

bool TimerEventPump::wakeAfter(std::chrono::nanoseconds delay)
{
    const auto wholeMilliseconds = std::chrono::floor<std::chrono::milliseconds>(delay);
    if (wholeMilliseconds.count() == 0) {
        wake_.stop();
        return false;
    }
    wake_.start(wholeMilliseconds);
    return true;
}

namespace {

int createTimer()
{
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer < 0) {
        throw std::system_error(errno, std::generic_category(), "timerfd_create");
    }
    return timer;
}

} // namespace

TimerfdEventPump::TimerfdEventPump(kevrane::Clock &clock)
    : QtEventPump(clock), timer_(createTimer()), wake_(timer_, QSocketNotifier::Read)
{
    QObject::connect(&wake_, &QSocketNotifier::activated, &wake_, [this] {
        std::uint64_t expirations = 0;
        // Reading clears the readiness; there is nothing to read when it was re-armed since.
        [[maybe_unused]] const auto read = ::read(timer_, &expirations, sizeof expirations);
    });
}

TimerfdEventPump::~TimerfdEventPump()
{
    wake_.setEnabled(false);
    ::close(timer_);
}

bool TimerfdEventPump::wakeAfter(std::chrono::nanoseconds delay)
{
    // Never zero, which would disarm the timer; a deadline already past wakes at once.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delay);
    itimerspec arm{};
    arm.it_value.tv_sec = static_cast<time_t>(seconds.count());
    arm.it_value.tv_nsec = static_cast<long>(std::max<std::int64_t>(1, (delay - seconds).count()));
    if (timerfd_settime(timer_, 0, &arm, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "timerfd_settime");
    }
    return true;
}

std::unique_ptr<QtEventPump> makeEventPump(kevrane::Clock &clock)
{
#ifdef KEVRANE_PORTABLE_PUMP
    return std::make_unique<TimerEventPump>(clock);
#else
    return std::make_unique<TimerfdEventPump>(clock);
#endif
}
