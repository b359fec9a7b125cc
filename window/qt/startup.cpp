#include "startup.h"

#include "appinfo.h"
#include "displayfailure.h"
#include "fit.h"
#include "screenroom.h"

#include <QApplication>
#include <QByteArray>
#include <QFontMetricsF>
#include <QScreen>
#include <QSocketNotifier>
#include <QString>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace kevrane::startup {

namespace {

using appinfo::kExecutable;
namespace layout = kevrane::layout;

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
QString platformsAsked;

// What the libraries under Qt write straight to the standard error meanwhile is held too, in a
// file in memory: the X library writes there a server's reason for refusing the connection.
int heldError = -1;
int realError = -1;

void holdStandardError()
{
#ifdef Q_OS_LINUX
    std::fflush(stderr);
    heldError = ::memfd_create("held-stderr", MFD_CLOEXEC);
    realError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (heldError < 0 || realError < 0 || ::dup2(heldError, STDERR_FILENO) < 0) {
        for (int *descriptor : {&heldError, &realError}) {
            if (*descriptor >= 0) {
                ::close(*descriptor);
            }
            *descriptor = -1;
        }
    }
#endif
}

// Puts the standard error back; gives what was written to it while it was held.
QByteArray releaseStandardError()
{
    QByteArray written;
#ifdef Q_OS_LINUX
    if (realError < 0) {
        return written;
    }
    std::fflush(stderr);
    ::dup2(realError, STDERR_FILENO);
    std::array<char, 4096> buffer{};
    ::lseek(heldError, 0, SEEK_SET);
    for (ssize_t got = 0; (got = ::read(heldError, buffer.data(), buffer.size())) > 0;) {
        written.append(buffer.data(), got);
    }
    ::close(heldError);
    ::close(realError);
    heldError = realError = -1;
#endif
    return written;
}

// Ends the program with the line that says why there is no display to show the window on.
[[noreturn]] void failToOpen(const QString &platforms, const QString &fatalMessage)
{
    const QString written = QString::fromLocal8Bit(releaseStandardError());
    QStringList said;
    for (const HeldMessage &message : heldMessages) {
        said.append(message.text);
    }
    if (!fatalMessage.isEmpty()) {
        said.append(fatalMessage);
    }
    std::fprintf(stderr, "%s: cannot open a display: %s\n", kExecutable,
                 explainDisplayFailure(said, platforms, written).c_str());
    std::_Exit(EXIT_FAILURE);
}

void holdingHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        failToOpen(platformsAsked, text);
    }
    heldMessages.push_back(
        {type, QByteArray(context.category != nullptr ? context.category : "default"), text});
}

#ifdef Q_OS_UNIX
// All that the handler touches: the pipe to the event loop, whether the window is watched yet,
// whether the grace has begun, and the timer that ends it.
int signalPipeWrite = -1;
int signalPipeRead = -1;
volatile sig_atomic_t watching = 0;
volatile sig_atomic_t graceBegun = 0;
timer_t graceTimer{};
bool haveGraceTimer = false;

// Longer than any close by the event loop takes, a few milliseconds even on a busy machine, and
// far shorter than a session manager or a service manager waits before it kills.
constexpr timespec kGrace{1, 0};

constexpr std::array<int, 3> kClosingSignals{SIGTERM, SIGHUP, SIGINT};

// The grace timer raises the first of them, marked as the timer's.
void onSignal(int, siginfo_t *info, void *)
{
    // Ending with _exit() is sound here: the program keeps nothing that an exit would save or
    // flush (it writes no files, and nothing is left in its output streams), and the window
    // system frees the window when the connection closes with the process.
    if (watching == 0 || info->si_code == SI_TIMER) {
        ::_exit(EXIT_SUCCESS);
    }
    if (graceBegun != 0) {
        return; // the close under way is enough
    }
    graceBegun = 1;
    const int savedErrno = errno;
    const char byte = 1;
    // Non-blocking: a full pipe already says enough.
    [[maybe_unused]] const auto written = ::write(signalPipeWrite, &byte, 1);
    if (haveGraceTimer) {
        const itimerspec once{{0, 0}, kGrace};
        ::timer_settime(graceTimer, 0, &once, nullptr);
    }
    errno = savedErrno;
}
#endif

