#pragma once

#include "commandline.h"

#include <memory>
#include <optional>

class QApplication;

// What the program does around its window before and after the application exists, in the
// order main() does it: signals.h holds what happens to a signal meanwhile, standardstreams.h
// what happens to the standard streams, displayopening.h and screenroom.h what the window system
// and the screen allow. The benchmark's windows share preparePlatform().
namespace kevrane::startup {

// The program's arguments, read once, as they are before Qt takes its own options out of them.
commandline::Parsed readCommandLine(int argc, char **argv);

// Answers what needs no display: --help, --version, and a Qt option at the end that is missing its
// value (which Qt would pass over in silence). Gives the exit status when it did.
std::optional<int> answerWithoutADisplay(const commandline::Parsed &commandLine);

// Gives the application the program's names (executable, title, version, desktop entry) and
// tunes the window system connection for it. Call before the application exists.
void preparePlatform();

// Creates the application on a display and a scale that can show the window, or ends the
// program with one line that says why not, and status 1. Scale settings that no window can have
// are ignored with a warning first. Qt's messages stay held (displayopening.h) until the window
// has been made. `commandLine` is what readCommandLine() made of the same arguments.
std::unique_ptr<QApplication> openApplication(int &argc, char **argv,
                                              const commandline::Parsed &commandLine);

// The arguments that the application left, which are no one's: refuses the first with status 2.
// Nothing when there are none.
std::optional<int> refuseLeftoverArguments(int argc, char **argv);

} // namespace kevrane::startup
