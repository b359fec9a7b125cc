#include "startup.h"

#include "appinfo.h"
#include "commandline.h"
#include "displayopening.h"
#include "screenroom.h"

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kevrane::startup {

namespace {

using appinfo::kExecutable;
namespace commandline = kevrane::commandline;

std::vector<std::string> programArguments(int argc, char **argv)
{
    return {argv + 1, argv + argc};
}

// Writes the answer to the standard stream it is for; gives the exit status.
int deliver(const commandline::Answer &answer)
{
    std::FILE *stream = answer.toError ? stderr : stdout;
    std::fputs(answer.text.c_str(), stream);
    if (std::fflush(stream) == 0 && std::ferror(stream) == 0) {
        return answer.status;
    }
    if (!answer.toError) {
        std::fprintf(stderr, "%s: write error: %s\n", kExecutable, std::strerror(errno));
    }
    return answer.undeliveredStatus();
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

std::optional<int> answerWithoutADisplay(int argc, char **argv)
{
    const commandline::Parsed parsed =
        commandline::parse(programArguments(argc, argv), commandline::kQtDialect);
    if (parsed.request != commandline::Request::Help &&
        parsed.request != commandline::Request::Version &&
        parsed.request != commandline::Request::MissingValue) {
        return std::nullopt;
    }
    return deliver(*commandline::answer(parsed, commandline::kQtDialect));
}

std::optional<int> refuseLeftoverArguments(int argc, char **argv)
{
    const auto answer = commandline::answer(
        commandline::parse(programArguments(argc, argv), commandline::kQtDialect),
        commandline::kQtDialect);
    return answer ? std::optional<int>(deliver(*answer)) : std::nullopt;
}

void openClosedStandardStreams()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number, which is this one: the ones below are open by now.
            (void)::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
}

void preparePlatform()
{
    QApplication::setApplicationName(QString::fromUtf8(kExecutable));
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

std::unique_ptr<QApplication> openApplication(int &argc, char **argv)
{
    dropScalesNoWindowCanHave();
    auto application = openDisplay(argc, argv);
    // Before Qt's messages: a refused scale is all there is to say.
    refuseAScaleTheScreenCannotHold();
    return application;
}

} // namespace kevrane::startup