// The scale settings of Qt's that a window cannot have, each said once and removed, so that the
// window takes the platform's own scale instead. Qt reads QT_SCALE_FACTOR and the factors of
// QT_SCREEN_SCALE_FACTORS ("2;1.5", or "NAME=2;...") as C numbers and passes over text that is
// none, and over screen factors that are not above 0; the rest it applies, so that a
// QT_SCALE_FACTOR of zero, below zero, infinite or NaN, or an infinite screen factor, leaves it
// with no window to show, and without a word. QT_FONT_DPI it reads as a whole number and passes
// over unless it is above 0. Each setting said here is one that Qt would pass over or fail with.
void dropScalesNoWindowCanHave()
{
    const auto drop = [](const char *name, const QString &value, const char *why) {
        std::fprintf(stderr, "%s: ignoring %s=%s: %s\n", kExecutable, name,
                     value.toLocal8Bit().constData(), why);
        qunsetenv(name);
    };
    const auto usable = [](const QString &text) {
        bool number = false;
        const double factor = text.toDouble(&number);
        return number && std::isfinite(factor) && factor > 0;
    };
    constexpr const char *kFactor = "not a finite number above 0";

    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        const QString value = qEnvironmentVariable("QT_SCALE_FACTOR");
        if (!usable(value)) {
            drop("QT_SCALE_FACTOR", value, kFactor);
        }
    }
    if (qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS")) {
        const QString value = qEnvironmentVariable("QT_SCREEN_SCALE_FACTORS");
        const auto entries = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (!std::ranges::all_of(entries, [&](const QString &entry) {
                return usable(entry.mid(entry.lastIndexOf(QLatin1Char('=')) + 1));
            })) {
            drop("QT_SCREEN_SCALE_FACTORS", value, "a factor there is not a finite number above 0");
        }
    }
    if (qEnvironmentVariableIsSet("QT_FONT_DPI")) {
        bool number = false;
        if (qEnvironmentVariableIntValue("QT_FONT_DPI", &number) <= 0 || !number) {
            drop("QT_FONT_DPI", qEnvironmentVariable("QT_FONT_DPI"), "not a whole number above 0");
        }
    }
}

// The settings behind the screen's scale, as the user gave them.
QString scaleSettings()
{
    QString settings;
    for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI"}) {
        if (qEnvironmentVariableIsSet(name)) {
            settings += (settings.isEmpty() ? QString() : QStringLiteral(", ")) +
                        QString::fromLatin1(name) + u'=' + qEnvironmentVariable(name);
        }
    }
    return settings.isEmpty() ? QStringLiteral("the screen's own") : settings;
}

// The fewest device pixels in which a line of text can still be read.
constexpr double kLegibleLinePixels = 6.0;

// When the scale leaves no window worth showing, one line that says so and names the settings
// behind it, and status 1: no window at all is better than a blank one larger than the screen,
// or one of a few pixels. That is a ratio so small that a line of the window's text takes fewer
// device pixels than can be read (where Qt may count the screen as it likes: one version gives
// a tiny window, another a screen too large to count), or so large that not even the button
// fits the screen (a pixel of the window is larger than the screen).
void refuseAScaleTheScreenCannotHold()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const double ratio = screen->devicePixelRatio();
    const char *why = nullptr;
    if (QFontMetricsF(QApplication::font()).height() * ratio < kLegibleLinePixels) {
        why = "makes the window's text too small to read";
    } else if (const std::optional<layout::Size> room = windowRoom(screen);
               room && !layout::showsTheButton(*room)) {
        why = "leaves the screen no room to show the window";
    } else {
        return;
    }
    std::fprintf(stderr, "%s: a device pixel ratio of %g (%s) %s; use a scale nearer 1\n",
                 kExecutable, ratio, scaleSettings().toLocal8Bit().constData(), why);
    std::_Exit(EXIT_FAILURE);
}

} // namespace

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
    // As Qt reads them: the last -platform (or --platform) NAME, else QT_QPA_PLATFORM.
    platformsAsked = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-platform" || argument == "--platform") {
            platformsAsked = QString::fromLocal8Bit(argv[++i]);
        }
    }

    dropScalesNoWindowCanHave();
    passOn = qInstallMessageHandler(holdingHandler);
    holdStandardError();
    auto application = std::make_unique<QApplication>(argc, argv);
    const QByteArray written = releaseStandardError();
    // Some platforms (linuxfb without a frame buffer) open without a screen, and Qt would abort
    // at the first window.
    if (QGuiApplication::primaryScreen() == nullptr) {
        failToOpen(QGuiApplication::platformName(), {});
    }
    refuseAScaleTheScreenCannotHold();
    std::fwrite(written.constData(), 1, static_cast<std::size_t>(written.size()), stderr);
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

    sigevent expiry{};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = kClosingSignals.front();
    // Without the timer a signal still closes the window, only with no bound on how long it takes.
    haveGraceTimer = ::timer_create(CLOCK_MONOTONIC, &expiry, &graceTimer) == 0;

    using SignalAction = struct sigaction; // the type, not the function of the same name
    SignalAction action{};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (const int number : kClosingSignals) {
        ::sigaction(number, &action, nullptr);
    }
#endif
}

// The handlers, the pipe and the timer stay for the rest of the process: until it is gone, a
// signal finds the grace running or starts it, and the status stays 0.
SignalsCloseTheWindow::~SignalsCloseTheWindow() = default;

void SignalsCloseTheWindow::watch(QWidget &window)
{
#ifdef Q_OS_UNIX
    if (signalPipeRead < 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(signalPipeRead, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this, &window] {
        notifier_->setEnabled(false);
        window.close();
    });
    watching = 1;
#else
    Q_UNUSED(window);
#endif
}

} // namespace kevrane::startup
