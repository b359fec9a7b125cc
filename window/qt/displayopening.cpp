#include "displayopening.h"

#include "appinfo.h"
#include "displayfailure.h"

#include <QApplication>
#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <vector>

namespace kevrane::startup {

namespace {

// Qt's messages, held while the display opens. Qt's message handler takes no context of ours,
// so they live here, for that moment.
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
QByteArray heldWritten;

void holdStandardError()
{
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
}

// Puts the standard error back; gives what was written to it while it was held.
QByteArray releaseStandardError()
{
    QByteArray written;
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
    return written;
}

[[noreturn]] void refuseToOpen(const std::string &why)
{
    (void)releaseStandardError(); // the libraries' complaints are beside the point here
    std::fprintf(stderr, "%s: cannot open a display: %s\n", appinfo::kExecutable, why.c_str());
    std::_Exit(EXIT_FAILURE);
}

// What the platforms say, as they open or as the first window is made, when they can never show
// it; nothing when none said so. Qt's Wayland platform loads its shell then (Qt 6.4 with the
// first window, 6.8 as it opens), and without one no window gets a role on the compositor;
// vkkhrdisplay takes only windows that Vulkan draws.
const char *whyThePlatformCannotShow()
{
    struct CannotShow
    {
        QLatin1String said;
        const char *why;
    };
    static constexpr std::array<CannotShow, 2> kCannotShow{{
        {QLatin1String("Loading shell integration failed."),
         "the Wayland shell integration could not be loaded; leave QT_WAYLAND_SHELL_INTEGRATION "
         "unset, or name one that is installed, such as xdg-shell"},
        {QLatin1String("only supports QWindow with surfaceType == VulkanSurface"),
         "it shows only windows that Vulkan draws"},
    }};
    for (const HeldMessage &message : heldMessages) {
        for (const CannotShow &cannot : kCannotShow) {
            if (message.text.contains(cannot.said)) {
                return cannot.why;
            }
        }
    }
    return nullptr;
}

// Ends the program with the line that says why there is no display to show the window on.
[[noreturn]] void failToOpen(const QString &platforms, const QString &fatalMessage)
{
    if (const char *why = whyThePlatformCannotShow()) {
        refuseToOpen(why);
    }
    heldWritten += releaseStandardError();
    const QString written = QString::fromLocal8Bit(heldWritten);
    QStringList said;
    for (const HeldMessage &message : heldMessages) {
        said.append(message.text);
    }
    if (!fatalMessage.isEmpty()) {
        said.append(fatalMessage);
    }
    refuseToOpen(explainDisplayFailure(said, platforms, written));
}

// The descriptors that opening the display and running the window take beyond the standard
// streams, with a few to spare: on X11 it holds 11 and opens a few more on the way; with fewer
// than 8, the event loop's library aborts.
constexpr int kDescriptorsNeeded = 16;

// How many more descriptors this process may open, up to `wanted`.
int freeDescriptors(int wanted)
{
    std::vector<int> taken;
    for (int descriptor = 0; static_cast<int>(taken.size()) < wanted &&
                             (descriptor = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) >= 0;) {
        taken.push_back(descriptor);
    }
    for (const int descriptor : taken) {
        ::close(descriptor);
    }
    return static_cast<int>(taken.size());
}

const char *categoryOf(const QMessageLogContext &context)
{
    return context.category != nullptr ? context.category : "default";
}

// Qt goes on without a thread that it could not start, such as the one that reads the display's
// events, or without the memory for the window's pixels, and no window would show.
bool refusesAResource(const QString &text)
{
    return text.startsWith(QLatin1String("QThread::start: Thread creation error")) ||
           text.startsWith(QLatin1String("QWidget::paintEngine: Should no longer be called"));
}

void holdingHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        failToOpen(platformsAsked, text);
    }
    if (refusesAResource(text)) {
        refuseToOpen(explainResourceShortage(text));
    }
    if (!changesNothingForTheUser(type, categoryOf(context), text)) {
        heldMessages.push_back({type, QByteArray(categoryOf(context)), text});
    }
}

// Qt's word that the display connection is lost, after which it ends the program, with status 1
// (Qt 6.4) or 255 (Qt 6.8 on Wayland). On Wayland the thread that reads the display's events and
// the window's thread can each find the loss and say so at once.
bool tellsALostConnection(const QString &text)
{
    return text.startsWith(QLatin1String("The Wayland connection ")) ||
           text.startsWith(QLatin1String("The X11 connection broke"));
}
std::mutex lossTelling;

void passingHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (tellsALostConnection(text)) {
        // Said once, by the first; a second waits here until the program has ended.
        const std::lock_guard telling(lossTelling);
        passOn(type, context, text);
        std::_Exit(EXIT_FAILURE);
    }
    if (refusesAResource(text)) {
        std::fprintf(stderr, "%s: the window cannot be shown: %s\n", appinfo::kExecutable,
                     explainResourceShortage(text).c_str());
        std::_Exit(EXIT_FAILURE);
    }
    if (!changesNothingForTheUser(type, categoryOf(context), text)) {
        passOn(type, context, text);
    }
}

} // namespace

bool changesNothingForTheUser(QtMsgType type, std::string_view category, const QString &text)
{
    if (type != QtWarningMsg || category != "default") {
        return false;
    }
    // Newer Qt (Debian 13's 6.8), in a locale that is not UTF-8 (LANG unset, C, POSIX, or one
    // that is not installed), on every start. Qt has switched to a UTF-8 locale of the same
    // language, or C.UTF-8, itself; when it could not, it says so otherwise, and that is passed on.
    static const QRegularExpression switchedLocale(QStringLiteral(
        "^Detected locale \"[^\"]*\" with character encoding \"[^\"]*\", which is not UTF-8\\.\n"
        "Qt depends on a UTF-8 locale, and has switched to \"[^\"]*\" instead\\.\n"));
    // Without a runtime directory of the session's, Qt makes one of its own. (Should that fail,
    // or the folder not be private, it says so otherwise, and that is passed on.)
    static const QLatin1String defaultRuntimeDirectory(
        "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '");
    return switchedLocale.match(text).hasMatch() || text.startsWith(defaultRuntimeDirectory);
}

std::unique_ptr<QApplication> openDisplay(int &argc, char **argv,
                                          const commandline::Parsed &commandLine)
{
    // As Qt reads them: the last -platform (or --platform) NAME, else QT_QPA_PLATFORM.
    const auto platform = commandLine.toolkitValues.find("platform");
    const bool platformGiven = platform != commandLine.toolkitValues.end();
    platformsAsked = platformGiven ? QString::fromLocal8Bit(platform->second.c_str())
                                   : qEnvironmentVariable("QT_QPA_PLATFORM");
    // Qt would try a platform of no name, and fail as if it had lost its plugins.
    if (platformGiven && platformsAsked.trimmed().isEmpty()) {
        refuseToOpen("-platform was given an empty name; leave it out for the default, or name "
                     "one such as xcb or wayland");
    }
    // Short of them, the libraries under Qt fail in ways that name other causes, or abort.
    if (const int spare = freeDescriptors(kDescriptorsNeeded); spare < kDescriptorsNeeded) {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        const std::string limitText = std::to_string(limit.rlim_cur);
        refuseToOpen("too few file descriptors: the limit is " + limitText + " (ulimit -n), " +
                     std::to_string(spare) + " of them free, and opening the window needs " +
                     std::to_string(kDescriptorsNeeded));
    }

    passOn = qInstallMessageHandler(holdingHandler);
    holdStandardError();
    auto application = std::make_unique<QApplication>(argc, argv);
    heldWritten = releaseStandardError();
    // Some platforms (linuxfb without a frame buffer) open without a screen, and Qt would abort
    // at the first window.
    if (QGuiApplication::primaryScreen() == nullptr) {
        failToOpen(QGuiApplication::platformName(), {});
    }
    return application;
}

void refuseAWindowThePlatformCannotShow()
{
    if (const char *why = whyThePlatformCannotShow()) {
        std::fprintf(stderr, "%s: the window cannot be shown on the Qt platform \"%s\": %s\n",
                     appinfo::kExecutable,
                     QGuiApplication::platformName().toLocal8Bit().constData(), why);
        std::_Exit(EXIT_FAILURE);
    }
}

void passOnHeldMessages()
{
    std::fwrite(heldWritten.constData(), 1, static_cast<std::size_t>(heldWritten.size()), stderr);
    heldWritten.clear();
    qInstallMessageHandler(passingHandler);
    for (const HeldMessage &message : heldMessages) {
        passOn(message.type, QMessageLogContext(nullptr, 0, nullptr, message.category.constData()),
               message.text);
    }
    heldMessages.clear();
}

} // namespace kevrane::startup
