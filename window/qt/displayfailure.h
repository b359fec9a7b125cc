#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

// Why the window system could not be opened, in one line: from what Qt said while it failed, the
// platform it was opening, and a second look at an X display that it could not open.
namespace kevrane::startup {

// What stands behind an X display name that the X library could not open.
enum class X11Failure { NotAName, UnknownHost, NoServer, Refused, NoSuchScreen };

// Looks again, in the X library's own order: the name, its host, a server listening there, and
// that server's answer. Whatever the library writes on the way goes nowhere: it said it once.
X11Failure diagnoseX11Display(const std::string &name);

// The cause and remedy. `messages`: Qt's, in order, its fatal one last when there is one.
// `requested`: the platforms asked for (-platform or QT_QPA_PLATFORM, such as "wayland;xcb" or
// "linuxfb:fb=/dev/fb1"), or the one that opened without a screen; empty for Qt's default.
// `written`: what the libraries under Qt wrote to the standard error meanwhile. Reads the display
// variables of the environment; `diagnose` looks at an X display that Qt could not open.
std::string explainDisplayFailure(
    const QStringList &messages, const QString &requested, const QString &written,
    const std::function<X11Failure(const std::string &)> &diagnose = diagnoseX11Display);

// Why the system refused what opening the display needed (`refusal`: Qt's words for it), naming
// the limit on the address space (ulimit -v) where one is set.
std::string explainResourceShortage(const QString &refusal);

} // namespace kevrane::startup
