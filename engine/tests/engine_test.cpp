#include "kevrane/engine.h"
#include "kevrane/series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using kevrane::Engine;

// A clock that moves only when told to, or by a fixed step on every reading.
class FakeClock final : public kevrane::Clock
{
public:
    double now() override
    {
        ++readings;
        const double reading = time;
        time += stepPerReading;
        return reading;
    }

    double time = 1000.0;
    double stepPerReading = 0.0;
    int readings = 0;
};

// Everything the engine does to the outside world, in order.
struct Entry
{
    enum Kind { Count, Percentage, Pump } kind;
    std::string text; // the shown text, or the depth for a pump call
    double time;      // the clock when it happened; for a pump call, its deadline

    bool operator==(const Entry &) const = default;
};

void PrintTo(const Entry &entry, std::ostream *out)
{
    static const char *const kinds[] = {"count", "percentage", "pump at depth"};
    *out << kinds[entry.kind] << ' ' << entry.text << " @ " << std::to_string(entry.time);
}

class RecordingDisplay final : public kevrane::Display
{
public:
    RecordingDisplay(Entry::Kind kind, std::vector<Entry> &log, const FakeClock &clock)
        : kind_(kind), log_(log), clock_(clock)
    {}
    void show(std::string_view text) override
    {
        log_.push_back({kind_, std::string(text), clock_.time});
    }

private:
    Entry::Kind kind_;
    std::vector<Entry> &log_;
    const FakeClock &clock_;
};

// A pump that plays a script: each call runs the next step with the call's deadline. Past the
// script's end it ends the program, so that no test can run for ever.
class ScriptedPump final : public kevrane::EventPump
{
public:
    using Step = std::function<void(double deadline)>;

    explicit ScriptedPump(std::vector<Entry> &log) : log_(log) {}

    void processEvents(double deadline) override
    {
        ++calls;
        log_.push_back({Entry::Pump, std::to_string(engine->depth()), deadline});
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

    std::vector<Entry> log;
    FakeClock clock;
    ScriptedPump pump{log};
    RecordingDisplay countDisplay{Entry::Count, log, clock};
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
        {Entry::Pump, "1", t1},
        {Entry::Count, "2", t1},
        {Entry::Percentage, "12.500000000", t1},
        {Entry::Pump, "1", t2},
        {Entry::Count, "3", t2},
        {Entry::Percentage, "25.000000000", t2},
        {Entry::Pump, "1", t3},
        {Entry::Count, "4", t3},
        {Entry::Percentage, "34.375000000", t3},
        {Entry::Pump, "1", t4}, // ends the program: nothing follows
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(engine.depth(), 0);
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
    pump.script = {click, waitOut(), click, click, [this](double) {
                       engine.end();
                   }};
    pump.onExhausted = [] {
        FAIL() << "a run pumped after the end";
    };
    engine.run();

    EXPECT_TRUE(engine.ended());
    EXPECT_EQ(engine.depth(), 0);
    EXPECT_EQ(pump.maxDepth, 4);
    EXPECT_EQ(log.back(), (Entry{Entry::Pump, "4", log.back().time}))
        << "nothing is shown after the end";

    const auto entries = log.size();
    engine.run();
    EXPECT_EQ(log.size(), entries) << "a run after the end does nothing";
}

TEST_F(EngineTest, ThousandsOfClicksNeverNestPastTheBound)
{
    constexpr int kClicks = 5000;
    int clicks = 0;
    std::size_t afterLastClick = 0;
    bool everyClickRestarts = true;
    pump.onExhausted = [&] {
        if (clicks > 0 &&
            (log.size() <= afterLastClick + 1 || log[afterLastClick + 1].text != "1")) {
            everyClickRestarts = false;
        }
        if (clicks == kClicks) {
            engine.end();
            return;
        }
        ++clicks;
        afterLastClick = log.size() - 1; // this pump call's entry
        engine.run();
    };
    engine.run();

    EXPECT_TRUE(everyClickRestarts) << "each click shows generation 1 next";
    EXPECT_EQ(pump.maxDepth, Engine::kMaxDepth);
    EXPECT_EQ(engine.depth(), 0);
}

TEST_F(EngineTest, AFaultLeavesTheDepthRight)
{
    EXPECT_THROW(engine.run(0), kevrane::ArithmeticError);
    EXPECT_EQ(engine.depth(), 0);
    EXPECT_TRUE(log.empty());
}

} // namespace
