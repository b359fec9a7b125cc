/*
 * Checks the command line from arguments to answer, for the Qt and the Win32 dialect. Three tables
 * of rows drive it: one for the request that parse() finds, one for the toolkit values it keeps,
 * and one for the text, stream and exit statuses that answer() gives. The answer rows build their
 * Parsed by hand, so a fault in parse() does not show up there as well. A last test measures the
 * help text against a terminal's width. The expected texts are written out here rather than taken
 * from the code under test, so a change of wording has to be made in both places.
 */
#include "appinfo.h"
#include "commandline.h"
#include "pace.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kevrane::commandline::Dialect;
using kevrane::commandline::kQtDialect;
using kevrane::commandline::kWin32Dialect;
using kevrane::commandline::Request;

// The expected texts below are built from these two while the program starts, and constants of one
// file are initialised from top to bottom, so these have to stay above them.
const std::string kExecutable = kevrane::appinfo::kExecutable;
const std::string kTitle = kevrane::appinfo::kTitle;

// What the program does, as every usage says it, at the pace of the engine's pause.
const std::string kAbout = "Opens the window \"" + kTitle +
                           "\".\n"
                           "Its button starts a run that shows, " +
                           kevrane::pace::inWords(kevrane::pace::kGenerationsASecond) +
                           " generations a second, the count N\n"
                           "and the reduction percentage; closing the window ends the program.\n"
                           "\n";

// The usage as each front-end's users read it today, character for character.
const std::string kQtUsage = "Usage: " + kExecutable + " [--help | --version] [Qt options]\n" +
                             kAbout +
                             "  --help     show this text and exit\n"
                             "  --version  show the version and exit\n"
                             "\n"
                             "Qt's own options, such as -platform and -style, are accepted too.\n";
// "--help, /?" is 10 characters long, so the descriptions move one column to the right of those in
// the Qt usage, and "--version" is followed by three spaces instead of two. With no toolkit, both
// the "[... options]" part and the closing paragraph are absent.
const std::string kWin32Usage = "Usage: " + kExecutable + " [--help | --version]\n" + kAbout +
                                "  --help, /?  show this text and exit\n"
                                "  --version   show the version and exit\n";
const std::string kVersionLine = kTitle + " " + kevrane::appinfo::kVersion + "\n";

std::string refusal(const std::string &argument)
{
    return kExecutable + ": unknown argument '" + argument + "'; see '" + kExecutable +
           " --help'\n";
}

// How the arguments are read.
struct ParseRow
{
    // Also the source of the test's name, through rowName(), so it must differ from the other
    // names of its suite in more than punctuation.
    const char *name;
    const Dialect *dialect;
    std::vector<std::string> arguments;
    Request request;
    // Empty where nothing is refused, but also where the refused argument is itself empty; only
    // `request` tells the two apart.
    std::string unknown;
};

// GoogleTest prints a failing row with this operator; without it, it would fall back to dumping
// the bytes of the struct. It has to stay in the namespace of ParseRow to be found.
std::ostream &operator<<(std::ostream &out, const ParseRow &row)
{
    return out << row.name;
}

// GoogleTest accepts only letters, digits and underscores in a test's name, so every other
// character becomes an underscore: "the first request wins: help" ends as
// "the_first_request_wins__help".
template <typename Row> std::string rowName(const testing::TestParamInfo<Row> &row)
{
    std::string name = row.param.name;
    for (char &c : name) {
        // The cast matters: isalnum() is undefined for a negative value, which a plain char beyond
        // ASCII can have.
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            c = '_';
        }
    }
    return name;
}

class Parse : public testing::TestWithParam<ParseRow>
{};

// `unknown` is compared for every row, so a request that refuses nothing must also leave it empty.
TEST_P(Parse, FindsTheRequest)
{
    const ParseRow &row = GetParam();
    const auto parsed = kevrane::commandline::parse(row.arguments, *row.dialect);
    EXPECT_EQ(parsed.request, row.request);
    EXPECT_EQ(parsed.unknown, row.unknown);
}

const Dialect *const qt = &kQtDialect;
const Dialect *const win32 = &kWin32Dialect;
const std::string kBeyondAscii = "Gr\u00f6\u00dfe"; // in UTF-8

