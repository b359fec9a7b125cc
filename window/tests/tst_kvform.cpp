/*
 * Drives a real KVform with clicks, keys and close requests and checks the texts it shows, their
 * geometry and how its runs end. RecordedForm uses the RunPortsHook to wrap both displays in
 * Recorders, which log each text; after each count a test's reaction may queue the next click or
 * close. The queued action runs when the current run's pause processes events. A click that starts
 * a run returns once that run has ended, so the checks after it see the complete record.
 */
#include "kvform.h"
#include "runports.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// Forwards to the window's own display and records every text, so a test sees each generation
// however busy the machine is. `onShow` runs after each text, with the count so far.
class Recorder final : public kevrane::Display
{
public:
    // Takes over the inner display but only refers to the list, which must outlive the recorder.
    // An empty onShow is allowed and means that nothing reacts.
    Recorder(std::unique_ptr<kevrane::Display> inner, QStringList &texts,
             std::function<void(const QStringList &)> onShow)
        : inner_(std::move(inner)), texts_(texts), onShow_(std::move(onShow))
    {}
    void show(std::string_view text) override
    {
        // The inner display goes first, so a reaction already finds the new text in the window as
        // well as in the list.
        inner_->show(text);
        texts_.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        if (onShow_) {
            onShow_(texts_);
        }
    }

private:
    std::unique_ptr<kevrane::Display> inner_;
    QStringList &texts_;
    std::function<void(const QStringList &)> onShow_;
};

// A shown window whose displays are recorded. Actions queued with later() run inside the run's
// next pause, which is where the user's own clicks and close requests arrive.
class RecordedForm
{
public:
    using Reaction = std::function<void(RecordedForm &, const QStringList &counts)>;

    // The hook keeps this pointer, so a RecordedForm has to stay at its address while the form
    // lives. Counts from nested runs all land in the same list, in the order they were shown.
    explicit RecordedForm(Reaction onCount = {})
        : form(RunPortsHook{[this, onCount](RunPorts ports) {
              // The old display is moved into the Recorder before the assignment replaces the
              // member, so it lives on as the inner one.
              ports.countDisplay = std::make_unique<Recorder>(
                  std::move(ports.countDisplay), counts, [this, onCount](const QStringList &all) {
                      if (onCount) {
                          onCount(*this, all);
                      }
                  });
              // Only the count display has a reaction, so a test reacts once per generation and
              // not twice.
              ports.percentageDisplay = std::make_unique<Recorder>(
                  std::move(ports.percentageDisplay), percentages, nullptr);
              return ports;
          }})
    {
        form.show();
    }

    // Finds a child by object name and type; if either differs the result is null.
    template <class T> T *control(const char *name)
    {
        return form.findChild<T *>(QString::fromLatin1(name));
    }
    QPushButton *button() { return control<QPushButton>("cmdKV"); }

    // A zero timer runs the action at the next event processing, not inside the show() that queued
    // it, so the generation in progress is still completed. With the form as context, the action
    // is dropped if the form is destroyed first.
    void later(std::function<void()> action) { QTimer::singleShot(0, &form, std::move(action)); }
    void clickLater()
    {
        // Inside a pause this click starts a run within the waiting one, and the call returns when
        // the inner run has ended.
        later([this] { QTest::mouseClick(button(), Qt::LeftButton); });
    }
    void closeLater()
    {
        later([this] { form.close(); });
    }

    // The lists are declared before the form because the recorders refer to them: they are built
    // before the form and destroyed after it.
    QStringList counts;
    QStringList percentages;
    KVform form;
};

QStringList list(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *text : items) {
        list.append(QString::fromLatin1(text));
    }
    return list;
}

} // namespace

