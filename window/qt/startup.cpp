#include "startup.h"

#include "appinfo.h"
#include "displayopening.h"
#include "screenroom.h"
#include "standardstreams.h"

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kevrane::startup {

namespace {

namespace commandline = kevrane::commandline;

std::vector<std::string> programArguments(int argc, char **argv)
{
    return {argv + 1, argv + argc};
}

// Where the D-Bus library finds the session's bus when the environment does not say.
bool runtimeFolderHasABus()
{
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        return false;
    }
    std::error_code unreadable;
    return std::filesystem::is_socket(
        std::filesystem::path(qgetenv("XDG_RUNTIME_DIR").toStdString()) / "bus", unreadable);
}

} // namespace

commandline::Parsed readCommandLine(int argc, char **argv)
{
    return commandline::parse(programArguments(argc, argv), commandline::kQtDialect);
}

std::optional<int> answerWithoutADisplay(const commandline::Parsed &commandLine)
{
    if (commandLine.request != commandline::Request::Help &&
        commandLine.request != commandline::Request::Version &&
        commandLine.request != commandline::Request::MissingValue) {
        return std::nullopt;
    }
    return deliver(*commandline::answer(commandLine, commandline::kQtDialect));
}

std::optional<int> refuseLeftoverArguments(int argc, char **argv)
{
    const auto answer = commandline::answer(readCommandLine(argc, argv), commandline::kQtDialect);
    return answer ? std::optional<int>(deliver(*answer)) : std::nullopt;
}

void preparePlatform()
{
    QApplication::setApplicationName(QString::fromUtf8(appinfo::kExecutable));
    QApplication::setApplicationDisplayName(QString::fromUtf8(appinfo::kTitle));
    QApplication::setApplicationVersion(QString::fromUtf8(appinfo::kVersion));
    // On Wayland this is what ties the window to its desktop entry and so to its icon.
    QApplication::setDesktopFileName(QString::fromUtf8(appinfo::kApplicationId));

    // The window repaints two small labels twenty times a second. Through X11 shared memory each
    // frame costs a completion event from the server and two more thread wake-ups, which is
    // dearer than sending the few kilobytes down the socket. The user's own setting prevails.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", QByteArrayLiteral("1"));
    }

    // Without a session bus (started by env -i, cron or a remote shell), the D-Bus library would
    // start one for the X display, which outlives the program. An address of no transport starts
    // nothing and connects nowhere, silently (an empty one counts as none, and starts the bus). A
    // bus that the session has is found as before, and with it the screen reader's.
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") && !runtimeFolderHasABus()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArrayLiteral("disabled:"));
    }
}

std::unique_ptr<QApplication> openApplication(int &argc, char **argv,
                                              const commandline::Parsed &commandLine)
{
    dropScalesNoWindowCanHave();
    auto application = openDisplay(argc, argv, commandLine);
    // Before Qt's messages: a refused scale is all there is to say.
    refuseAScaleTheScreenCannotHold();
    return application;
}

} // namespace kevrane::startup
