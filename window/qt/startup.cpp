#include "startup.h"

#include "appinfo.h"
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
#include <string_view>

namespace kevrane::startup {

namespace {

using appinfo::kExecutable;

void printUsage()
{
    std::printf("Usage: %s [--help | --version] [Qt options]\n"
                "Opens the window \"%s\".\n"
                "Its button starts a run that shows, twenty generations a second, the count N\n"
                "and the reduction percentage; closing the window ends the program.\n"
                "\n"
                "  --help     show this text and exit\n"
                "  --version  show the version and exit\n"
                "\n"
                "Qt's own options, such as -platform and -style, are accepted too.\n",
                kExecutable, appinfo::kTitle);
}

} // namespace

std::optional<int> answerInformationRequest(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--version") {
            std::printf("%s %s\n", appinfo::kTitle, appinfo::kVersion);
        } else if (argument == "--help") {
            printUsage();
        } else {
            continue;
        }
        // Output that never arrived is a failure, as with any other command-line tool.
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            std::fprintf(stderr, "%s: write error: %s\n", kExecutable, std::strerror(errno));
            return EXIT_FAILURE;
        }
        return EXIT_SUCCESS;
    }
    return std::nullopt;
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
}

std::unique_ptr<QApplication> openApplication(int &argc, char **argv)
{
    dropScalesNoWindowCanHave();
    auto application = openDisplay(argc, argv);
    // Before Qt's messages: a refused scale is all there is to say.
    refuseAScaleTheScreenCannotHold();
    passOnHeldMessages();
    return application;
}

} // namespace kevrane::startup
