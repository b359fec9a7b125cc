#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The program's command line, one rule for every front-end that has one. It takes no argument to
// open its window; --help and --version are answered without it, whatever else is given; a
// toolkit option that ends the command line without its value is refused with status 2, and so
// is anything else. Texts only: each front-end reads its arguments and
// delivers the answer its own way.
namespace kevrane::commandline {

// What a front-end's command line has of its own.
struct Dialect
{
    // A second spelling of --help, the one that the system's own programs take; empty for none.
    std::string_view helpAlias;
    // The toolkit under the window, which takes its own options out of the arguments before the
    // program reads them, and two of those as examples; empty for none.
    std::string_view toolkit;
    std::string_view toolkitExamples;
    // The toolkit's options that take the next argument as their value, each without its
    // leading dash, which may also be two.
    std::span<const std::string_view> toolkitValueOptions;
};

// Those of Qt's options that take a value: its own, its widgets', and its X11 platform's.
inline constexpr std::array<std::string_view, 15> kQtValueOptions{"platform",
                                                                  "platformpluginpath",
                                                                  "platformtheme",
                                                                  "plugin",
                                                                  "qwindowgeometry",
                                                                  "geometry",
                                                                  "qwindowtitle",
                                                                  "title",
                                                                  "qwindowicon",
                                                                  "icon",
                                                                  "session",
                                                                  "style",
                                                                  "stylesheet",
                                                                  "display",
                                                                  "name"};

inline constexpr Dialect kQtDialect{{}, "Qt", "-platform and -style", kQtValueOptions};
inline constexpr Dialect kWin32Dialect{"/?", {}, {}, {}};

enum class Request { Window, Help, Version, MissingValue, Unknown };

struct Parsed
{
    Request request;
    std::string unknown; // the refused argument, for Request::MissingValue and Request::Unknown
    // The values that the toolkit's options were given, the last where one was given twice, by
    // the option's name without its dashes; for Request::Window and Request::Unknown.
    std::map<std::string, std::string, std::less<>> toolkitValues{};
};

// `arguments`: the program's, in UTF-8, without its own name. The first --help or --version
// among them is the request; else a toolkit option that takes a value and has none, being the
// last, each option before it having taken its own; else the first of them is refused. Read
// before the toolkit has taken its own options out, a command line that gives it one is refused
// so too: only the toolkit's values are of use then.
[[nodiscard]] Parsed parse(const std::vector<std::string> &arguments, const Dialect &dialect);

inline constexpr int kUsageError = 2;

struct Answer
{
    std::string text; // whole lines, each ended by "\n", in UTF-8
    bool toError;     // for the standard error, else for the standard output
    int status;       // the exit status once the text is delivered

    // The exit status when the text could not be delivered: output that never arrived is a
    // failure, as with any command-line tool; a refusal stays a refusal.
    [[nodiscard]] int undeliveredStatus() const;
};

// What the program answers to `parsed`; nothing when it asks for the window.
[[nodiscard]] std::optional<Answer> answer(const Parsed &parsed, const Dialect &dialect);

} // namespace kevrane::commandline
