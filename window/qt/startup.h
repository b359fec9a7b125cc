#pragma once

#include <QObject>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <string>

class QApplication;
class QSocketNotifier;
class QWidget;

// What the program does around its window before and after the application exists, in the
// order main() does it. The benchmark's window shares preparePlatform().
namespace kevrane::startup {

// Opens each of the standard descriptors 0, 1 and 2 that is closed on /dev/null. Call first:
// otherwise the next file opened, the display connection above all, would take its number and
// receive whatever is written to that stream.
void openClosedStandardStreams();

// Answers --help and --version, which need no display; gives the exit status when it did.
std::optional<int> answerInformationRequest(int argc, char **argv);

// Gives the application the program's names (executable, title, version, desktop entry) and
// tunes the window system connection for it. Call before the application exists.
void preparePlatform();

// Creates the application, which connects to the window system and takes Qt's own options out
// of the arguments. When no display can be reached, or the platform finds no screen, the program
// ends there with one line that names the cause and the remedy, and status 1, instead of Qt's
// abort; Qt's platform messages are held back until then and passed on when it starts. Scale
// settings that no window can have are ignored with a warning first; a scale that leaves the
// screen no room for the window ends it with one line and status 1.
std::unique_ptr<QApplication> openApplication(int &argc, char **argv);

// SIGTERM (a shutdown), SIGHUP (the terminal went away) and SIGINT (Ctrl+C) end the program with
// status 0 at every moment of its life. Until the window is watched (while the display connects
// and the window is made) a signal ends it at once, as a close before the window is shown would.
// Once it is watched, a signal closes the window as its close box does, from the event loop, at
// whatever depth of runs; should the loop not have ended the program within a second (a display
// that stops answering holds the loop inside the window system's library), the handler's own
// timer ends it. The handlers stay until the process is gone, so that a later signal, in the
// last of the exit too, changes nothing. One per process.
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
