#include "displayfailure.h"

#include <QRegularExpression>
#include <xcb/xcb.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <string>

namespace kevrane::startup {

namespace {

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

QString firstLine(const QString &message)
{
    return message.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
}

// What the platform plugin opened last gives as the reason: the first of its messages that
// reports a failure (those before it tell of its progress, such as the EGL display it opened),
// else its last. Its messages follow Qt's report on the plugin tried before, if any.
QString reasonGiven(const QStringList &messages)
{
    static const QRegularExpression failure(
        QStringLiteral("\\b(fail|unable|could ?not|cannot|can't|error|no such|not found)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto reported =
        std::find_if(messages.rbegin(), messages.rend(), [](const QString &message) {
            return message.contains(QLatin1String("Qt platform plugin \""));
        });
    const auto own = std::find_if(reported.base(), messages.end(), [](const QString &message) {
        return failure.match(message).hasMatch();
    });
    if (own != messages.end()) {
        return firstLine(*own);
    }
    return reported.base() == messages.end() ? QString() : firstLine(messages.back());
}

// The platform that was being opened when it failed: the first asked for that Qt has not
// already reported as failed. Each is a name and, after a colon, its options.
QString platformBeingOpened(const QString &requested, const QStringList &messages)
{
    const auto names = requested.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &entry : names) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
        const QString reported = QStringLiteral("Qt platform plugin \"") + name + u'"';
        if (!name.isEmpty() &&
            std::none_of(messages.begin(), messages.end(),
                         [&](const QString &message) { return message.contains(reported); })) {
            return name;
        }
    }
    return {};
}

std::string describeX11(const std::string &name, X11Failure failure)
{
    const std::size_t colon = name.rfind(':');
    switch (failure) {
    case X11Failure::NotAName:
        return "\"" + name + "\" is not an X display name; they read like :0, :0.1 or host:0";
    case X11Failure::UnknownHost:
        return "cannot connect to the X display " + name + ": there is no host called " +
               name.substr(0, colon);
    case X11Failure::NoServer:
        return "cannot connect to the X display " + name + ": no X server is listening there";
    case X11Failure::Refused:
        return "the X display " + name + " refused the connection";
    case X11Failure::NoSuchScreen: {
        const std::size_t dot = name.rfind('.');
        const bool screenGiven =
            dot != std::string::npos && colon != std::string::npos && dot > colon;
        return "the X display " + (screenGiven ? name.substr(0, dot) : name) + " has no screen " +
               (screenGiven ? name.substr(dot + 1) : std::string("0"));
    }
    }
    return "the X display " + name + " cannot be opened";
}

struct AddressesDeleter
{
    void operator()(addrinfo *addresses) const { ::freeaddrinfo(addresses); }
};

// Whether something takes a connection on `descriptor` to `address` within a few seconds.
bool connects(int descriptor, const sockaddr *address, socklen_t size)
{
    if (::connect(descriptor, address, size) == 0) {
        return true;
    }
    if (errno != EINPROGRESS) {
        return false;
    }
    pollfd watched{descriptor, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    return ::poll(&watched, 1, 3000) == 1 &&
           ::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

enum class Listener { UnknownHost, Nobody, Someone };

// Whether an X server listens where the X library looks for `display` on `host`: on this
// machine the socket in the abstract namespace and then the one in the file system, elsewhere
// TCP port 6000 + display.
Listener listener(const std::string &host, int display)
{
    if (host.empty() || host == "unix") {
        for (const bool abstract : {true, false}) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const int offset = abstract ? 1 : 0; // an abstract name starts with a zero byte
            const int length = std::snprintf(address.sun_path + offset, sizeof address.sun_path - 1,
                                             "/tmp/.X11-unix/X%d", display);
            const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            const bool taken =
                connects(descriptor, reinterpret_cast<const sockaddr *>(&address),
                         static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                                static_cast<std::size_t>(offset + length)));
            ::close(descriptor);
            if (taken) {
                return Listener::Someone;
            }
        }
        return Listener::Nobody;
    }

    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(6000 + display).c_str(), &hints, &found) != 0) {
        return Listener::UnknownHost;
    }
    const std::unique_ptr<addrinfo, AddressesDeleter> addresses(found);
    for (const addrinfo *address = found; address != nullptr; address = address->ai_next) {
        const int descriptor =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                     address->ai_protocol);
        const bool taken = connects(descriptor, address->ai_addr, address->ai_addrlen);
        ::close(descriptor);
        if (taken) {
            return Listener::Someone;
        }
    }
    return Listener::Nobody;
}

