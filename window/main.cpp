/*
 * Starts the program: it answers the informational options, opens the display through Qt, rejects
 * leftover arguments, then shows one window and runs the event loop. While QApplication is being
 * constructed, a temporary message handler holds back platform messages in a file-level list and
 * turns a fatal error into one line and a failure exit. Once construction succeeds, the earlier
 * handler is reinstalled and receives the held messages before the arguments are checked.
 */
#include "appinfo.h"
#include "kvform.h"
#include "startup.h"

#include <QApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Differs from EXIT_FAILURE, which the startup handler uses, so a script can tell a bad argument
// from a display that did not open.
constexpr int kUsageError = 2;

void printUsage()
{
    std::printf("Usage: %s [--help | --version]\n"
                "Opens the window \"%s\". Its button starts\n"
                "a run that shows, twenty generations a second, the count N and the reduction\n"
                "percentage.\n"
                "\n"
                "  --help     show this text and exit\n"
                "  --version  show the version and exit\n"
                "\n"
                "Qt's own options, such as -platform and -style, are accepted too.\n",
                kevrane::appinfo::kExecutable, kevrane::appinfo::kTitle);
}

// While Qt connects to the window system it reports a missing display as warnings from its
// platform plugin followed by a fatal error, which aborts. The program says so in one line and
// exits instead. The platform's messages are held back until then and passed on if Qt starts.
struct HeldMessage
{
    QtMsgType type;
    const char *category;
    QString text;
};
QtMessageHandler qtHandler = nullptr;
std::vector<HeldMessage> platformMessages;

void startupMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        std::string reason = text.section(QLatin1Char('\n'), 0, 0).toStdString();
        // With both variables empty this reason wins over the held messages; otherwise the first
        // held message is used, and the fatal text's first line only when none was held.
        if (qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            reason = "DISPLAY is not set";
        } else if (!platformMessages.empty()) {
            reason = platformMessages.front().text.trimmed().toStdString();
        }
        std::fprintf(stderr,
                     "%s: cannot open a display: %s; on a machine without a desktop, run it "
                     "under xvfb-run\n",
                     kevrane::appinfo::kExecutable, reason.c_str());
        // Returning from here would let Qt abort. _Exit also skips static destructors and exit
        // handlers while QApplication is only partly constructed.
        std::_Exit(EXIT_FAILURE);
    }
    // Seven is the length of the prefix, so "qt.qpa.xcb" matches. The null test must come first,
    // as strncmp may not be given a null pointer.
    const bool fromPlatform =
        context.category != nullptr && std::strncmp(context.category, "qt.qpa.", 7) == 0;
    if (fromPlatform) {
        platformMessages.push_back({type, context.category, text});
        return;
    }
    qtHandler(type, context, text);
}

} // namespace

int main(int argc, char *argv[])
{
    // Answered before Qt starts, so that they need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", kevrane::appinfo::kTitle, kevrane::appinfo::kVersion);
            return EXIT_SUCCESS;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            printUsage();
            return EXIT_SUCCESS;
        }
    }

    QApplication::setApplicationName(QString::fromUtf8(kevrane::appinfo::kExecutable));
    QApplication::setApplicationDisplayName(QString::fromUtf8(kevrane::appinfo::kTitle));
    QApplication::setApplicationVersion(QString::fromUtf8(kevrane::appinfo::kVersion));
    QApplication::setDesktopFileName(QString::fromUtf8(kevrane::appinfo::kApplicationId));

    kevrane::startup::preparePlatform();
    qtHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv); // takes Qt's own options out of argv
    qInstallMessageHandler(qtHandler);
    for (const HeldMessage &message : platformMessages) {
        qtHandler(message.type, QMessageLogContext(nullptr, 0, nullptr, message.category),
                  message.text);
    }

    // Qt has already lowered argc, so "-style fusion foo" leaves argc at 2 and foo in argv[1].
    if (argc > 1) {
        std::fprintf(stderr, "%s: unknown argument '%s'; see '%s --help'\n",
                     kevrane::appinfo::kExecutable, argv[1], kevrane::appinfo::kExecutable);
        return kUsageError;
    }

    // Declared after app so that it is destroyed first; a widget must not outlive the
    // QApplication.
    KVform form;
    form.show();
    return QApplication::exec();
}
