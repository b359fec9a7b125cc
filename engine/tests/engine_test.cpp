#include "kevrane/engine.h"
#include "kevrane/series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kevrane::Engine;

// Thrown where a run goes past any point a test lets it reach, so that a fault which makes a run
// endless fails at once and says why, instead of hanging until CTest gives up.
class Runaway final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Everything the engine does to the outside world, in order.
struct Entry
{
    enum Kind { Count, Percentage, Pump, Reading } kind;
    std::string text; // the shown text, or the depth for a pump call
    double time;      // the clock when it happened; for a pump call, its deadline
    double now = 0.0; // for a pump call, the reading it was handed

    bool operator==(const Entry &) const = default;
};

void PrintTo(const Entry &entry, std::ostream *out)
{
    static const char *const kinds[] = {"count", "percentage", "pump at depth", "reading"};
    *out << kinds[entry.kind] << ' ' << entry.text << " @ " << std::to_string(entry.time);
    if (entry.kind == Entry::Pump) {
        *out << " handed " << std::to_string(entry.now);
    }
}

// A clock that moves only when told to, or by a fixed step on every reading; with a `log`, each
// reading goes there too.
class FakeClock final : public kevrane::Clock
{
public:
    double now() override
    {
        if (++readings > kReadingLimit) {
            throw Runaway("the clock was read " + std::to_string(readings) +
                          " times: a pause that never ends");
        }
        const double reading = time;
        time += stepPerReading;
        if (log != nullptr) {
            log->push_back({Entry::Reading, {}, reading});
        }
        return reading;
    }

    // Far more than any test here needs (five thousand clicks read it 10,002 times).
    static constexpr int kReadingLimit = 100'000;

    double time = 1000.0;
    double stepPerReading = 0.0;
    int readings = 0;
    std::vector<Entry> *log = nullptr;
};

// Records what it shows, and takes `secondsPerShow` on the clock to show it; with a `limit`, a
// run that shows more generations than that is a runaway.
class RecordingDisplay final : public kevrane::Display
{
public:
    RecordingDisplay(Entry::Kind kind, std::vector<Entry> &log, FakeClock &clock,
                     const int *limit = nullptr)
        : kind_(kind), log_(log), clock_(clock), limit_(limit)
    {}
    void show(std::string_view text) override
    {
        if (limit_ != nullptr && ++shown_ > *limit_) {
            throw Runaway("more than " + std::to_string(*limit_) + " generations shown, the last " +
                          std::string(text) + ": a run went on that should have ended");
        }
        log_.push_back({kind_, std::string(text), clock_.time});
        clock_.time += secondsPerShow;
    }

    double secondsPerShow = 0.0;

private:
    Entry::Kind kind_;
    std::vector<Entry> &log_;
    FakeClock &clock_;
    const int *limit_;
    int shown_ = 0;
};

// A pump that plays a script: each call runs the next step with the call's deadline. Past the
// script's end it ends the program, so that no test can run for ever; a run that pumps after
// the end is a runaway.
class ScriptedPump final : public kevrane::EventPump
{
public:
    using Step = std::function<void(double deadline)>;

    explicit ScriptedPump(std::vector<Entry> &log) : log_(log) {}

    void processEvents(double now, double deadline) override
    {
        if (engine->ended()) {
            throw Runaway("a run pumped events after the end (call " + std::to_string(calls + 1) +
                          "), so the end did not stop it");
        }
        ++calls;
        log_.push_back({Entry::Pump, std::to_string(engine->depth()), deadline, now});
        maxDepth = std::max(maxDepth, engine->depth());
        if (next_ < script.size()) {
            script[next_++](deadline);
        } else {
            onExhausted();
        }
    }

    const Engine *engine = nullptr; // whose depth each call records
    std::vector<Step> script;
    std::function<void()> onExhausted;
    int calls = 0;
    int maxDepth = 0;

private:
    std::vector<Entry> &log_;
    std::size_t next_ = 0;
};

class EngineTest : public testing::Test
{
protected:
    EngineTest()
    {
        pump.engine = &engine;
        pump.onExhausted = [this] {
            engine.end();
        };
    }

    // A step that lets the pause run out: the clock jumps to the deadline.
    ScriptedPump::Step waitOut()
    {
        return [this](double deadline) {
            clock.time = deadline;
        };
    }

    std::vector<std::string> shown(Entry::Kind kind) const
    {
        std::vector<std::string> texts;
        for (const Entry &entry : log) {
            if (entry.kind == kind) {
                texts.push_back(entry.text);
            }
        }
        return texts;
    }

