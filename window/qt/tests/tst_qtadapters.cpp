#include "qtadapters.h"

#include <QAbstractEventDispatcher>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

using PumpFactory = std::function<std::unique_ptr<QtEventPump>(kevrane::Clock &)>;
Q_DECLARE_METATYPE(PumpFactory)

namespace {

// The system's clock, counting how often it is read.
class CountingClock final : public kevrane::Clock
{
public:
    double now() override
    {
        ++readings;
        return clock_.now();
    }

    int readings = 0;

private:
    kevrane::SteadyClock clock_;
};

} // namespace

// Each pump as the engine's pause uses it: call until the clock reaches the deadline, handing
// each call the reading that found the pause short of it.
class TestQtAdapters : public QObject
{
    Q_OBJECT

private:
    // Returns how many calls the pause took.
    int pause(kevrane::EventPump &pump, double seconds)
    {
        const double deadline = clock_.now() + seconds;
        int calls = 0;
        for (double now = clock_.now(); now < deadline; now = clock_.now()) {
            pump.processEvents(now, deadline);
            ++calls;
        }
        return calls;
    }

    kevrane::SteadyClock clock_;

private Q_SLOTS:
    void initTestCase_data(); // every case runs with each pump
    void aPauseWithNoEventsSleepsUntilItsDeadline();
    void aNestedPauseLeavesTheOuterPauseItsDeadline();
    void aPauseNestedJustBeforeTheWaitLeavesTheOuterPauseItsWakeUp();
    void eventsQueuedBeforeAPauseStartedFromAPostedEventAreDelivered();
    void labelDisplayShowsUtf8();
};

void TestQtAdapters::initTestCase_data()
{
    QTest::addColumn<PumpFactory>("makePump");
    // How often the pump reads the clock in a pause with nothing to dispatch: it waits from the
    // reading it is handed, and the Qt timer's pump reads once more for the last fraction of a
    // millisecond, which it sleeps.
    QTest::addColumn<int>("readingsOfItsOwn");
    QTest::newRow("timerfd") << PumpFactory([](kevrane::Clock &clock) {
        return std::make_unique<TimerfdEventPump>(clock);
    }) << 0;
    QTest::newRow("timer") << PumpFactory([](kevrane::Clock &clock) {
        return std::make_unique<TimerEventPump>(clock);
    }) << 1;
}

void TestQtAdapters::aPauseWithNoEventsSleepsUntilItsDeadline()
{
    QFETCH_GLOBAL(PumpFactory, makePump);
    QFETCH_GLOBAL(int, readingsOfItsOwn);
    CountingClock pumpsClock;
    const auto pump = makePump(pumpsClock);
    QCoreApplication::processEvents(); // nothing left over from start-up
    // Without a wake-up at the deadline this would never return; spinning would take many calls
    // (the Qt timer may wake once a millisecond early, then once more).
    const int calls = pause(*pump, kevrane::Engine::kPauseSeconds);
    QVERIFY2(calls <= 4, qPrintable(QString::number(calls)));
    QVERIFY2(pumpsClock.readings <= readingsOfItsOwn,
             qPrintable(QString::number(pumpsClock.readings)));
}

void TestQtAdapters::aNestedPauseLeavesTheOuterPauseItsDeadline()
{
    QFETCH_GLOBAL(PumpFactory, makePump);
    const auto pump = makePump(clock_);
    int innerCalls = 0;
    QTimer::singleShot(10, this, [&] { innerCalls = pause(*pump, 0.02); });
    const double before = clock_.now();
    const int outerCalls = pause(*pump, 0.1);

    QVERIFY(innerCalls >= 1);
    QVERIFY2(outerCalls <= 8, qPrintable(QString::number(outerCalls)));
    QVERIFY(clock_.now() - before >= 0.1);
}

void TestQtAdapters::aPauseNestedJustBeforeTheWaitLeavesTheOuterPauseItsWakeUp()
{
    // A nested pause that comes and goes inside the event loop's own delivery, before it sleeps,
    // uses the one wake-up; the outer pause must get its own back or sleep on.
    QFETCH_GLOBAL(PumpFactory, makePump);
    const auto pump = makePump(clock_);
    bool nested = false;
    const auto connection = connect(QAbstractEventDispatcher::instance(),
                                    &QAbstractEventDispatcher::aboutToBlock, this, [&] {
                                        if (!std::exchange(nested, true)) {
                                            pause(*pump, 0.01);
                                        }
                                    });
    QTimer watchdog; // wakes a wait that nothing else would end
    watchdog.start(5000);
    const double before = clock_.now();
    pause(*pump, 0.1);
    disconnect(connection);

    QVERIFY(nested);
    QVERIFY2(clock_.now() - before < 2.5, "the outer pause slept on until the watchdog woke it");
}

void TestQtAdapters::eventsQueuedBeforeAPauseStartedFromAPostedEventAreDelivered()
{
    // As when a click and a close are queued in one pause: the first starts a run, whose pauses
    // must still deliver the second.
    QFETCH_GLOBAL(PumpFactory, makePump);
    const auto pump = makePump(clock_);
    bool delivered = false;
    bool paused = false;
    bool deliveredDuringThePause = false;
    QMetaObject::invokeMethod(
        this,
        [&] {
            const double deadline = clock_.now() + 2.0;
            for (double now = clock_.now(); !delivered && now < deadline; now = clock_.now()) {
                pump->processEvents(now, deadline);
            }
            deliveredDuringThePause = delivered;
            paused = true;
        },
        Qt::QueuedConnection);
    const auto deliver = [&] {
        delivered = true;
    };
    QMetaObject::invokeMethod(this, deliver, Qt::QueuedConnection);
    // qWaitFor, not QTRY_*: since Qt 6.7 those macros narrow the timeout to int in the test's
    // own code, where -Wconversion rejects it.
    QVERIFY(QTest::qWaitFor([&] { return paused; }, 10000));
    QVERIFY2(deliveredDuringThePause, "the second queued call waited for the first to return");
}

void TestQtAdapters::labelDisplayShowsUtf8()
{
    QLabel label;
    LabelDisplay display(&label);
    display.show("12\xd9\xab"
                 "5");
    QCOMPARE(label.text(), QStringLiteral("12\u066B5"));
}

QTEST_MAIN(TestQtAdapters)
#include "tst_qtadapters.moc"
