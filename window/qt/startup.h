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
// of the arguments. When no display can be reached, the program ends there with one line that
// names the cause and the remedy, and status 1, instead of Qt's abort; Qt's platform messages
// are held back until then and passed on when it starts.
std::unique_ptr<QApplication> openApplication(int &argc, char **argv);

// That line's cause and remedy, from what Qt said while it failed to connect, its last fatal
// message included, and the display variables of the environment.
std::string explainDisplayFailure(const QStringList &messages);

// SIGTERM (a shutdown), SIGHUP (the terminal went away) and SIGINT (Ctrl+C) close the window as
// its close box does. The handlers are installed at construction and only write to a pipe; the
// window is closed from the event loop, at whatever depth of runs it is.
class SignalsCloseTheWindow : public QObject
{
    Q_OBJECT

public:
    SignalsCloseTheWindow();
    ~SignalsCloseTheWindow() override;

    // Whether a signal came before the window was watched.
    [[nodiscard]] bool arrived() const;
    void watch(QWidget &window);

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kevrane::startup