    // Most tests here show a handful of generations; one that shows more sets its own limit.
    int generationLimit = 100;
    std::vector<Entry> log;
    FakeClock clock;
    ScriptedPump pump{log};
    RecordingDisplay countDisplay{Entry::Count, log, clock, &generationLimit};
    RecordingDisplay percentageDisplay{Entry::Percentage, log, clock};
    Engine engine{clock, pump, countDisplay, percentageDisplay, "."};
};

TEST_F(EngineTest, ShowsEachGenerationThenPausesUntilItsDeadline)
{
    pump.script = {waitOut(), waitOut(), waitOut()};
    engine.run();

    // Each deadline is the reading taken after the displays, plus the pause.
    const double t0 = 1000.0;
    const double t1 = t0 + Engine::kPauseSeconds;
    const double t2 = t1 + Engine::kPauseSeconds;
    const double t3 = t2 + Engine::kPauseSeconds;
    const double t4 = t3 + Engine::kPauseSeconds;
    const std::vector<Entry> expected = {
        {Entry::Count, "1", t0},
        {Entry::Percentage, ".000000000", t0},
        {Entry::Pump, "1", t1, t0},
        {Entry::Count, "2", t1},
        {Entry::Percentage, "12.500000000", t1},
        {Entry::Pump, "1", t2, t1},
        {Entry::Count, "3", t2},
        {Entry::Percentage, "25.000000000", t2},
        {Entry::Pump, "1", t3, t2},
        {Entry::Count, "4", t3},
        {Entry::Percentage, "34.375000000", t3},
        {Entry::Pump, "1", t4, t3}, // ends the program: nothing follows
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(engine.depth(), 0);
}

TEST_F(EngineTest, ThePauseCountsFromAfterTheDisplaysWereUpdated)
{
    // Displays that take time, in steps that double precision holds exactly.
    constexpr double kCountTakes = 1.0 / 256;
    constexpr double kPercentageTakes = 1.0 / 128;
    countDisplay.secondsPerShow = kCountTakes;
    percentageDisplay.secondsPerShow = kPercentageTakes;
    pump.script = {waitOut()};
    engine.run();

    const double t0 = 1000.0;
    const double r1 = t0 + kCountTakes + kPercentageTakes; // the reading after the displays
    const double d1 = r1 + Engine::kPauseSeconds;
    const double r2 = d1 + kCountTakes + kPercentageTakes;
    const double d2 = r2 + Engine::kPauseSeconds;
    const std::vector<Entry> expected = {
        {Entry::Count, "1", t0},
        {Entry::Percentage, ".000000000", t0 + kCountTakes},
        {Entry::Pump, "1", d1, r1},
        {Entry::Count, "2", d1},
        {Entry::Percentage, "12.500000000", d1 + kCountTakes},
        {Entry::Pump, "1", d2, r2},
    };
    EXPECT_EQ(log, expected);
}

TEST_F(EngineTest, EachPumpCallIsHandedTheReadingThatFoundThePauseShort)
{
    // The clock moves a little at every reading, and a handler moves it more: the pump is handed
    // the reading taken right before it, never an older one, and nothing reads the clock between.
    constexpr double kStep = 1.0 / 128;
    constexpr double kHandlerTakes = 1.0 / 64;
    clock.stepPerReading = kStep;
    clock.log = &log;
    const auto returnsAtOnce = [](double) {
    };
    const auto aHandlerThatTakesTime = [this](double) {
        clock.time += kHandlerTakes;
    };
    pump.script = {returnsAtOnce, aHandlerThatTakesTime, waitOut()};
    engine.run();

    const double t0 = 1000.0;
    const double d1 = t0 + Engine::kPauseSeconds;
    const double afterTheHandler = t0 + 3 * kStep + kHandlerTakes;
    const double t1 = d1 + kStep; // the reading that ended the pause moved the clock on
    const double d2 = t1 + Engine::kPauseSeconds;
    const std::vector<Entry> expected = {
        {Entry::Count, "1", t0},
        {Entry::Percentage, ".000000000", t0},
        {Entry::Reading, {}, t0}, // the deadline's
        {Entry::Reading, {}, t0 + kStep},
        {Entry::Pump, "1", d1, t0 + kStep},
        {Entry::Reading, {}, t0 + 2 * kStep},
        {Entry::Pump, "1", d1, t0 + 2 * kStep},
        {Entry::Reading, {}, afterTheHandler},
        {Entry::Pump, "1", d1, afterTheHandler},
        {Entry::Reading, {}, d1}, // the deadline has come
        {Entry::Count, "2", t1},
        {Entry::Percentage, "12.500000000", t1},
        {Entry::Reading, {}, t1},
        {Entry::Reading, {}, t1 + kStep},
        {Entry::Pump, "1", d2, t1 + kStep}, // ends the program
    };
    EXPECT_EQ(log, expected);
}

TEST_F(EngineTest, KeepsPumpingUntilTheClockReachesTheDeadline)
{
    // Events that arrive before the deadline return early from the pump; the pause polls again.
    const auto early = [this](double deadline) {
        clock.time = deadline - 0.01;
    };
    pump.script = {early, early, waitOut()};
    engine.run();

    EXPECT_EQ(shown(Entry::Count), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(pump.calls, 4);
}

TEST_F(EngineTest, APauseAlreadyOverAtItsSecondReadingPumpsNothing)
{
    clock.stepPerReading = Engine::kPauseSeconds;
    engine.run(Engine::kLastGeneration - 2);

    EXPECT_EQ(shown(Entry::Count),
              (std::vector<std::string>{"1999999998", "1999999999", "2000000000"}));
    EXPECT_EQ(pump.calls, 0);
    EXPECT_EQ(clock.readings, 6) << "two readings a pause";
    EXPECT_FALSE(engine.ended());
}

TEST_F(EngineTest, ReturnsAfterThePauseOfTheLastGeneration)
{
    pump.script = {waitOut(), waitOut(), waitOut()};
    engine.run(Engine::kLastGeneration - 1);

    ASSERT_EQ(log.size(), 6U);
    EXPECT_EQ(log[3].text, "2000000000");
    EXPECT_EQ(log[5].kind, Entry::Pump) << "the last generation still pauses";
    EXPECT_EQ(pump.calls, 2);
    EXPECT_FALSE(engine.ended()) << "the run returned by itself";
    EXPECT_EQ(engine.depth(), 0);
}

TEST_F(EngineTest, AClickDuringAPauseRunsANestedRunAndTheOuterRunResumesAfterIt)
{
    std::vector<ScriptedPump::Step> &script = pump.script;
    script = {waitOut(), waitOut()}; // outer generations 1 to 3
    script.push_back([this](double) {
        // The nested run ends by itself, so that the outer run can be seen to go on.
        engine.run(Engine::kLastGeneration - 1);
    });
    script.push_back(waitOut()); // inner pause, generation 1999999999
    script.push_back(waitOut()); // inner pause, generation 2000000000
    // The outer pause of generation 3 is over by now: generation 4 follows without pumping.
    engine.run();

    EXPECT_EQ(shown(Entry::Count),
              (std::vector<std::string>{"1", "2", "3", "1999999999", "2000000000", "4"}));
    EXPECT_EQ(shown(Entry::Percentage).back(), "34.375000000")
        << "the outer run goes on with its own total";
    EXPECT_EQ(pump.maxDepth, 2);
}

TEST_F(EngineTest, ANestedRunStartsFromGenerationOneAndOwnsTheDisplays)
{
    pump.script = {waitOut(), [this](double) { engine.run(); }, waitOut(), waitOut()};
    engine.run();

    EXPECT_EQ(shown(Entry::Count), (std::vector<std::string>{"1", "2", "1", "2", "3"}));
    EXPECT_EQ(shown(Entry::Percentage),
              (std::vector<std::string>{".000000000", "12.500000000", ".000000000", "12.500000000",
                                        "25.000000000"}));
    EXPECT_EQ(shown(Entry::Pump), (std::vector<std::string>{"1", "1", "2", "2", "2"}))
        << "while the inner run lasts, only it pumps";
}

TEST_F(EngineTest, TheEndInsideANestedPauseStopsEveryRun)
{
    const auto click = [this](double) {
        engine.run();
    };
    // A run that pumps again after this is a runaway (ScriptedPump).
    const auto end = [this](double) {
        engine.end();
    };
    pump.script = {click, waitOut(), click, click, end};
    engine.run();

    EXPECT_TRUE(engine.ended());
    EXPECT_EQ(engine.depth(), 0);
    EXPECT_EQ(pump.maxDepth, 4);
    EXPECT_EQ(log.back(), (Entry{Entry::Pump, "4", log.back().time, log.back().now}))
        << "nothing is shown after the end";

    const auto entries = log.size();
    engine.run();
    EXPECT_EQ(log.size(), entries) << "a run after the end does nothing";
}

// The window lowers the nesting bound to fit its stack; the engine keeps it within 1 .. 256.
struct BoundRow
{
    const char *name;
    int asked;
    int kept;
};

class NestingBound : public EngineTest, public testing::WithParamInterface<BoundRow>
{
protected:
    NestingBound() { pump.engine = &bounded; }

    Engine bounded{clock, pump, countDisplay, percentageDisplay, ".", GetParam().asked};
};

TEST_P(NestingBound, ThousandsOfClicksNeverNestPastIt)
{
    constexpr int kClicks = 5000;
    generationLimit = 1 + kClicks + 100; // each click shows generation 1
    int clicks = 0;
    std::size_t afterLastClick = 0;
    bool everyClickRestarts = true;
    pump.onExhausted = [&] {
        if (clicks > 0 &&
            (log.size() <= afterLastClick + 1 || log[afterLastClick + 1].text != "1")) {
            everyClickRestarts = false;
        }
        if (clicks == kClicks) {
            bounded.end();
            return;
        }
        ++clicks;
        afterLastClick = log.size() - 1; // this pump call's entry
        bounded.run();
    };
    bounded.run();

    EXPECT_TRUE(everyClickRestarts) << "each click shows generation 1 next";
    EXPECT_EQ(bounded.maxDepth(), GetParam().kept);
    EXPECT_EQ(pump.maxDepth, GetParam().kept);
    EXPECT_EQ(bounded.depth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engine, NestingBound,
                         testing::Values(BoundRow{"Default", Engine::kMaxDepth, Engine::kMaxDepth},
                                         BoundRow{"Lowered", 3, 3}, BoundRow{"NoNesting", 1, 1},
                                         BoundRow{"BelowOne", 0, 1},
                                         BoundRow{"AboveTheMost", 1000, Engine::kMaxDepth}),
                         [](const testing::TestParamInfo<BoundRow> &row) {
                             return std::string(row.param.name);
                         });

// A click at the bound restarts the innermost run from nothing: its count and its total.
struct RestartRow
{
    const char *name;
    int bound;
    const char *script; // each pump call in turn: 'w' waits the pause out, 'c' clicks
    std::vector<int> counts;
};

void PrintTo(const RestartRow &row, std::ostream *out)
{
    *out << row.name;
}

class RestartAtTheBound : public EngineTest, public testing::WithParamInterface<RestartRow>
{
protected:
    RestartAtTheBound() { pump.engine = &bounded; }

    Engine bounded{clock, pump, countDisplay, percentageDisplay, ".", GetParam().bound};
};

TEST_P(RestartAtTheBound, StartsAgainFromGenerationOneAndNothing)
{
    for (const char *step = GetParam().script; *step != '\0'; ++step) {
        if (*step == 'c') {
            pump.script.push_back([this](double) { bounded.run(); });
        } else {
            pump.script.push_back(waitOut());
        }
    }
    pump.onExhausted = [this] {
        bounded.end();
    };
    bounded.run();

    static const std::map<int, std::string> percentageAt{
        {1, ".000000000"}, {2, "12.500000000"}, {3, "25.000000000"}, {4, "34.375000000"}};
    std::vector<std::string> counts;
    std::vector<std::string> percentages;
    for (const int count : GetParam().counts) {
        counts.push_back(std::to_string(count));
        percentages.push_back(percentageAt.at(count));
    }
    EXPECT_EQ(shown(Entry::Count), counts);
    EXPECT_EQ(shown(Entry::Percentage), percentages);
    EXPECT_EQ(pump.maxDepth, GetParam().bound);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, RestartAtTheBound,
    testing::Values(RestartRow{"NoNesting", 1, "wwcww", {1, 2, 3, 1, 2, 3}},
                    RestartRow{"TwoDeep", 2, "wcwwcw", {1, 2, 1, 2, 3, 1, 2}},
                    RestartRow{"ThreeDeepTwice", 3, "ccwwwcwcw", {1, 1, 1, 2, 3, 4, 1, 2, 1, 2}}),
    [](const testing::TestParamInfo<RestartRow> &row) { return std::string(row.param.name); });

TEST_F(EngineTest, AFaultLeavesTheDepthRight)
{
    EXPECT_THROW(engine.run(0), kevrane::ArithmeticError);
    EXPECT_EQ(engine.depth(), 0);
    EXPECT_TRUE(log.empty());
}

} // namespace
