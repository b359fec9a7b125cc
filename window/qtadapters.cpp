/*
 * Puts text into Qt labels and runs Qt's event loop with a time limit. A monotonic timerfd is
 * armed for each pause's deadline and watched by a socket notifier, so its expiry becomes one more
 * Qt event and ends a wait that nothing else has ended. The constructor creates the descriptor and
 * the destructor closes it.
 */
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

void LabelDisplay::show(std::string_view text)
{
    label_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

QtEventPump::QtEventPump(kevrane::Clock &clock)
    : clock_(clock), timer_(createTimer()), wake_(timer_, QSocketNotifier::Read)
{
    QObject::connect(&wake_, &QSocketNotifier::activated, &wake_, [this] {
        std::uint64_t expirations = 0;
        // Reading clears the readiness; there is nothing to read when it was re-armed since.
        (void)::read(timer_, &expirations, sizeof expirations);
    });
}

QtEventPump::~QtEventPump()
{
    // Stops Qt watching the descriptor before it is closed, because the notifier member outlives
    // this body and a closed number can be reused.
    wake_.setEnabled(false);
    ::close(timer_);
}

void QtEventPump::processEvents(double deadline)
{
    // Never zero, which would disarm the timer; a deadline already past wakes at once.
    constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
    const auto remaining = std::max<std::int64_t>(
        1, std::llround((deadline - clock_.now()) * static_cast<double>(kNanosecondsPerSecond)));
    // The zeroed interval makes the timer fire once. With 1.25 s remaining, tv_sec is 1 and
    // tv_nsec 250000000.
    itimerspec arm{};
    arm.it_value.tv_sec = static_cast<time_t>(remaining / kNanosecondsPerSecond);
    arm.it_value.tv_nsec = static_cast<long>(remaining % kNanosecondsPerSecond);
    if (timerfd_settime(timer_, 0, &arm, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "timerfd_settime");
    }

    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
