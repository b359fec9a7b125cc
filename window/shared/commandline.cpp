/*
 * Reads a command line into one request, then turns that request into the text, stream and exit
 * status to answer it with. parse() looks at the arguments alone; answer() takes its result and
 * builds the text, through usage() for help. Both calls need the same Dialect, which decides the
 * spellings that parse() accepts and usage() lists.
 */
#include "commandline.h"

#include "appinfo.h"
#include "pace.h"

#include <algorithm>
#include <cstdlib>

namespace kevrane::commandline {

namespace {

constexpr std::string_view kHelp = "--help";
constexpr std::string_view kVersion = "--version";

// The description column follows the dialect: beside a plain "--help" the longest name is
// "--version", 9 characters, which makes it 11; "--help, /?" has 10, which makes it 12.
std::string usage(const Dialect &dialect)
{
    const std::string executable = appinfo::kExecutable;
    const std::string toolkit(dialect.toolkit);
    const std::string help = dialect.helpAlias.empty()
                                 ? std::string(kHelp)
                                 : std::string(kHelp) + ", " + std::string(dialect.helpAlias);
    // Descriptions line up two spaces after the longest option.
    const std::size_t column = std::max(help.size(), kVersion.size()) + 2;
    // `names` must be no longer than `column`: the subtraction is unsigned and would wrap to a
    // huge count of spaces.
    const auto option = [column](std::string_view names, std::string_view description) {
        return "  " + std::string(names) + std::string(column - names.size(), ' ') +
               std::string(description) + "\n";
    };

    std::string text = "Usage: " + executable + " [--help | --version]" +
                       (toolkit.empty() ? std::string() : " [" + toolkit + " options]") + "\n";
    text += "Opens the window \"" + std::string(appinfo::kTitle) +
            "\".\n"
            "Its button starts a run that shows, " +
            pace::inWords(pace::kGenerationsASecond) +
            " generations a second, the count N\n"
            "and the reduction percentage; closing the window ends the program.\n"
            "\n";
    text += option(help, "show this text and exit") + option(kVersion, "show the version and exit");
    if (!toolkit.empty()) {
        text += "\n" + toolkit + "'s own options, such as " + std::string(dialect.toolkitExamples) +
                ", are accepted too.\n";
    }
    return text;
}

} // namespace

Parsed parse(const std::vector<std::string> &arguments, const Dialect &dialect)
{
    // A full pass of its own, so that a request wins over a refusal wherever it stands, even in
    // the place of an option's value: "-title --help" asks for help.
    for (const std::string &argument : arguments) {
        if (argument == kVersion) {
            return {Request::Version, {}};
        }
        // Without the test for an empty alias, an empty argument would equal it and ask for help.
        if (argument == kHelp || (!dialect.helpAlias.empty() && argument == dialect.helpAlias)) {
            return {Request::Help, {}};
        }
    }
    // The name of the toolkit's option that takes a value, if the argument is one.
    const auto valueOption = [&dialect](std::string_view argument) {
        if (argument.starts_with("--")) {
            argument.remove_prefix(1);
        }
        // std::find rather than std::ranges::find, which emscripten 3.1.6's library lacks.
        const auto &options = dialect.toolkitValueOptions;
        // The dash is tested first because substr(1) throws on an empty argument.
        const bool known =
            argument.starts_with('-') &&
            std::find(options.begin(), options.end(), argument.substr(1)) != options.end();
        return known ? argument.substr(1) : std::string_view();
    };
    Parsed parsed{Request::Window, {}};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (const std::string_view option = valueOption(arguments[i]); !option.empty()) {
            // Stepping onto the value keeps it from being read as an option itself: in "-title
            // -platform xcb" the title is "-platform", and "xcb" is passed over.
            if (++i == arguments.size()) {
                return {Request::MissingValue, arguments.back()};
            }
            parsed.toolkitValues.insert_or_assign(std::string(option), arguments[i]);
        }
    }
    // Even a command line of well-formed toolkit options ends here, refused by its first argument
    // but with its values kept.
    if (!arguments.empty()) {
        parsed.request = Request::Unknown;
        parsed.unknown = arguments.front();
    }
    return parsed;
}

int Answer::undeliveredStatus() const
{
    return toError ? status : EXIT_FAILURE;
}

std::optional<Answer> answer(const Parsed &parsed, const Dialect &dialect)
{
    const std::string executable = appinfo::kExecutable;
    switch (parsed.request) {
    case Request::Window:
        break;
    case Request::Help:
        return Answer{usage(dialect), false, EXIT_SUCCESS};
    case Request::Version:
        return Answer{std::string(appinfo::kTitle) + " " + appinfo::kVersion + "\n", false,
                      EXIT_SUCCESS};
    case Request::MissingValue:
        return Answer{executable + ": the option '" + parsed.unknown + "' needs a value; see '" +
                          executable + " --help'\n",
                      true, kUsageError};
    case Request::Unknown:
        return Answer{executable + ": unknown argument '" + parsed.unknown + "'; see '" +
                          executable + " --help'\n",
                      true, kUsageError};
    }
    return std::nullopt;
}

} // namespace kevrane::commandline
