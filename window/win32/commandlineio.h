#pragma once

#include "commandline.h"

#include <string>
#include <vector>

// The command line's ends on Windows. Being a windowed program it has no console of its own: an
// answer goes to the standard stream it was given (a pipe or a file), else to the console of the
// program that started it (a command prompt), else into a message box.
namespace kevrane::commandline {

// The program's arguments from its command line, in UTF-8, without its own name.
[[nodiscard]] std::vector<std::string> programArguments();

// Gives `answer` to whoever started the program; gives the exit status.
[[nodiscard]] int deliver(const Answer &answer);

} // namespace kevrane::commandline
