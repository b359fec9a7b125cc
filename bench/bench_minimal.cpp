// The floor for the window's Qt costs: the least a Qt Widgets program does to show what the
// window shows. Two labels updated with the count and the percentage a pause apart (the
// engine's), and a button of the window's size whose click (re)starts the count at 1, as a click
// on the window's button starts a run. The pause counts from a reading taken after each update,
// and a timerfd in Qt's event loop wakes the program at its end, as the window's pause does; so
// its pace is what any Qt program gets from this wake-up, with no nested event loop. Same
// platform settings as the program, same layout proportions, so that the benchmark clicks both
// the same way.
//
//   kevrane-bench-minimal [--start-after-ms N] TRACE-FILE
//
// TRACE-FILE: "paint" for the first frame, "click 0" when the button's clicked slot starts, and
// "count TEXT 1" for every update of the count label, as kevrane-bench-window writes them.
// SIGTERM closes the window, as it does the program's.
#include "first_paint.h"
#include "kevrane/series.h"
#include "layout.h"
#include "pause_deadline.h"
#include "signals.h"
#include "startup.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace {

namespace layout = kevrane::layout;
using kevrane::bench::Trace;

class MinimalWindow final : public QWidget
{
public:
    explicit MinimalWindow(Trace &trace)
        : trace_(trace),
          button_(new QPushButton(
              QStringLiteral("Find Kevrane Reduction Percentage Per Generation"), this)),
          count_(new QLabel(QStringLiteral("0"), this)),
          percentage_(new QLabel(QStringLiteral("00.00000000"), this)),
          timer_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)),
          wake_(timer_, QSocketNotifier::Read)
    {
        setWindowTitle(QStringLiteral(KEVRANE_BENCH_MINIMAL_TITLE));
        for (QLabel *label : {count_, percentage_}) {
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        place();

        connect(&wake_, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            if (::read(timer_, &expirations, sizeof expirations) > 0) {
                showGeneration(n_ + 1);
            }
        });
        connect(button_, &QPushButton::clicked, this, [this] {
            trace_.write("click", 0);
            total_ = 0.0;
            showGeneration(1);
        });
    }
    ~MinimalWindow() override
    {
        wake_.setEnabled(false);
        ::close(timer_);
    }
    MinimalWindow(const MinimalWindow &) = delete;
    MinimalWindow &operator=(const MinimalWindow &) = delete;

    [[nodiscard]] bool isReady() const { return timer_ >= 0; }

    [[nodiscard]] QPushButton *button() const { return button_; }

private:
    void showGeneration(std::int32_t n)
    {
        n_ = n;
        total_ = kevrane::advance(n, total_);
        const std::string count = kevrane::countText(n);
        trace_.write("count", count, 1);
        count_->setText(QString::fromStdString(count));
        percentage_->setText(QString::fromStdString(kevrane::percentageText(total_, ".")));

        timespec shown{};
        clock_gettime(CLOCK_MONOTONIC, &shown);
        itimerspec arm{};
        arm.it_value = kevrane::bench::onePauseAfter(shown);
        timerfd_settime(timer_, TFD_TIMER_ABSTIME, &arm, nullptr);
    }

    // The window's boxes, at one scale that fits the button's text, as the window fits its own.
    void place()
    {
        const QSize needed = button_->sizeHint();
        const double scale = std::max(
            {1.0, (needed.width() + 1) * layout::kTwipsPerPixel / layout::kButton.twips.width,
             (needed.height() + 1) * layout::kTwipsPerPixel / layout::kButton.twips.height});
        const auto pixels = [scale](int twips) {
            return static_cast<int>(std::ceil(twips * scale / layout::kTwipsPerPixel));
        };
        const auto put = [&pixels](QWidget *widget, const layout::Box &box) {
            widget->setGeometry(pixels(box.left), pixels(box.top),
                                pixels(box.left + box.width) - pixels(box.left),
                                pixels(box.top + box.height) - pixels(box.top));
        };
        put(button_, layout::kButton.twips);
        put(count_, layout::kCount.twips);
        put(percentage_, layout::kPercentage.twips);
        setFixedSize(pixels(layout::kClientWidth), pixels(layout::kClientHeight));
    }

    Trace &trace_;
    QPushButton *button_;
    QLabel *count_;
    QLabel *percentage_;
    int timer_;
    QSocketNotifier wake_;
    std::int32_t n_ = 0;
    double total_ = 0.0;
};

int usage(const char *program)
{
    std::fprintf(stderr, "usage: %s [--start-after-ms N] TRACE-FILE\n", program);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    kevrane::bench::Options options;
    if (!kevrane::bench::parseOptions(argc, argv, false, options)) {
        return usage(argv[0]);
    }
    const int startAfterMs = options.startAfterMs;
    Trace trace(options.tracePath);
    if (!trace.isOpen()) {
        return 1;
    }

    kevrane::startup::SignalsCloseTheWindow signalsClose;
    kevrane::startup::preparePlatform();
    QApplication app(argc, argv);
    MinimalWindow window(trace);
    if (!window.isReady()) {
        std::perror("timerfd_create");
        return 1;
    }
    kevrane::bench::FirstPaint firstPaint(trace, [&] {
        if (startAfterMs >= 0) {
            QTimer::singleShot(startAfterMs, Qt::PreciseTimer, window.button(),
                               &QAbstractButton::click);
        }
    });
    window.installEventFilter(&firstPaint);
    signalsClose.watch(window);
    window.show();
    return QApplication::exec();
}
