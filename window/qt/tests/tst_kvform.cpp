#include "kevrane/engine.h"
#include "kvform.h"
#include "runports.h"

#include <QApplication>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Forwards to the window's own display and records every text, so a test sees each generation
// however busy the machine is. `onShow` runs after each text.
class Recorder final : public kevrane::Display
{
public:
    Recorder(std::unique_ptr<kevrane::Display> inner, QStringList &texts,
             std::function<void()> onShow)
        : inner_(std::move(inner)), texts_(texts), onShow_(std::move(onShow))
    {}
    void show(std::string_view text) override
    {
        inner_->show(text);
        texts_.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        if (onShow_) {
            onShow_();
        }
    }

private:
    std::unique_ptr<kevrane::Display> inner_;
    QStringList &texts_;
    std::function<void()> onShow_;
};

// Close: as the close box does. CtrlQ, CtrlW: those keys, pressed on the button, which has the
// focus. Fail: the count display fails once it has shown the generation (delivered directly
// only).
enum class Action { Click, Close, CtrlQ, CtrlW, Fail };

// How an action reaches the window: performed at once (only to start the first run), as a
// posted event, or from a timer. Runs started by the last two sit inside Qt's delivery of them.
enum class Delivery { Direct, Posted, Timer };

// An action taken once `at` generations have been shown (0: before any); actions with the same
// `at` are queued in the order given, within one pause.
struct Step
{
    int at;
    Action action;
    Delivery delivery;
};
using Script = QList<Step>;

// A shown window whose displays are recorded, and which plays a script of clicks and closes.
//
// A fault that leaves a run going (an action never delivered, an end that does not end) would
// otherwise show only as the test's time-out: past the last generation it expects, plus
// kOverrun, the form closes itself and `overrun` says what happened. A run that goes on even
// then ends the test program; runs that stop showing generations but never return are given
// kHangLimit.
class RecordedForm
{
public:
    static constexpr qsizetype kOverrun = 100;
    static constexpr std::chrono::seconds kHangLimit{15}; // beyond kOverrun's 5 s of generations

    explicit RecordedForm(Script script = {}, qsizetype lastGeneration = 0)
        : script_(std::move(script)), limit_(lastGeneration + kOverrun),
          form(RunPortsHook{[this](RunPorts ports) {
              ports.countDisplay = std::make_unique<Recorder>(std::move(ports.countDisplay), counts,
                                                              [this] { onCount(); });
              ports.percentageDisplay = std::make_unique<Recorder>(
                  std::move(ports.percentageDisplay), percentages, nullptr);
              return ports;
          }})
    {
        form.show();
    }

    template <class T> T *control(const char *name)
    {
        return form.findChild<T *>(QString::fromLatin1(name));
    }
    QPushButton *button() { return control<QPushButton>("cmdKV"); }

    // Takes the script's first actions; the runs they start go on in whatever dispatches events
    // next (play(), or the application's event loop).
    void start()
    {
        // Keys reach the active window alone, as the user's do.
        if (std::ranges::any_of(script_, [](const Step &step) {
                return step.action == Action::CtrlQ || step.action == Action::CtrlW;
            })) {
            QVERIFY(QTest::qWaitForWindowActive(&form));
        }
        // A pause that waits with nothing left to wake it shows no generation at all.
        hang_.setSingleShot(true);
        QObject::connect(&hang_, &QTimer::timeout, &form, [this] {
            if (!overrun.isEmpty()) {
                return;
            }
            overrun = QStringLiteral("the runs had not returned %1 s after the first action: a "
                                     "pause that is never woken")
                          .arg(kHangLimit.count());
            close();
        });
        hang_.start(kHangLimit);
        for (const Step &step : std::as_const(script_)) {
            if (step.at == 0) {
                take(step);
            }
        }
    }

    // Starts, and returns once a close has been handled and the runs have returned (false if no
    // close came). Whether the close was accepted is left to the test.
    bool play()
    {
        start();
        // Checked only where no run is under way: every run sits inside this wait's dispatch.
        return QTest::qWaitFor([this] { return closesHandled > 0; }, 2 * kHangLimit.count() * 1000);
    }

    void close()
    {
        form.close();
        ++closesHandled;
    }