class TestKVform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void designTimeTexts_data();
    void designTimeTexts();
    void everyTextFitsItsControl_data();
    void everyTextFitsItsControl();
    void valuesLineUpWithTheirCaptions();
    void buttonHasTheFocusAndTheKeysPressIt_data();
    void buttonHasTheFocusAndTheKeysPressIt();
    void clickShowsTheGenerationsAtTheirPace();
    void clickDuringARunRestartsFromOne();
    void closingDuringNestedRunsStopsThemAll();
    void closingBeforeAnyClickEndsTheProgram();
    void percentageUsesTheRegionalSeparator();
    void aRunTimeErrorIsReportedAndEndsTheProgram();
};

void TestKVform::designTimeTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("cmdKV") << "cmdKV"
                           << "Find Kevrane Reduction Percentage Per Generation";
    QTest::newRow("Label1") << "Label1"
                            << "N is currently:";
    QTest::newRow("Label2") << "Label2"
                            << "Kevrane Reduction Percentage is currently:";
    QTest::newRow("lblN") << "lblN"
                          << "0";
    QTest::newRow("Label3") << "Label3"
                            << "%";
    QTest::newRow("lblKVpercent") << "lblKVpercent"
                                  << "00.00000000";
}

void TestKVform::designTimeTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    RecordedForm recorded;
    QCOMPARE(recorded.form.windowTitle(),
             QStringLiteral("Calculator for Kevrane Reduction Percentage"));

    // Looked up as a plain QWidget, since a row may name the button or a label; the two have no
    // common text() and are told apart by the casts below.
    auto *control = recorded.form.findChild<QWidget *>(name);
    QVERIFY2(control != nullptr, qPrintable(name));
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        QCOMPARE(button->text(), text);
    } else {
        QCOMPARE(qobject_cast<QLabel *>(control)->text(), text);
    }
}

// An empty list stands for the text the control already has. The listed texts cover the shortest
// and longest forms that the two value labels are tested with.
void TestKVform::everyTextFitsItsControl_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("cmdKV") << "cmdKV" << QStringList();
    QTest::newRow("Label1") << "Label1" << QStringList();
    QTest::newRow("Label2") << "Label2" << QStringList();
    QTest::newRow("Label3") << "Label3" << QStringList();
    QTest::newRow("lblN") << "lblN" << list({"0", "1", "41", "2000000000"});
    QTest::newRow("lblKVpercent") << "lblKVpercent"
                                  << list({"00.00000000", ".000000000", "49.999999999",
                                           "50.000000000"});
}

void TestKVform::everyTextFitsItsControl()
{
    QFETCH(QString, name);
    QFETCH(QStringList, texts);
    RecordedForm recorded;
    auto *control = recorded.form.findChild<QWidget *>(name);
    QVERIFY(control != nullptr);
    auto *label = qobject_cast<QLabel *>(control);
    // The button gets one placeholder entry so that the loop runs once; it is never set as a text,
    // and the button is measured with its own caption.
    if (texts.isEmpty()) {
        texts.append(label != nullptr ? label->text() : QString());
    }

    const QRect window = recorded.form.rect();
    for (const QString &text : std::as_const(texts)) {
        if (label != nullptr) {
            label->setText(text);
        }
        // Asked for after setText(), so the hint measures this text and not the one before it.
        const QSize needed = control->sizeHint();
        QVERIFY2(needed.width() <= control->width() && needed.height() <= control->height(),
                 qPrintable(QStringLiteral("%1 needs %2x%3 for \"%4\", has %5x%6")
                                .arg(name)
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(text)
                                .arg(control->width())
                                .arg(control->height())));
    }
    // The label still holds the last text of its row, so this check and the overlap check below
    // run with 2000000000 in lblN or 50.000000000 in lblKVpercent.
    QVERIFY(window.contains(control->geometry()));

    // No control covers another.
    const auto siblings =
        recorded.form.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // Direct children share the form's coordinates, so their geometries can be compared as they
    // are. The control itself is skipped because it would intersect itself.
    for (const QWidget *other : siblings) {
        if (other != control) {
            QVERIFY2(!control->geometry().intersects(other->geometry()),
                     qPrintable(name + QStringLiteral(" overlaps ") + other->objectName()));
        }
    }
}

