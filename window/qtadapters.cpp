#include "qtadapters.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <chrono>
#include <cmath>

void LabelDisplay::show(std::string_view text)
{
    label_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void QtEventPump::processEvents(double deadline)
{
    // Rounded up to whole milliseconds and never zero, so the wake-up is never early by
    // rounding and never a busy loop; the caller polls the clock again in any case.
    const double remaining = deadline - clock_.now();
    const auto wait = std::chrono::milliseconds(
        std::max<long long>(1, static_cast<long long>(std::ceil(remaining * 1000.0))));

    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(wait);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