    QStringList counts;
    QStringList percentages;
    QList<std::chrono::steady_clock::time_point> countShownAt;
    QString overrun;
    int closesHandled = 0;

private:
    void onCount()
    {
        countShownAt.append(std::chrono::steady_clock::now());
        if (counts.size() > limit_) {
            if (overrun.isEmpty()) {
                overrun = QStringLiteral("%1 generations shown, %2 past the last one expected: "
                                         "a run went on that should have ended")
                              .arg(counts.size())
                              .arg(kOverrun);
                close();
                return;
            }
            // Nothing the test can do ends the runs now, and nothing may unwind through them.
            qFatal("%s, and closing the window did not end it", qPrintable(overrun));
        }
        for (const Step &step : std::as_const(script_)) {
            if (step.at == counts.size()) {
                take(step);
            }
        }
    }

    void take(const Step &step)
    {
        if (step.action == Action::Fail) {
            Q_ASSERT(step.delivery == Delivery::Direct);
            throw std::runtime_error("the display failed");
        }
        const auto act = [this, action = step.action] {
            switch (action) {
            case Action::Click:
                QTest::mouseClick(button(), Qt::LeftButton);
                break;
            case Action::CtrlQ:
            case Action::CtrlW:
                QTest::keyClick(button(), action == Action::CtrlQ ? Qt::Key_Q : Qt::Key_W,
                                Qt::ControlModifier);
                // Counted only when the keys closed the window.
                closesHandled += form.isHidden() ? 1 : 0;
                break;
            default:
                close();
            }
        };
        switch (step.delivery) {
        case Delivery::Direct:
            act();
            break;
        case Delivery::Posted:
            QMetaObject::invokeMethod(&form, act, Qt::QueuedConnection);
            break;
        case Delivery::Timer:
            // A zero-delay single shot would be posted instead.
            QTimer::singleShot(1ms, Qt::PreciseTimer, &form, act);
            break;
        }
    }

    Script script_;
    qsizetype limit_;
    QTimer hang_;

public:
    KVform form; // last: the recorders it makes refer to the members above
};

QStringList list(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *text : items) {
        list.append(QString::fromLatin1(text));
    }
    return list;
}

// CTest runs the runs and the layout again under other locales, each naming the separator it
// expects.
QString expectedSeparator()
{
    return qEnvironmentVariableIsSet("KEVRANE_EXPECTED_SEPARATOR")
               ? qEnvironmentVariable("KEVRANE_EXPECTED_SEPARATOR")
               : QStringLiteral(".");
}

// What the percentage label shows at each of these counts.
QStringList percentagesAt(const QStringList &counts)
{
    static const QHash<QString, QString> atCount{
        {QStringLiteral("1"), QStringLiteral(".000000000")},
        {QStringLiteral("2"), QStringLiteral("12.500000000")},
        {QStringLiteral("3"), QStringLiteral("25.000000000")},
        {QStringLiteral("4"), QStringLiteral("34.375000000")},
    };
    QStringList percentages;
    for (const QString &count : counts) {
        if (!atCount.contains(count)) {
            qFatal("no percentage known for count %s", qPrintable(count));
        }
        percentages.append(QString(atCount.value(count)).replace(u'.', expectedSeparator()));
    }
    return percentages;
}

QHash<QString, QRect> controlPlaces(const QWidget &form)
{
    QHash<QString, QRect> places;
    for (const QWidget *control :
         form.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        places.insert(control->objectName(), control->geometry());
    }
    return places;
}

} // namespace

class TestKVform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void textsBeforeAnyRun_data();
    void textsBeforeAnyRun();
    void everyTextFitsItsControl_data();
    void everyTextFitsItsControl();
    void valuesLineUpWithTheirCaptions();
    void windowGrowsButTheControlsStayInPlace_data();
    void windowGrowsButTheControlsStayInPlace();
    void windowStaysWithinTheScreen();
    void buttonHasTheFocusAndTheKeysPressIt_data();
    void buttonHasTheFocusAndTheKeysPressIt();
    void clicksAndClosesDuringRuns_data();
    void clicksAndClosesDuringRuns();
    void closingBeforeAnyClickEndsTheProgram();
    void aRunTimeErrorIsReportedAndEndsTheProgram();
    void theEventLoopEndsWithTheProgramsStatus_data();
    void theEventLoopEndsWithTheProgramsStatus();
    void iconIsTheInstalledDrawingAtEverySize_data();
    void iconIsTheInstalledDrawingAtEverySize();
};