void TestKVform::valuesLineUpWithTheirCaptions()
{
    RecordedForm recorded;
    auto *label1 = recorded.control<QLabel>("Label1");
    auto *label2 = recorded.control<QLabel>("Label2");
    auto *count = recorded.control<QLabel>("lblN");
    auto *percent = recorded.control<QLabel>("lblKVpercent");
    auto *sign = recorded.control<QLabel>("Label3");

    QCOMPARE(label1->geometry().right(), label2->geometry().right());
    QCOMPARE(count->x(), percent->x());
    QCOMPARE(label1->y(), count->y());
    QCOMPARE(label2->y(), sign->y());
    QCOMPARE(label2->y(), percent->y());
    QVERIFY(label1->alignment() & Qt::AlignTop);
    QVERIFY(count->alignment() & Qt::AlignTop);

    percent->setText(QStringLiteral("50.000000000"));
    // The width of the text counts here, not that of the label, so the size hint is added to the
    // left edge.
    QVERIFY2(percent->x() + percent->sizeHint().width() < sign->x(),
             "the percentage ends left of the % sign");
}

void TestKVform::buttonHasTheFocusAndTheKeysPressIt_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestKVform::buttonHasTheFocusAndTheKeysPressIt()
{
    QFETCH(int, key);
    // The first count queues the close; without it the run would go on and the key click below
    // would not return.
    RecordedForm recorded([](RecordedForm &window, const QStringList &) { window.closeLater(); });
    QVERIFY(QTest::qWaitForWindowActive(&recorded.form));
    QTRY_VERIFY(recorded.button()->hasFocus());

    // The key goes to whichever widget has the focus, not straight to the button, so the test also
    // proves where a user's key press would arrive.
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
    QCOMPARE(recorded.counts, list({"1"}));
}

