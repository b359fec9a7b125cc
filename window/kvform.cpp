#include "kvform.h"

#include "appinfo.h"
#include "iconimages.h"
#include "kevrane/engine.h"
#include "kevrane/series.h"
#include "layout.h"
#include "qtadapters.h"
#include "runports.h"
#include "stackroom.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <utility>

namespace {

namespace layout = kevrane::layout;

// The widest count a run reaches.
constexpr std::int32_t kWidestCount = kevrane::Engine::kLastGeneration;

// The largest total a run reaches; every digit is as wide as any other in a display font.
constexpr double kWidestTotal = 50.0;

// Room left on the screen for the window's frame, which is not known before it is shown.
constexpr QSize kFrameAllowance(16, 48);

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

// Every size of the installed icon, each drawn for its own pixel grid.
QIcon programIcon()
{
    QIcon icon;
    for (const kevrane::IconImage &image : kevrane::iconImages()) {
        icon.addPixmap(
            QPixmap::fromImage(QImage(reinterpret_cast<const uchar *>(image.pixels), image.size,
                                      image.size, QImage::Format_ARGB32_Premultiplied)));
    }
    return icon;
}

RunPorts standardPorts(kevrane::Clock &clock, QLabel *count, QLabel *percentage)
{
    return {makeEventPump(clock), std::make_unique<LabelDisplay>(count),
            std::make_unique<LabelDisplay>(percentage)};
}

} // namespace

// The engine and what it talks to, for the window's whole life.
class KVform::Runs
{
public:
    Runs(const RunPortsHook &hook, QLabel *count, QLabel *percentage, std::string separator)
        : ports_(hook.replace ? hook.replace(standardPorts(clock_, count, percentage))
                              : standardPorts(clock_, count, percentage)),
          engine_(clock_, *ports_.pump, *ports_.countDisplay, *ports_.percentageDisplay,
                  std::move(separator), nestingBoundForThisStack())
    {}

    kevrane::Engine &engine() { return engine_; }

private:
    kevrane::SteadyClock clock_;
    RunPorts ports_;
    kevrane::Engine engine_;
};

KVform::KVform(QWidget *parent) : KVform(RunPortsHook{}, parent) {}

KVform::KVform(const RunPortsHook &hook, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KVform"));
    setWindowTitle(QString::fromUtf8(kevrane::appinfo::kTitle));
    setWindowIcon(programIcon());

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
    placeControls(QString::fromStdString(kevrane::percentageText(kWidestTotal, separator)));

    runs_ = std::make_unique<Runs>(hook, lblN, lblKVpercent, separator);
    connect(cmdKV, &QPushButton::clicked, this, &KVform::cmdKV_Click);
}

KVform::~KVform()
{
    Form_Terminate();
}

void KVform::placeControls(const QString &widestPercentage)
{
    struct Placement
    {
        QWidget *control;
        layout::Box twips;
        QSize needed; // in pixels, for the longest text the control shows
    };
    const std::array<Placement, 6> placements{{
        {cmdKV, layout::kButton, cmdKV->sizeHint()},
        {Label1, layout::kCountCaption, textSize(Label1, Label1->text())},
        {Label2, layout::kPercentageCaption, textSize(Label2, Label2->text())},
        {lblN, layout::kCount, textSize(lblN, QString::number(kWidestCount))},
        {Label3, layout::kPercentSign, textSize(Label3, Label3->text())},
        {lblKVpercent, layout::kPercentage, textSize(lblKVpercent, widestPercentage)},
    }};

    // One scale for the whole window, just large enough for every text to fit its box. Edges
    // are scaled rather than sizes, so that edges which meet in twips meet in pixels; that can
    // cost a box a pixel, which the scale allows for. The count is left out: nothing stands to
    // the right of lblN, so it grows there instead.
    double scale = 1.0;
    for (const Placement &placement : placements) {
        const double width = placement.twips.width / layout::kTwipsPerPixel;
        const double height = placement.twips.height / layout::kTwipsPerPixel;
        if (placement.control != lblN) {
            scale = std::max(scale, (placement.needed.width() + 1) / width);
        }
        scale = std::max(scale, (placement.needed.height() + 1) / height);
    }
    // Whatever the font asks for, the window and its frame stay within the screen; a font too
    // large for that is clipped.
    if (const QScreen *shownOn = screen()) {
        const QSize room = (shownOn->availableSize() - kFrameAllowance).expandedTo(QSize(1, 1));
        scale = std::min({scale, room.width() * layout::kTwipsPerPixel / layout::kClientWidth,
                          room.height() * layout::kTwipsPerPixel / layout::kClientHeight});
    }
    const auto pixels = [scale](int twips) {
        return static_cast<int>(std::ceil(twips * scale / layout::kTwipsPerPixel));
    };
    const int clientWidth = pixels(layout::kClientWidth);

    for (const Placement &placement : placements) {
        const layout::Box &box = placement.twips;
        const int left = pixels(box.left);
        const int top = pixels(box.top);
        int width = pixels(box.left + box.width) - left;
        if (placement.control == lblN) {
            width = std::clamp(placement.needed.width(), width, clientWidth - left);
        }
        // Fixed sizes also spare each new text a layout request to the window.
        placement.control->move(left, top);
        placement.control->setFixedSize(width, pixels(box.top + box.height) - top);
    }

    // The window may grow (maximised, full screen, or by hand) but not shrink below its layout;
    // the controls keep their places. A fixed size would be refused by compositors that maximise
    // it all the same, and Qt's own Wayland decorations offer the button.
    const QSize fitted(clientWidth, pixels(layout::kClientHeight));
    setMinimumSize(fitted);
    resize(fitted);
}

void KVform::cmdKV_Click()
{
    // The engine's run-time error ends the program here, where it leaves the engine: nothing
    // may unwind through Qt's event dispatch.
    try {
        runs_->engine().run();
    } catch (const std::exception &error) {
        runs_->engine().end();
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
    runs_->engine().end();
    endEventLoops(EXIT_SUCCESS);
}
