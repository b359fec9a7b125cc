#include "startup.h"

#include "appinfo.h"

#include <QApplication>
#include <QByteArray>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QString>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>
#endif

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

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

// Qt's messages, held while the display opens: the reasons for a failure come before the fatal
// message. Qt's message handler takes no context of ours, so they live here, for that moment.
struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};
QtMessageHandler passOn = nullptr;
std::vector<HeldMessage> heldMessages;

void holdingHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        QStringList said;
        for (const HeldMessage &message : heldMessages) {
            said.append(message.text);
        }
        said.append(text);
        std::fprintf(stderr, "%s: cannot open a display: %s\n", kExecutable,
                     explainDisplayFailure(said).c_str());
        std::_Exit(EXIT_FAILURE);
    }
    heldMessages.push_back(
        {type, QByteArray(context.category != nullptr ? context.category : "default"), text});
}

#ifdef Q_OS_UNIX
// The signals' pipe and whether one came: all that the handler touches.
int signalPipeWrite = -1;
int signalPipeRead = -1;
volatile sig_atomic_t signalArrived = 0;

void onSignal(int)
{
    const int savedErrno = errno;
    signalArrived = 1;
    const char byte = 1;
    // Non-blocking: a full pipe already says enough.
    [[maybe_unused]] const auto written = ::write(signalPipeWrite, &byte, 1);
    errno = savedErrno;
}

constexpr std::array<int, 3> kClosingSignals{SIGTERM, SIGHUP, SIGINT};
#endif

// The first capture of `pattern` in any of `messages`, or nothing.
QString firstMatch(const QStringList &messages, const QString &pattern)
{
    const QRegularExpression expression(pattern);
    for (const QString &message : messages) {
        if (const auto match = expression.match(message); match.hasMatch()) {
            return match.captured(1);
        }
    }
    return {};
}

} // namespace

std::string explainDisplayFailure(const QStringList &messages)
{
    const QString missing =
        firstMatch(messages, QStringLiteral("Could not find the Qt platform plugin \"([^\"]*)\""));
    if (missing == QLatin1String("wayland")) {
        return "Qt's Wayland support is missing; install qt6-wayland, or run it with "
               "QT_QPA_PLATFORM=xcb";
    }
    if (!missing.isEmpty()) {
        const QString available =
            firstMatch(messages, QStringLiteral("Available platform plugins are: ([^\n]*[^.\n])"));
        return "there is no Qt platform \"" + missing.toStdString() +
               "\"; the available ones are " +
               (available.isEmpty() ? std::string("none") : available.toStdString());
    }

    const QString x11 = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString failed =
        firstMatch(messages, QStringLiteral("Could not load the Qt platform plugin \"([^\"]*)\""));
    if (x11.isEmpty() && wayland.isEmpty()) {
        return "neither DISPLAY nor WAYLAND_DISPLAY is set; on a machine without a desktop, "
               "install xvfb and run it under xvfb-run";
    }
    if (failed == QLatin1String("xcb")) {
        if (x11.isEmpty()) {
            return "DISPLAY is not set; on a Wayland desktop, run it without QT_QPA_PLATFORM=xcb";
        }
        return "the X display " + x11.toStdString() + " refused the connection";
    }
    if (failed.startsWith(QLatin1String("wayland"))) {
        if (wayland.isEmpty()) {
            return "WAYLAND_DISPLAY is not set; on an X11 desktop, run it with QT_QPA_PLATFORM=xcb";
        }
        return "the Wayland display " + wayland.toStdString() + " refused the connection";
    }
    return messages.isEmpty() ? std::string("the window system gave no reason")
                              : messages.front().section(QLatin1Char('\n'), 0, 0).toStdString();
}

void openClosedStandardStreams()
{
#ifdef Q_OS_UNIX
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number, which is this one: the ones below are open by now.
            (void)::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
#endif
}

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
    passOn = qInstallMessageHandler(holdingHandler);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(passOn);
    for (const HeldMessage &message : heldMessages) {
        passOn(message.type, QMessageLogContext(nullptr, 0, nullptr, message.category.constData()),
               message.text);
    }
    heldMessages.clear();
    return application;
}

SignalsCloseTheWindow::SignalsCloseTheWindow()
{
#ifdef Q_OS_UNIX
    std::array<int, 2> ends{};
    if (::pipe(ends.data()) != 0) {
        return; // the signals keep their default action: the program still ends
    }
    for (const int end : ends) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    signalPipeRead = ends[0];
    signalPipeWrite = ends[1];

    using SignalAction = struct sigaction; // the type, not the function of the same name
    SignalAction action{};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int number : kClosingSignals) {
        ::sigaction(number, &action, nullptr);
    }
#endif
}

SignalsCloseTheWindow::~SignalsCloseTheWindow()
{
#ifdef Q_OS_UNIX
    notifier_.reset();
    // Back to the default action: a signal during the last of the shutdown ends it the same way.
    for (const int number : kClosingSignals) {
        ::signal(number, SIG_DFL);
    }
    if (signalPipeRead >= 0) {
        ::close(signalPipeRead);
        ::close(signalPipeWrite);
        signalPipeRead = signalPipeWrite = -1;
    }
#endif
}

bool SignalsCloseTheWindow::arrived() const
{
#ifdef Q_OS_UNIX
    return signalArrived != 0;
#else
    return false;
#endif
}

void SignalsCloseTheWindow::watch(QWidget &window)
{
#ifdef Q_OS_UNIX
    if (signalPipeRead < 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(signalPipeRead, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this, &window] {
        // Once is enough: a second signal during the close changes nothing.
        notifier_->setEnabled(false);
        window.close();
    });
#else
    Q_UNUSED(window);
#endif
}

} // namespace kevrane::startup