void TestKVform::initTestCase()
{
    // CTest runs the layout's tests again with other fonts and scales; a setting that did not
    // take would pass them without testing anything.
    if (qEnvironmentVariableIsSet("KEVRANE_EXPECTED_FONT")) {
        QCOMPARE(QFontInfo(QApplication::font()).family(),
                 qEnvironmentVariable("KEVRANE_EXPECTED_FONT"));
    }
    if (qEnvironmentVariableIsSet("KEVRANE_EXPECTED_PIXEL_RATIO")) {
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(),
                 qEnvironmentVariable("KEVRANE_EXPECTED_PIXEL_RATIO").toDouble());
    }
}

void TestKVform::textsBeforeAnyRun_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("title") << "KVform"
                           << "Calculator for Kevrane Reduction Percentage";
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

void TestKVform::textsBeforeAnyRun()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    RecordedForm recorded;
    if (name == recorded.form.objectName()) {
        QCOMPARE(recorded.form.windowTitle(), text);
        return;
    }

    auto *control = recorded.form.findChild<QWidget *>(name);
    QVERIFY2(control != nullptr, qPrintable(name));
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        QCOMPARE(button->text(), text);
    } else {
        QCOMPARE(qobject_cast<QLabel *>(control)->text(), text);
    }
}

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
    if (texts.isEmpty()) {
        texts.append(label != nullptr ? label->text() : QString());
    }

    const QRect window = recorded.form.rect();
    for (const QString &text : std::as_const(texts)) {
        if (label != nullptr) {
            label->setText(QString(text).replace(u'.', expectedSeparator()));
        }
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
    QVERIFY(window.contains(control->geometry()));

    // No control covers another.
    const auto siblings =
        recorded.form.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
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

    percent->setText(QStringLiteral("50") + expectedSeparator() + QStringLiteral("000000000"));
    QVERIFY2(percent->x() + percent->sizeHint().width() < sign->x(),
             "the percentage ends left of the % sign");
}

void TestKVform::windowGrowsButTheControlsStayInPlace_data()
{
    QTest::addColumn<std::function<void(QWidget &)>>("grow");
    QTest::newRow("resized") << std::function<void(QWidget &)>(
        [](QWidget &form) { form.resize(form.size() + QSize(200, 100)); });
    QTest::newRow("maximised") << std::function<void(QWidget &)>(&QWidget::showMaximized);
    QTest::newRow("full screen") << std::function<void(QWidget &)>(&QWidget::showFullScreen);
}

void TestKVform::windowGrowsButTheControlsStayInPlace()
{
    QFETCH(std::function<void(QWidget &)>, grow);
    RecordedForm recorded;
    KVform &form = recorded.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QSize fitted = form.size();
    const auto places = controlPlaces(form);
    QCOMPARE(form.minimumSize(), fitted);

    grow(form);
    // qWaitFor, not QTRY_*: since Qt 6.7 those macros narrow the timeout to int in the test's
    // own code, where -Wconversion rejects it.
    QVERIFY2(QTest::qWaitFor(
                 [&] { return form.width() > fitted.width() && form.height() > fitted.height(); }),
             qPrintable(QStringLiteral("%1x%2, fitted %3x%4")
                            .arg(form.width())
                            .arg(form.height())
                            .arg(fitted.width())
                            .arg(fitted.height())));
    const auto text = [](const QRect &rect) {
        return QStringLiteral("%1x%2 at %3,%4")
            .arg(rect.width())
            .arg(rect.height())
            .arg(rect.x())
            .arg(rect.y());
    };
    const auto grown = controlPlaces(form);
    for (auto place = places.cbegin(); place != places.cend(); ++place) {
        QVERIFY2(
            grown.value(place.key()) == place.value(),
            qPrintable(QStringLiteral("%1 was %2, is %3")
                           .arg(place.key(), text(place.value()), text(grown.value(place.key())))));
    }
}

void TestKVform::windowStaysWithinTheScreen()
{
    // CTest also runs this alone with a font far too large for any screen, where the window is
    // allowed to clip its texts but not to leave the screen.
    RecordedForm recorded;
    QVERIFY(QTest::qWaitForWindowExposed(&recorded.form));
    const QSize frame = recorded.form.frameGeometry().size();
    const QSize room = recorded.form.screen()->availableSize();
    QVERIFY2(frame.width() <= room.width() && frame.height() <= room.height(),
             qPrintable(QStringLiteral("a %1x%2 frame on %3x%4 of room")
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(room.width())
                            .arg(room.height())));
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
    RecordedForm recorded({{1, Action::Close, Delivery::Posted}}, 1);
    QVERIFY(QTest::qWaitForWindowActive(&recorded.form));
    QVERIFY(QTest::qWaitFor([&] { return recorded.button()->hasFocus(); }));

    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
    QVERIFY2(recorded.overrun.isEmpty(), qPrintable(recorded.overrun));
    QCOMPARE(recorded.counts, list({"1"}));
}

