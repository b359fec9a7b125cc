#include "qtadapters.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

// The pump as the engine's pause uses it: call until the clock reaches the deadline.
class TestQtAdapters : public QObject
{
    Q_OBJECT

private:
    // Returns how many calls the pause took.
    int pause(QtEventPump &pump, double seconds)
    {
        const double deadline = clock_.now() + seconds;
        int calls = 0;
        while (clock_.now() < deadline) {
            pump.processEvents(deadline);
            ++calls;
        }
        return calls;
    }

    kevrane::SteadyClock clock_;

private Q_SLOTS:
    void aPauseWithNoEventsSleepsUntilItsDeadline();
    void aNestedPauseLeavesTheOuterPauseItsDeadline();
    void labelDisplayShowsUtf8();
};

void TestQtAdapters::aPauseWithNoEventsSleepsUntilItsDeadline()
{
    QtEventPump pump(clock_);
    QCoreApplication::processEvents(); // nothing left over from start-up
    // Without a wake-up at the deadline this would never return; spinning would take many calls.
    QVERIFY2(pause(pump, 0.05) <= 3, "the pump did not sleep");
}

void TestQtAdapters::aNestedPauseLeavesTheOuterPauseItsDeadline()
{
    QtEventPump pump(clock_);
    int innerCalls = 0;
    QTimer::singleShot(10, this, [&] { innerCalls = pause(pump, 0.02); });
    const double before = clock_.now();
    const int outerCalls = pause(pump, 0.1);

    QVERIFY(innerCalls >= 1);
    QVERIFY2(outerCalls <= 6, qPrintable(QString::number(outerCalls)));
    QVERIFY(clock_.now() - before >= 0.1);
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
