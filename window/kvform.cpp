#include "kvform.h"

#include "appinfo.h"
#include "kevrane/series.h"
#include "qtadapters.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

// The layout is drawn in twips, 1/1440 inch: 15 to a pixel at 96 dpi.
constexpr double kTwipsPerPixel = 15.0;
constexpr int kClientWidth = 6525;
constexpr int kClientHeight = 3225;

// The widest count a run reaches.
constexpr std::int32_t kWidestCount = kevrane::Engine::kLastGeneration;

// The largest total a run reaches; every digit is as wide as any other in a display font.
constexpr double kWidestTotal = 50.0;

QSize textSize(const QLabel *label, const QString &text)
{
    return label->fontMetrics()
        .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                      static_cast<int>(label->alignment()), text)
        .size();
}

// The decimal separator of the user's regional settings. QLocale::system() follows LC_ALL,
// LC_NUMERIC and LANG; a name it cannot read gives the C locale, whose separator is the full stop.
std::string decimalSeparator()
{
    const QString separator = QLocale::system().decimalPoint();
    return separator.isEmpty() ? std::string(".") : separator.toStdString();
}

QString widestPercentageText(const std::string &separator)
{
    return QString::fromStdString(kevrane::percentageText(kWidestTotal, separator));
}

QLabel *makeLabel(QWidget *parent, const char *name, const char *text, Qt::Alignment horizontal)
{
    auto *label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(horizontal | Qt::AlignTop);
    return label;
}

// Ends the event loops that are running, the application's own among them, so that its exec()
// returns `status`. Once they have ended (as when the window is destroyed) there is nothing to do.
void endEventLoops(int status)
{
    if (QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::exit(status);
    }
}

} // namespace

KVform::KVform(QWidget *parent) : KVform(PartsHook(), parent) {}

KVform::KVform(const PartsHook &hook, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KVform"));
    setWindowTitle(QString::fromUtf8(kevrane::appinfo::kTitle));

    // Created in tab order; only the button takes the focus.
    cmdKV =
        new QPushButton(QStringLiteral("Find Kevrane Reduction Percentage Per Generation"), this);
    cmdKV->setObjectName(QStringLiteral("cmdKV"));
    cmdKV->setAutoDefault(true); // Enter presses it, like Space
    Label1 = makeLabel(this, "Label1", "N is currently:", Qt::AlignRight);
    Label2 =
        makeLabel(this, "Label2", "Kevrane Reduction Percentage is currently:", Qt::AlignRight);
    lblN = makeLabel(this, "lblN", "0", Qt::AlignLeft);
    Label3 = makeLabel(this, "Label3", "%", Qt::AlignLeft);
    lblKVpercent = makeLabel(this, "lblKVpercent", "00.00000000", Qt::AlignLeft);
    const std::string separator = decimalSeparator();
    placeControls(separator);
    cmdKV->setFocus();

    parts_ = {std::make_unique<QtEventPump>(clock_), std::make_unique<LabelDisplay>(lblN),
              std::make_unique<LabelDisplay>(lblKVpercent)};
    if (hook) {
        parts_ = hook(std::move(parts_));
    }
    engine_.emplace(clock_, *parts_.pump, *parts_.countDisplay, *parts_.percentageDisplay,
                    separator);

    connect(cmdKV, &QPushButton::clicked, this, &KVform::cmdKV_Click);
}

KVform::~KVform()
{
    Form_Terminate();
}

void KVform::preparePlatform()
{
    // The window repaints two small labels twenty times a second. Through X11 shared memory each
    // frame costs a completion event from the server and two more thread wake-ups, which is
    // dearer than sending the few kilobytes down the socket. The user's own setting prevails.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
}

void KVform::placeControls(const std::string &separator)
{
    struct Placement
    {
        QWidget *control;
        QRect twips;
        QSize needed; // in pixels, for the longest text the control shows
    };
    const std::array<Placement, 6> placements{{
        {cmdKV, {1200, 360, 4095, 1095}, cmdKV->sizeHint()},
        {Label1, {1920, 2040, 1335, 375}, textSize(Label1, Label1->text())},
        {Label2, {120, 2640, 3135, 255}, textSize(Label2, Label2->text())},
        {lblN, {3480, 2040, 615, 255}, textSize(lblN, QString::number(kWidestCount))},
        {Label3, {4680, 2640, 615, 255}, textSize(Label3, Label3->text())},
        {lblKVpercent,
         {3480, 2640, 1095, 255},
         textSize(lblKVpercent, widestPercentageText(separator))},
    }};

    // One scale for the whole window, just large enough for every text to fit its box. Edges
    // are scaled rather than sizes, so that edges which meet in twips meet in pixels; that can
    // cost a box a pixel, which the scale allows for. The count is left out: nothing stands to
    // the right of lblN, so it grows there instead.
    double scale = 1.0;
    for (const Placement &placement : placements) {
        const double width = placement.twips.width() / kTwipsPerPixel;
        const double height = placement.twips.height() / kTwipsPerPixel;
        if (placement.control != lblN) {
            scale = std::max(scale, (placement.needed.width() + 1) / width);
        }
        scale = std::max(scale, (placement.needed.height() + 1) / height);
    }
    const auto pixels = [scale](int twips) {
        return static_cast<int>(std::ceil(twips * scale / kTwipsPerPixel));
    };

    for (const Placement &placement : placements) {
        const QRect &box = placement.twips;
        const int left = pixels(box.left());
        const int top = pixels(box.top());
        int width = pixels(box.left() + box.width()) - left;
        if (placement.control == lblN) {
            width = std::max(width, placement.needed.width());
        }
        // Fixed sizes also spare each new text a layout request to the window.
        placement.control->move(left, top);
        placement.control->setFixedSize(width, pixels(box.top() + box.height()) - top);
    }
    setFixedSize(pixels(kClientWidth), pixels(kClientHeight));
}

void KVform::cmdKV_Click()
{
    // The engine's run-time error ends the program here, where it leaves the engine: nothing
    // may unwind through Qt's event dispatch.
    try {
        engine_->run();
    } catch (const std::exception &error) {
        engine_->end();
        std::cerr << kevrane::appinfo::kExecutable << ": " << error.what() << std::endl;
        QMessageBox::critical(this, windowTitle(), QString::fromUtf8(error.what()));
        endEventLoops(EXIT_FAILURE);
    }
}

void KVform::closeEvent(QCloseEvent *event)
{
    int Cancel = 0;
    Form_Unload(Cancel);
    event->setAccepted(Cancel == 0);
}

void KVform::Form_Unload(int &Cancel)
{
    Cancel = 0;
    Form_Terminate();
}

void KVform::Form_Terminate()
{
    engine_->end();
    endEventLoops(EXIT_SUCCESS);
}