void TestKVform::clicksAndClosesDuringRuns_data()
{
    using enum Action;
    using enum Delivery;
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<QStringList>("percentages");
    const auto row = [](const char *name, const Script &script, const QStringList &counts) {
        QTest::newRow(name) << script << counts << percentagesAt(counts);
    };

    row("a click shows the generations", {{0, Click, Direct}, {4, Close, Posted}},
        list({"1", "2", "3", "4"}));
    row("a click during a run restarts from one",
        {{0, Click, Direct}, {3, Click, Posted}, {5, Close, Posted}},
        list({"1", "2", "3", "1", "2"}));
    row("closing during nested runs stops them all",
        {{0, Click, Direct},
         {1, Click, Posted},
         {2, Click, Posted},
         {3, Click, Posted},
         {5, Close, Posted}},
        list({"1", "1", "1", "1", "2"}));
    // Queued together, the close is handled in the first pause of the run the click starts.
    row("a close queued with the click that starts the run",
        {{0, Click, Posted}, {0, Close, Posted}}, list({"1"}));
    row("a click and a close queued in one pause",
        {{0, Click, Posted}, {2, Click, Posted}, {2, Close, Posted}}, list({"1", "2", "1"}));
    row("timers start a run and close it", {{0, Click, Timer}, {2, Close, Timer}},
        list({"1", "2"}));
    row("a click and a close from timers in one pause",
        {{0, Click, Direct}, {2, Click, Timer}, {2, Close, Timer}}, list({"1", "2", "1"}));
    row("Ctrl+Q during nested runs stops them all",
        {{0, Click, Direct}, {1, Click, Posted}, {2, Click, Posted}, {3, CtrlQ, Posted}},
        list({"1", "1", "1"}));
    row("Ctrl+W during a run stops it", {{0, Click, Timer}, {2, CtrlW, Timer}}, list({"1", "2"}));
    row("a click and a close queued in one pause four runs deep",
        {{0, Click, Timer},
         {1, Click, Posted},
         {2, Click, Timer},
         {3, Click, Posted},
         {3, Close, Posted}},
        list({"1", "1", "1", "1"}));
}

void TestKVform::clicksAndClosesDuringRuns()
{
    QFETCH(Script, script);
    QFETCH(QStringList, counts);
    QFETCH(QStringList, percentages);
    RecordedForm recorded(script, counts.size());

    QVERIFY2(recorded.play(), "no close came");
    QVERIFY2(recorded.overrun.isEmpty(), qPrintable(recorded.overrun));
    // Every run has returned; none showed a generation after the close.
    QCOMPARE(recorded.counts, counts);
    QCOMPARE(recorded.percentages, percentages);
    QCOMPARE(recorded.control<QLabel>("lblN")->text(), counts.last());
    QCOMPARE(recorded.control<QLabel>("lblKVpercent")->text(), percentages.last());
    QVERIFY2(recorded.form.isHidden(), "the close was refused");

    // The next generation of a run comes a full pause after the one before, however busy the
    // pauses were. (A new run starts at 1, so a count one above the last is the same run's.)
    for (qsizetype i = 1; i < counts.size(); ++i) {
        if (counts.at(i).toInt() == counts.at(i - 1).toInt() + 1) {
            const auto gap = recorded.countShownAt.at(i) - recorded.countShownAt.at(i - 1);
            // The engine keeps time in double seconds, good to well under a microsecond.
            QVERIFY2(
                gap >= std::chrono::duration<double>(kevrane::Engine::kPauseSeconds) - 1us,
                qPrintable(
                    QStringLiteral("%1 µs from generation %2 to %3")
                        .arg(std::chrono::duration_cast<std::chrono::microseconds>(gap).count())
                        .arg(counts.at(i - 1), counts.at(i))));
        }
    }
}

void TestKVform::closingBeforeAnyClickEndsTheProgram()
{
    RecordedForm recorded;
    QVERIFY(QTest::qWaitForWindowExposed(&recorded.form));
    QVERIFY(recorded.form.close());
    QVERIFY(!recorded.form.isVisible());

    recorded.button()->click();
    QVERIFY2(recorded.counts.isEmpty(), "no run starts once the program has ended");
}