// The X library's verdict on opening `name`, with its own complaints (a server's reason for
// refusing, which it writes straight to the standard error) sent elsewhere: it wrote them once
// already, when Qt asked.
int connectionError(const std::string &name)
{
    std::fflush(stderr);
    const int savedError = ::dup(STDERR_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedError >= 0 && nowhere >= 0) {
        ::dup2(nowhere, STDERR_FILENO);
    }
    int screen = 0; // asking for it is what makes the library check that the server has it
    xcb_connection_t *connection = xcb_connect(name.c_str(), &screen);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (savedError >= 0 && nowhere >= 0) {
        ::dup2(savedError, STDERR_FILENO);
    }
    for (const int descriptor : {savedError, nowhere}) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    return error;
}

} // namespace

std::string explainResourceShortage(const QString &refusal)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        return "too little address space: the limit is " + std::to_string(limit.rlim_cur / 1024) +
               " KiB (ulimit -v)";
    }
    return "the system refused what the display needs: " + firstLine(refusal).toStdString();
}

X11Failure diagnoseX11Display(const std::string &name)
{
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(name.c_str(), &host, &display, nullptr) == 0) {
        return X11Failure::NotAName;
    }
    const std::string hostName = host;
    std::free(host);
    switch (listener(hostName, display)) {
    case Listener::UnknownHost:
        return X11Failure::UnknownHost;
    case Listener::Nobody:
        return X11Failure::NoServer;
    case Listener::Someone:
        break;
    }
    return connectionError(name) == XCB_CONN_CLOSED_INVALID_SCREEN ? X11Failure::NoSuchScreen
                                                                   : X11Failure::Refused;
}

std::string explainDisplayFailure(const QStringList &messages, const QString &requested,
                                  const QString &written,
                                  const std::function<X11Failure(const std::string &)> &diagnose)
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

    // A platform of its own, such as linuxfb, eglfs or minimalegl, that loaded and found no
    // screen to show a window on.
    const QString platform = platformBeingOpened(requested, messages);
    if (!platform.isEmpty() && platform != QLatin1String("xcb") &&
        !platform.startsWith(QLatin1String("wayland"))) {
        const QString reason = reasonGiven(messages);
        return "the Qt platform \"" + platform.toStdString() + "\" found no screen" +
               (reason.isEmpty() ? std::string() : ": " + reason.toStdString());
    }

    // The X display tried, from -display or DISPLAY.
    const QString tried =
        firstMatch(messages, QStringLiteral("could not connect to display (.*)$")).trimmed();
    if (!tried.isEmpty()) {
        const X11Failure failure = diagnose(tried.toStdString());
        // The server's reason, which the X library wrote as it was given.
        const QString reason = firstLine(written);
        return describeX11(tried.toStdString(), failure) +
               (failure == X11Failure::Refused && !reason.isEmpty() ? ": " + reason.toStdString()
                                                                    : std::string());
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
        return "the X display " + x11.toStdString() + " cannot be opened";
    }
    if (failed.startsWith(QLatin1String("wayland"))) {
        if (wayland.isEmpty()) {
            return "WAYLAND_DISPLAY is not set; on an X11 desktop, run it with QT_QPA_PLATFORM=xcb";
        }
        const QString reason =
            firstMatch(messages, QStringLiteral("Failed to create wl_display \\(([^)]*)\\)"));
        return "cannot connect to the Wayland display " + wayland.toStdString() +
               (reason.isEmpty() ? std::string() : ": " + reason.toStdString());
    }
    const QString reason = reasonGiven(messages);
    return reason.isEmpty() ? std::string("the window system gave no reason")
                            : reason.toStdString();
}

} // namespace kevrane::startup
