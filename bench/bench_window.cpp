// The calculator window as the benchmark runs it: the real KVform, with its count display traced
// and, for the baseline, a pump that never waits.
//
//   kevrane-bench-window [--spin] TRACE-FILE
//
// TRACE-FILE gets one line per event, "<CLOCK_MONOTONIC ns> <event> [<text>]": "paint" for the
// window's first frame, "count <text>" for every write to the count display.
#include "kvform.h"
#include "monotonic.h"
#include "runports.h"
#include "startup.h"

#include <QApplication>
#include <QEvent>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

using kevrane::tools::monotonicNanoseconds;

class Trace
{
public:
    // Line-buffered, so that the benchmark can follow the run while it goes on.
    explicit Trace(const char *path) : file_(std::fopen(path, "w"))
    {
        if (file_ != nullptr) {
            std::setvbuf(file_, nullptr, _IOLBF, BUFSIZ);
        }
    }
    ~Trace()
    {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    Trace(const Trace &) = delete;
    Trace &operator=(const Trace &) = delete;

    [[nodiscard]] bool isOpen() const { return file_ != nullptr; }
    void write(const char *event, std::string_view text = "")
    {
        std::fprintf(file_, "%lld %s %.*s\n", monotonicNanoseconds(), event,
                     static_cast<int>(text.size()), text.data());
    }

private:
    std::FILE *file_;
};

class TracedDisplay final : public kevrane::Display
{
public:
    TracedDisplay(std::unique_ptr<kevrane::Display> inner, Trace &trace)
        : inner_(std::move(inner)), trace_(trace)
    {}
    void show(std::string_view text) override
    {
        trace_.write("count", text);
        inner_->show(text);
    }

private:
    std::unique_ptr<kevrane::Display> inner_;
    Trace &trace_;
};

// The pause in its literal form: dispatch what is pending and return at once, never sleeping.
class SpinningPump final : public kevrane::EventPump
{
public:
    void processEvents(double) override { QCoreApplication::processEvents(); }
};

class FirstPaint final : public QObject
{
public:
    explicit FirstPaint(Trace &trace) : trace_(trace) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            trace_.write("paint");
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    Trace &trace_;
};

} // namespace

int main(int argc, char *argv[])
{
    kevrane::startup::preparePlatform();
    QApplication app(argc, argv);
    const bool spin = argc == 3 && std::strcmp(argv[1], "--spin") == 0;
    if (argc != (spin ? 3 : 2)) {
        std::fprintf(stderr, "usage: %s [--spin] TRACE-FILE\n", argv[0]);
        return 2;
    }
    Trace trace(argv[argc - 1]);
    if (!trace.isOpen()) {
        std::perror(argv[argc - 1]);
        return 1;
    }

    KVform form(RunPortsHook{[&](RunPorts ports) {
        ports.countDisplay = std::make_unique<TracedDisplay>(std::move(ports.countDisplay), trace);
        if (spin) {
            ports.pump = std::make_unique<SpinningPump>();
        }
        return ports;
    }});
    FirstPaint firstPaint(trace);
    form.installEventFilter(&firstPaint);
    form.show();
    return QApplication::exec();
}