// The order of parse()'s steps decides the less obvious rows. "-reverse -session" lacks a value
// because "-reverse" is not in the list and takes none, which leaves "-session" last. In "-title
// -name" the second word is used up as the title, so nothing is missing and the first argument is
// refused. "-style=fusion" is looked up whole, as "style=fusion", matches no option and is refused
// like any other word. "-display" alone is a missing value for Qt but merely unknown for Win32,
// whose list of options is empty.
INSTANTIATE_TEST_SUITE_P(
    Rows, Parse,
    testing::Values(
        ParseRow{"nothing opens the window", qt, {}, Request::Window, {}},
        ParseRow{"nothing opens the window on Windows", win32, {}, Request::Window, {}},
        ParseRow{"version", qt, {"--version"}, Request::Version, {}},
        ParseRow{"help", qt, {"--help"}, Request::Help, {}},
        ParseRow{"help on Windows", win32, {"--help"}, Request::Help, {}},
        ParseRow{"help asked the Windows way", win32, {"/?"}, Request::Help, {}},
        ParseRow{"the Windows way elsewhere", qt, {"/?"}, Request::Unknown, "/?"},
        // Before the toolkit has taken its options out, they are still among the arguments.
        ParseRow{
            "after toolkit options", qt, {"-style", "fusion", "--version"}, Request::Version, {}},
        ParseRow{"after an unknown argument", qt, {"--bogus", "--version"}, Request::Version, {}},
        ParseRow{"the first request wins: help", win32, {"--help", "--version"}, Request::Help, {}},
        ParseRow{"the first request wins: version", qt, {"--version", "/?"}, Request::Version, {}},
        ParseRow{"unknown option", qt, {"--bogus"}, Request::Unknown, "--bogus"},
        ParseRow{"the first of several is refused", win32, {"one", "two"}, Request::Unknown, "one"},
        ParseRow{"an empty argument", win32, {""}, Request::Unknown, ""},
        ParseRow{"options are spelt exactly", qt, {"--Version"}, Request::Unknown, "--Version"},
        ParseRow{"an option given a value", qt, {"--version=1"}, Request::Unknown, "--version=1"},
        ParseRow{"a word beyond ASCII", win32, {kBeyondAscii}, Request::Unknown, kBeyondAscii},
        ParseRow{"a toolkit option without its value",
                 qt,
                 {"-display"},
                 Request::MissingValue,
                 "-display"},
        ParseRow{"spelt with two dashes",
                 qt,
                 {"-style", "fusion", "--stylesheet"},
                 Request::MissingValue,
                 "--stylesheet"},
        ParseRow{"after a toolkit option without a value",
                 qt,
                 {"-reverse", "-session"},
                 Request::MissingValue,
                 "-session"},
        // As Qt reads them, each takes the next argument, whatever it looks like; until it has
        // taken them out, they are refused as any other argument.
        ParseRow{"a toolkit option as the value of another",
                 qt,
                 {"-title", "-name"},
                 Request::Unknown,
                 "-title"},
        ParseRow{"the value given after an unknown word",
                 qt,
                 {"file.txt", "-name", "x"},
                 Request::Unknown,
                 "file.txt"},
        // Where the platform that takes it was not loaded, Qt leaves the option and its value.
        ParseRow{"left with its value", qt, {"-display", ":0"}, Request::Unknown, "-display"},
        ParseRow{"help before an option without its value",
                 qt,
                 {"--help", "-platform"},
                 Request::Help,
                 {}},
        ParseRow{
            "no toolkit options on Windows", win32, {"-display"}, Request::Unknown, "-display"},
        ParseRow{"an option of the toolkit's with its value attached",
                 qt,
                 {"-style=fusion"},
                 Request::Unknown,
                 "-style=fusion"}),
    rowName<ParseRow>);

// The values that the toolkit's options were given, which only it reads otherwise.
struct ValuesRow
{
    const char *name;
    const Dialect *dialect;
    std::vector<std::string> arguments;
    // Of the same type as Parsed::toolkitValues, transparent comparison included, so that the two
    // maps can be compared directly.
    std::map<std::string, std::string, std::less<>> values;
};

std::ostream &operator<<(std::ostream &out, const ValuesRow &row)
{
    return out << row.name;
}

class ToolkitValues : public testing::TestWithParam<ValuesRow>
{};

// Only the values are compared here; a row says nothing of the request, which is Unknown for
// several of them although their values are kept.
TEST_P(ToolkitValues, AreKeptByTheOptionsName)
{
    const ValuesRow &row = GetParam();
    EXPECT_EQ(kevrane::commandline::parse(row.arguments, *row.dialect).toolkitValues, row.values);
}