void TestKVform::clickShowsTheGenerationsAtTheirPace()
{
    QElapsedTimer elapsed;
    RecordedForm recorded([](RecordedForm &window, const QStringList &counts) {
        if (counts.size() == 4) {
            window.closeLater();
        }
    });
    QCOMPARE(recorded.control<QLabel>("lblN")->text(), QStringLiteral("0"));

    // Started before the click, so the time covers the whole run. Only a lower bound is checked,
    // three pauses of 50 ms: a busy machine can make the run longer but not shorter.
    elapsed.start();
    QTest::mouseClick(recorded.button(), Qt::LeftButton); // returns when the close ends the run

    QCOMPARE(recorded.counts, list({"1", "2", "3", "4"}));
    QCOMPARE(recorded.percentages,
             list({".000000000", "12.500000000", "25.000000000", "34.375000000"}));
    QCOMPARE(recorded.control<QLabel>("lblN")->text(), QStringLiteral("4"));
    QCOMPARE(recorded.control<QLabel>("lblKVpercent")->text(), QStringLiteral("34.375000000"));
    // Three full pauses lie between the first and the fourth generation.
    QVERIFY2(elapsed.elapsed() >= 150, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(!recorded.form.isVisible());
}

void TestKVform::clickDuringARunRestartsFromOne()
{
    // The third count queues a click, whose run adds 1 and 2 as the fourth and fifth entries; the
    // fifth queues the close. If the outer run resumed, it would append a further count and the
    // comparison would fail.
    RecordedForm recorded([](RecordedForm &window, const QStringList &counts) {
        if (counts.size() == 3) {
            window.clickLater();
        } else if (counts.size() == 5) {
            window.closeLater();
        }
    });
    QTest::mouseClick(recorded.button(), Qt::LeftButton);

    QCOMPARE(recorded.counts, list({"1", "2", "3", "1", "2"}));
    // Index 3 is the first generation of the second run, so the percentage has started over along
    // with the count.
    QCOMPARE(recorded.percentages.at(3), QStringLiteral(".000000000"));
}

void TestKVform::closingDuringNestedRunsStopsThemAll()
{
    // Sizes 1, 2 and 3 each queue a click, so each of the first three runs shows 1 and is then
    // interrupted by the next. Size 4 queues nothing, which lets the fourth run reach 2; that
    // fifth entry queues the close.
    RecordedForm recorded([](RecordedForm &window, const QStringList &counts) {
        if (counts.size() < 4) {
            window.clickLater(); // four runs, one inside the other
        } else if (counts.size() == 5) {
            window.closeLater();
        }
    });
    QTest::mouseClick(recorded.button(), Qt::LeftButton);

    // The outermost click returned, so every run has returned; none wrote after the close.
    QCOMPARE(recorded.counts, list({"1", "1", "1", "1", "2"}));
    QCOMPARE(recorded.control<QLabel>("lblN")->text(), QStringLiteral("2"));
    QVERIFY(!recorded.form.isVisible());
}

void TestKVform::closingBeforeAnyClickEndsTheProgram()
{
    RecordedForm recorded;
    QVERIFY(QTest::qWaitForWindowExposed(&recorded.form));
    QVERIFY(recorded.form.close());
    QVERIFY(!recorded.form.isVisible());

    // click() works on an enabled button even while its window is hidden, so it is the form that
    // has to refuse the run.
    recorded.button()->click();
    QVERIFY2(recorded.counts.isEmpty(), "no run starts once the program has ended");
}

void TestKVform::percentageUsesTheRegionalSeparator()
{
    // CTest runs this case again under LC_ALL=de_DE.UTF-8 and under a malformed locale.
    const QString expected = qEnvironmentVariableIsSet("KEVRANE_EXPECTED_SEPARATOR")
                                 ? qEnvironmentVariable("KEVRANE_EXPECTED_SEPARATOR")
                                 : QStringLiteral(".");
    // Two generations are enough to see the separator both at the start of a text and after
    // digits: with a comma, ",000000000" and "12,500000000".
    RecordedForm recorded([](RecordedForm &window, const QStringList &counts) {
        if (counts.size() == 2) {
            window.closeLater();
        }
    });
    QTest::mouseClick(recorded.button(), Qt::LeftButton);
    QCOMPARE(recorded.percentages,
             QStringList({expected + QStringLiteral("000000000"),
                          QStringLiteral("12") + expected + QStringLiteral("500000000")}));
}

void TestKVform::aRunTimeErrorIsReportedAndEndsTheProgram()
{
    // A display that fails stands in for any run-time error out of the engine.
    class FailingDisplay final : public kevrane::Display
    {
    public:
        void show(std::string_view) override { throw std::runtime_error("the display failed"); }
    };
    // Only the count display is replaced; the percentage label keeps its own and serves below to
    // show whether anything was written.
    KVform form(RunPortsHook{[](RunPorts ports) {
        ports.countDisplay = std::make_unique<FailingDisplay>();
        return ports;
    }});
    form.show();

    QString reported;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The click below blocks while the report is open, so a timer running in the report's event
    // loop has to dismiss it. Ticks without an active message box do nothing. The timer is
    // declared after the locals its handler refers to and is therefore destroyed before them.
    QTimer dismiss;
    connect(&dismiss, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            // Text and icon are copied before accept(), which lets the blocked click continue.
            reported = box->text();
            icon = box->icon();
            box->accept();
        }
    });
    dismiss.start(10);
    auto *button = form.findChild<QPushButton *>(QStringLiteral("cmdKV"));
    button->click(); // returns once the report is dismissed

    QCOMPARE(reported, QStringLiteral("the display failed"));
    QCOMPARE(icon, QMessageBox::Critical);
    const QString before = form.findChild<QLabel *>(QStringLiteral("lblKVpercent"))->text();
    // After the error a click must leave the percentage as it was and open no second report.
    button->click();
    QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lblKVpercent"))->text(), before);
    QVERIFY2(QApplication::activeModalWidget() == nullptr, "a second run started after the error");
}

QTEST_MAIN(TestKVform)
#include "tst_kvform.moc"
