// The calculator window as the benchmark runs it: the real KVform, traced, with the pump of one's
// choice.
//
//   kevrane-bench-window [--pump timerfd|timer|spin|default] [--start-after-ms N] TRACE-FILE
//
// timerfd and timer are the window's two pumps (the Linux one and the portable one), default is
// whichever the build gives the window, and spin is the baseline whose pause never sleeps.
// --start-after-ms clicks the button from inside, N ms after the first frame, for displays to
// which the benchmark cannot send clicks. SIGTERM closes the window, as it does the program's.
//
// TRACE-FILE gets one line per event, "<CLOCK_MONOTONIC ns> <event> [<fields>]":
//   paint              the window's first frame
//   click DEPTH        a click reached the button's handler, with DEPTH runs under way
//   count TEXT DEPTH   the count display shows TEXT, written by the run at DEPTH
// Depths come from the pump: only the innermost run pumps, inside the pauses of all the others.
#include "first_paint.h"
#include "kvform.h"
#include "qtadapters.h"
#include "runports.h"
#include "signals.h"
#include "startup.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

using kevrane::bench::Trace;

// Counts the pauses under way, which is the number of runs around whatever it dispatches.
class NestingPump final : public kevrane::EventPump
{
public:
    explicit NestingPump(std::unique_ptr<kevrane::EventPump> inner) : inner_(std::move(inner)) {}
    void processEvents(double now, double deadline) override
    {
        const Level level(nesting_);
        inner_->processEvents(now, deadline);
    }
    [[nodiscard]] int nesting() const { return nesting_; }

private:
    class Level
    {
    public:
        explicit Level(int &nesting) : nesting_(nesting) { ++nesting_; }
        ~Level() { --nesting_; }
        Level(const Level &) = delete;
        Level &operator=(const Level &) = delete;

    private:
        int &nesting_;
    };

    std::unique_ptr<kevrane::EventPump> inner_;
    int nesting_ = 0;
};

class TracedDisplay final : public kevrane::Display
{
public:
    TracedDisplay(std::unique_ptr<kevrane::Display> inner, Trace &trace, const NestingPump &pump)
        : inner_(std::move(inner)), trace_(trace), pump_(pump)
    {}
    void show(std::string_view text) override
    {
        // The run that shows is not in its pause.
        trace_.write("count", text, pump_.nesting() + 1);
        inner_->show(text);
    }

private:
    std::unique_ptr<kevrane::Display> inner_;
    Trace &trace_;
    const NestingPump &pump_;
};

// The pause in its literal form: dispatch what is pending and return at once, never sleeping.
class SpinningPump final : public kevrane::EventPump
{
public:
    void processEvents(double, double) override { QCoreApplication::processEvents(); }
};

enum class PumpChoice { Default, Timerfd, Timer, Spin };

bool parsePump(std::string_view name, PumpChoice &choice)
{
    if (name == "default") {
        choice = PumpChoice::Default;
    } else if (name == "timerfd") {
        choice = PumpChoice::Timerfd;
    } else if (name == "timer") {
        choice = PumpChoice::Timer;
    } else if (name == "spin") {
        choice = PumpChoice::Spin;
    } else {
        return false;
    }
    return true;
}

std::unique_ptr<kevrane::EventPump> makePump(PumpChoice choice, kevrane::Clock &clock,
                                             std::unique_ptr<kevrane::EventPump> standard)
{
    switch (choice) {
    case PumpChoice::Default:
        break;
    case PumpChoice::Timerfd:
        return std::make_unique<TimerfdEventPump>(clock);
    case PumpChoice::Timer:
        return std::make_unique<TimerEventPump>(clock);
    case PumpChoice::Spin:
        return std::make_unique<SpinningPump>();
    }
    return standard;
}

int usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s [--pump timerfd|timer|spin|default] [--start-after-ms N] "
                 "TRACE-FILE\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    namespace startup = kevrane::startup;
    kevrane::bench::Options options;
    PumpChoice pumpChoice = PumpChoice::Default;
    if (!kevrane::bench::parseOptions(argc, argv, true, options) ||
        (options.pump != nullptr && !parsePump(options.pump, pumpChoice))) {
        return usage(argv[0]);
    }
    const int startAfterMs = options.startAfterMs;
    Trace trace(options.tracePath);
    if (!trace.isOpen()) {
        return 1;
    }

    // As the program's main() sets itself up, so that both talk to the display alike.
    startup::SignalsCloseTheWindow signalsClose;
    startup::preparePlatform();
    QApplication app(argc, argv);

    // Same time base as the window's own clock; it must outlive the form, which owns the pump.
    kevrane::SteadyClock clock;
    NestingPump *nestingPump = nullptr;
    KVform form(RunPortsHook{[&](RunPorts ports) {
        auto pump =
            std::make_unique<NestingPump>(makePump(pumpChoice, clock, std::move(ports.pump)));
        nestingPump = pump.get();
        ports.pump = std::move(pump);
        ports.countDisplay =
            std::make_unique<TracedDisplay>(std::move(ports.countDisplay), trace, *nestingPump);
        return ports;
    }});

    auto *button = form.findChild<QPushButton *>(QStringLiteral("cmdKV"));
    if (button == nullptr || nestingPump == nullptr) {
        std::fprintf(stderr, "%s: the window has no button cmdKV, or took no pump\n", argv[0]);
        return 1;
    }
    // A click emits released() and then, with nothing between, clicked(), whose first slot is
    // the window's handler.
    QObject::connect(button, &QAbstractButton::released, button,
                     [&] { trace.write("click", nestingPump->nesting()); });

    kevrane::bench::FirstPaint firstPaint(trace, [&] {
        if (startAfterMs >= 0) {
            QTimer::singleShot(startAfterMs, Qt::PreciseTimer, button, &QAbstractButton::click);
        }
    });
    form.installEventFilter(&firstPaint);
    signalsClose.watch(form);
    form.show();
    return QApplication::exec();
}