// The map comes back empty when parse() returns early: "--version" is found before any value is
// read, and a last "-style" without its value drops the platform collected before it. An empty
// value is still a value, so "-platform" followed by "" gives an entry rather than a missing
// value.
INSTANTIATE_TEST_SUITE_P(
    Rows, ToolkitValues,
    testing::Values(
        ValuesRow{"none", qt, {}, {}},
        ValuesRow{"a platform", qt, {"-platform", "xcb"}, {{"platform", "xcb"}}},
        ValuesRow{
            "spelt with two dashes", qt, {"--platform", "wayland"}, {{"platform", "wayland"}}},
        ValuesRow{"the last of two",
                  qt,
                  {"-platform", "xcb", "-platform", "offscreen"},
                  {{"platform", "offscreen"}}},
        ValuesRow{"an empty one", qt, {"-platform", ""}, {{"platform", ""}}},
        ValuesRow{"one of each beside other words",
                  qt,
                  {"-reverse", "-display", ":1", "file.txt", "-platform", "xcb"},
                  {{"display", ":1"}, {"platform", "xcb"}}},
        ValuesRow{"an option as the value of another",
                  qt,
                  {"-title", "-platform", "xcb"},
                  {{"title", "-platform"}}},
        ValuesRow{"none once one lacks its own", qt, {"-platform", "xcb", "-style"}, {}},
        ValuesRow{"none for a request", qt, {"-platform", "xcb", "--version"}, {}},
        ValuesRow{"none without a toolkit", win32, {"-platform", "xcb"}, {}}),
    rowName<ValuesRow>);

// What the program says to each request, where, and how it ends.
struct AnswerRow
{
    const char *name;
    const Dialect *dialect;
    kevrane::commandline::Parsed parsed;
    // An empty string would not do for the window, since the test tells no answer from an answer
    // without text.
    std::optional<std::string> text; // none for the window
    bool toError;
    int status;
    // Differs from `status` only where the answer goes to the standard output: 0 becomes 1 there,
    // while a refusal's 2 stays 2.
    int undeliveredStatus;
};

std::ostream &operator<<(std::ostream &out, const AnswerRow &row)
{
    return out << row.name;
}

// This fixture shares its name with kevrane::commandline::Answer, which is why that type is not
// among the using declarations above.
class Answer : public testing::TestWithParam<AnswerRow>
{};

TEST_P(Answer, SaysWhatAndWhere)
{
    const AnswerRow &row = GetParam();
    const auto answer = kevrane::commandline::answer(row.parsed, *row.dialect);
    // Fatal on purpose: past this line both sides hold a text or neither does, so *row.text is not
    // read from an empty optional.
    ASSERT_EQ(answer.has_value(), row.text.has_value());
    if (answer) {
        EXPECT_EQ(answer->text, *row.text);
        EXPECT_EQ(answer->toError, row.toError);
        EXPECT_EQ(answer->status, row.status);
        EXPECT_EQ(answer->undeliveredStatus(), row.undeliveredStatus);
    }
}

// The statuses are plain numbers, not the constants that answer() uses, so a changed kUsageError
// fails here. For the window, the fields after std::nullopt are not looked at.
INSTANTIATE_TEST_SUITE_P(
    Rows, Answer,
    testing::Values(
        AnswerRow{"the window", qt, {Request::Window, {}}, std::nullopt, false, 0, 0},
        AnswerRow{"help", qt, {Request::Help, {}}, kQtUsage, false, 0, 1},
        AnswerRow{"help on Windows", win32, {Request::Help, {}}, kWin32Usage, false, 0, 1},
        AnswerRow{"version", qt, {Request::Version, {}}, kVersionLine, false, 0, 1},
        AnswerRow{"version on Windows", win32, {Request::Version, {}}, kVersionLine, false, 0, 1},
        AnswerRow{"unknown", qt, {Request::Unknown, "--bogus"}, refusal("--bogus"), true, 2, 2},
        AnswerRow{"unknown on Windows", win32, {Request::Unknown, "/x"}, refusal("/x"), true, 2, 2},
        AnswerRow{"unknown and empty", qt, {Request::Unknown, ""}, refusal(""), true, 2, 2},
        AnswerRow{"a missing value",
                  qt,
                  {Request::MissingValue, "-display"},
                  kExecutable + ": the option '-display' needs a value; see '" + kExecutable +
                      " --help'\n",
                  true,
                  2,
                  2},
        AnswerRow{"beyond ASCII",
                  win32,
                  {Request::Unknown, kBeyondAscii},
                  refusal(kBeyondAscii),
                  true,
                  2,
                  2}),
    rowName<AnswerRow>);

// A terminal of 80 columns shows every line of the usage whole.
TEST(CommandLineUsage, FitsEightyColumns)
{
    for (const Dialect *dialect : {qt, win32}) {
        const auto help = kevrane::commandline::answer({Request::Help, {}}, *dialect);
        // Fatal, because help->text is read next.
        ASSERT_TRUE(help.has_value());
        std::istringstream lines(help->text);
        for (std::string line; std::getline(lines, line);) {
            // size() counts bytes, which equals columns only while the usage is ASCII; a title
            // with other letters would measure longer than it looks. std::getline has already
            // taken off the line's end.
            EXPECT_LE(line.size(), 80U) << line;
        }
    }
}

} // namespace
