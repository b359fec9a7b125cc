#pragma once

#include <string>
#include <vector>

// What the program does with its arguments. It takes none to open its window; --help (or /?)
// and --version are answered without one, anything else is refused with status 2. Being a
// windowed program it has no console of its own: an answer goes to the standard stream it was
// given (a pipe or a file), else to the console of the program that started it (a command
// prompt), else into a message box.
namespace kevrane::commandline {

enum class Request { Window, Help, Version, Unknown };

struct Parsed
{
    Request request;
    std::wstring unknown; // the refused argument, for Request::Unknown
};

// `arguments` without the program's own name.
[[nodiscard]] Parsed parse(const std::vector<std::wstring> &arguments);

// The program's arguments from its command line, without its own name.
[[nodiscard]] std::vector<std::wstring> programArguments();

// Answers a request other than Window and gives the exit status.
[[nodiscard]] int answer(const Parsed &parsed);

} // namespace kevrane::commandline