void TestKVform::aRunTimeErrorIsReportedAndEndsTheProgram()
{
    // A display that fails stands in for any run-time error out of the engine.
    class FailingDisplay final : public kevrane::Display
    {
    public:
        void show(std::string_view) override { throw std::runtime_error("the display failed"); }
    };
    KVform form(RunPortsHook{[](RunPorts ports) {
        ports.countDisplay = std::make_unique<FailingDisplay>();
        return ports;
    }});
    form.show();

    // Dismisses every report, so that a second one (from a run after the error) is counted
    // rather than left waiting.
    QStringList reports;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer dismiss;
    connect(&dismiss, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            reports.append(box->text());
            icon = box->icon();
            box->accept();
        }
    });
    dismiss.start(10);
    auto *button = form.findChild<QPushButton *>(QStringLiteral("cmdKV"));
    button->click(); // returns once the report is dismissed

    QCOMPARE(reports, list({"the display failed"}));
    QCOMPARE(icon, QMessageBox::Critical);
    button->click();
    QCOMPARE(reports.size(), 1); // a second report: a run started after the error
}

void TestKVform::theEventLoopEndsWithTheProgramsStatus_data()
{
    using enum Action;
    using enum Delivery;
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("generations");
    QTest::addColumn<int>("status");
    QTest::newRow("closed before any click") << Script{{0, Close, Posted}} << 0 << EXIT_SUCCESS;
    QTest::newRow("closed during three nested runs")
        << Script{{0, Click, Posted}, {1, Click, Posted}, {2, Click, Posted}, {3, Close, Posted}}
        << 3 << EXIT_SUCCESS;
    QTest::newRow("Ctrl+Q before any click") << Script{{0, CtrlQ, Posted}} << 0 << EXIT_SUCCESS;
    QTest::newRow("Ctrl+W during two nested runs")
        << Script{{0, Click, Posted}, {1, Click, Posted}, {2, CtrlW, Posted}} << 2 << EXIT_SUCCESS;
    QTest::newRow("a run-time error in a nested run")
        << Script{{0, Click, Posted}, {1, Click, Posted}, {2, Fail, Direct}} << 2 << EXIT_FAILURE;
}

// What main() returns: the application's exec(), which ends as the window closes, or with the
// failure status after a run-time error, and in no other way.
void TestKVform::theEventLoopEndsWithTheProgramsStatus()
{
    QFETCH(Script, script);
    QFETCH(int, generations);
    QFETCH(int, status);
    RecordedForm recorded(script, generations);
    QTimer dismiss; // the error's report
    connect(&dismiss, &QTimer::timeout, this, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            box->accept();
        }
    });
    dismiss.start(10);
    // Far beyond the few generations of any row; the runs' own bounds are longer still.
    constexpr int kNotEnded = 99;
    QTimer::singleShot(5s, &recorded.form, [] { QCoreApplication::exit(kNotEnded); });

    recorded.start();
    const int ended = QApplication::exec();
    QVERIFY2(ended != kNotEnded, "the event loop was still running 5 s after the last action");
    QVERIFY2(recorded.overrun.isEmpty(), qPrintable(recorded.overrun));
    QCOMPARE(ended, status);
    QCOMPARE(recorded.counts.size(), generations);
}

QTEST_MAIN(TestKVform)
void TestKVform::iconIsTheInstalledDrawingAtEverySize_data()
{
    QTest::addColumn<int>("size");
    for (const QString &size : QStringLiteral(KEVRANE_ICON_SIZES).split(u',')) {
        QTest::newRow(qPrintable(size + QStringLiteral(" px"))) << size.toInt();
    }
}

// The window carries the icon's pixels from the build; a slip in their order, their alpha or
// their rows would show in title bars and task bars only.
void TestKVform::iconIsTheInstalledDrawingAtEverySize()
{
    QFETCH(int, size);
    const QImage installed = QImage(QStringLiteral(KEVRANE_ICON_DIR "/%1.png").arg(size))
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!installed.isNull());
    RecordedForm recorded;
    const QIcon icon = recorded.form.windowIcon();
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    QCOMPARE(icon.pixmap(QSize(size, size), 1.0)
                 .toImage()
                 .convertToFormat(QImage::Format_ARGB32_Premultiplied),
             installed);
}

#include "tst_kvform.moc"
