#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;
class QWidget;

namespace kevrane::startup {

// SIGTERM (a shutdown), SIGHUP (the terminal went away) and SIGINT (Ctrl+C) end the program with
// status 0 from the moment the handlers are in place, the first thing main() does. Until the
// window is watched (while the display connects and the window is made) a signal ends it at once,
// as a close before the window is shown would. Once it is watched, a signal closes the window as
// its close box does, from the event loop, at whatever depth of runs; should the loop not have
// ended the program within a second (a display that stops answering holds the loop inside the
// window system's library), the handler's own timer ends it. The handlers stay until the process
// is gone, so that a later signal, in the last of the exit too, changes nothing. A signal that
// the program inherited ignored (nohup, a shell's background job) stays ignored, and SIGPIPE is
// ignored, so that a write to a display that has gone fails as any other loss of the display
// does. The handlers take no descriptor; watch() takes its pipe. One per process.
class SignalsCloseTheWindow : public QObject
{
    Q_OBJECT

public:
    SignalsCloseTheWindow();
    ~SignalsCloseTheWindow() override;

    void watch(QWidget &window);

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kevrane::startup
