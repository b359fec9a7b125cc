#include "kevrane/engine.h"
#include "pace.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

// What the documents, the package and the comments say of the pace, held to the engine's pause:
// when the pause changes, every text that still states the old pace fails here, by name, with
// its words.

namespace {

namespace fs = std::filesystem;
using kevrane::Engine;
using kevrane::pace::inWords;
using kevrane::pace::kGenerationsASecond;

// A statement of the pace, and whether it is the engine's.
struct Statement
{
    std::string words;
    bool right;
};

bool isNumberWord(const std::string &word)
{
    for (int count = 1; count <= 99; ++count) {
        if (inWords(count) == word) {
            return true;
        }
    }
    return false;
}

std::string lowered(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

double number(const std::string &digits)
{
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        throw std::invalid_argument("not a number: " + digits);
    }
    return value;
}

// Each statement of the pace in `text`: so many generations (or times) a second, in words or in
// digits; a pause or a generation of so many seconds or milliseconds, or something done every so
// many. Line breaks count as spaces. A word before "a second" that is not a number ("within a
// second") states nothing.
std::vector<Statement> statementsIn(const std::string &text)
{
    static const std::regex rate(
        R"(\b([a-z]+(?:-[a-z]+)?|[0-9]+)\s+(?:generations\s+|times\s+)?(?:a|per)\s+second\b)",
        std::regex::icase);
    static const std::regex lengthFirst(
        R"(\b([0-9]+(?:\.[0-9]+)?)\s*(s|ms)\s+(?:pause|generation))", std::regex::icase);
    static const std::regex lengthLast(
        R"(\b(?:pauses?|every)\s+(?:of\s+)?([0-9]+(?:\.[0-9]+)?)\s*(s|ms)\b)", std::regex::icase);

    std::vector<Statement> found;
    for (std::sregex_iterator match(text.begin(), text.end(), rate), end; match != end; ++match) {
        const std::string count = lowered((*match)[1]);
        if (count.front() >= '0' && count.front() <= '9') {
            found.push_back({match->str(), std::stoi(count) == kGenerationsASecond});
        } else if (isNumberWord(count)) {
            found.push_back({match->str(), count == inWords(kGenerationsASecond)});
        }
    }
    for (const std::regex *length : {&lengthFirst, &lengthLast}) {
        for (std::sregex_iterator match(text.begin(), text.end(), *length), end; match != end;
             ++match) {
            const double seconds =
                number((*match)[1]) * (lowered((*match)[2]) == "ms" ? 1e-3 : 1.0);
            found.push_back({match->str(), std::abs(seconds - Engine::kPauseSeconds) < 1e-9});
        }
    }
    return found;
}

std::string shortest(double value)
{
    char digits[32];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    return {digits, end};
}

struct Sentence
{
    std::string text;
    std::vector<bool> verdicts; // of the statements found, in the order above
};

TEST(PaceProseTest, FindsEachStatementOfThePaceAndJudgesIt)
{
    const std::string rate = inWords(kGenerationsASecond);
    const std::string otherRate = inWords(kGenerationsASecond + 1);
    const std::string seconds = shortest(Engine::kPauseSeconds);
    const std::string milliseconds = shortest(std::round(Engine::kPauseSeconds * 1e3));
    const std::string otherSeconds = shortest(2 * Engine::kPauseSeconds);
    const std::vector<Sentence> sentences = {
        {"counts generations, " + rate + " a second, and shows", {true}},
        {"counts generations, " + otherRate + " a second, and shows", {false}},
        {"It counts " + rate + "\ngenerations a\nsecond.", {true}},
        {"Labels that repaint " + rate + " times a second", {true}},
        {"at " + std::to_string(kGenerationsASecond) + " per second", {true}},
        {"at " + std::to_string(kGenerationsASecond * 2) + " generations per second", {false}},
        {"ends within a second, or for a second time", {}},
        {"the end of its " + seconds + " s pause", {true}},
        {"the end of its " + otherSeconds + " s pause", {false}},
        {"each " + milliseconds + " ms generation", {true}},
        {"a pause of " + milliseconds + " ms", {true}},
        {"it pauses " + otherSeconds + " s", {false}},
        {"redraws every " + milliseconds + "ms", {true}},
        {"about 10 ms after exec, a 15.6 ms tick; waits 100 ms after a click", {}},
    };
    for (const Sentence &sentence : sentences) {
        SCOPED_TRACE(sentence.text);
        std::vector<bool> verdicts;
        for (const Statement &statement : statementsIn(sentence.text)) {
            verdicts.push_back(statement.right);
        }
        EXPECT_EQ(verdicts, sentence.verdicts);
    }
}

const fs::path kSource = KEVRANE_SOURCE_DIR;

std::string textOf(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Document
{
    fs::path path; // in the sources
    bool statesThePace;
};

// The man page, the catalogue's text, the package's description and the README state the pace;
// any other page, script, build file or comment may, outside the engine, which owns the pace,
// and the benchmark, which takes it from the engine.
std::vector<Document> documents()
{
    const std::set<fs::path> stating = {"packaging/kevrane-calculator.1.in",
                                        "packaging/app.metainfo.xml.in", "packaging/CMakeLists.txt",
                                        "README.md"};
    const std::set<std::string> textExtensions = {".md", ".txt", ".in", ".cmake", ".cpp", ".h",
                                                  ".py", ".sh",  ".js", ".html",  ".css", ".nsi"};
    std::vector<Document> all;
    for (const fs::path &path : stating) {
        all.push_back({path, true});
    }
    for (const char *folder : {".ci", "cmake", "docs", "packaging", "scripts", "tools", "window"}) {
        for (const fs::directory_entry &entry :
             fs::recursive_directory_iterator(kSource / folder)) {
            const fs::path path = entry.path().lexically_relative(kSource);
            const bool text = textExtensions.contains(path.extension().string()) ||
                              (entry.is_regular_file() && !path.has_extension()); // a script
            if (text && !stating.contains(path)) {
                all.push_back({path, false});
            }
        }
    }
    return all;
}

TEST(PaceProseTest, EveryStatementOfThePaceIsTheEngines)
{
    for (const Document &document : documents()) {
        SCOPED_TRACE(document.path.string());
        const std::vector<Statement> statements = statementsIn(textOf(kSource / document.path));
        if (document.statesThePace) {
            EXPECT_FALSE(statements.empty()) << "states no pace that this test can read";
        }
        for (const Statement &statement : statements) {
            EXPECT_TRUE(statement.right)
                << '"' << statement.words << "\" is not the pace of a "
                << shortest(Engine::kPauseSeconds) << " s pause (" << inWords(kGenerationsASecond)
                << " generations a second)";
        }
    }
}

} // namespace
