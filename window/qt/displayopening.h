#pragma once

#include "commandline.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <string_view>

class QApplication;

// Opening the window system, with Qt's messages held meanwhile: the reasons for a failure come
// before the fatal message, and only the program knows the remedy, so a failure ends in one line
// of the program's own (from displayfailure.h) instead of Qt's abort.
namespace kevrane::startup {

// Creates the application, which connects to the window system and takes Qt's own options out
// of the arguments. When no display can be reached, or the platform finds no screen, the program
// ends there with one line that names the cause and the remedy, and status 1. Qt's messages are
// held until passOnHeldMessages(), so that a check of the screen or of the window in between can
// end the program with a line of its own alone. `commandLine` is the same arguments read, for the
// platform they name.
std::unique_ptr<QApplication> openDisplay(int &argc, char **argv,
                                          const commandline::Parsed &commandLine);

// Once the window has been shown (which the platform may map only later): when the platform has
// said, as it made the window, that it can never show it (on Wayland, no shell to give windows
// their role; vkkhrdisplay, a window that Vulkan does not draw), ends the program with one line
// that says so, and status 1, in place of what was held. It is the platform's own word, never a
// wait, so a desktop that is slow to map the window is no reason.
void refuseAWindowThePlatformCannotShow();

// Writes what was held, in order: what the libraries under Qt wrote to the standard error while
// the display opened, then Qt's messages. From then on Qt's messages go out as they come. Either
// way without the notices that change nothing for the user.
void passOnHeldMessages();

// Whether a message of Qt's is one of its notices that change nothing for the user, which the
// program does not pass on: Qt tells of a setting it has made up for by itself, and goes on as
// it would have with the setting. Anything else of Qt's may matter to them.
bool changesNothingForTheUser(QtMsgType type, std::string_view category, const QString &text);

} // namespace kevrane::startup
