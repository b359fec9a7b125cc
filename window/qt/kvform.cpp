#include "kvform.h"

#include "appinfo.h"
#include "fit.h"
#include "glyphlabel.h"
#include "iconimages.h"
#include "kevrane/engine.h"
#include "layout.h"
#include "placement.h"
#include "qtadapters.h"
#include "runports.h"
#include "screenroom.h"
#include "stackroom.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QThread>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

namespace {

namespace layout = kevrane::layout;

Qt::Alignment alignment(const layout::Control &control)
{
    return (control.align == layout::Align::Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
}

QSize textSize(const QWidget *label, const layout::Control &control, const QString &text)
{
    return label->fontMetrics()
        .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                      static_cast<int>(alignment(control)), text)
        .size();
}

// The decimal separator of the user's regional settings. QLocale::system() follows LC_ALL,
// LC_NUMERIC and LANG; a name it cannot read gives the C locale, whose separator is the full stop.
std::string decimalSeparator()
{
    const QString separator = QLocale::system().decimalPoint();
    return separator.isEmpty() ? std::string(".") : separator.toStdString();
}

QWidget *makeControl(QWidget *parent, const layout::Control &control)
{
    QWidget *made = nullptr;
    if (control.kind() == layout::Kind::Button) {
        auto *button = new QPushButton(QString::fromUtf8(control.text), parent);
        button->setAutoDefault(true); // Enter presses it, like Space
        made = button;
    } else {
        // The values change at every generation, so they draw from glyphs shaped once.
        const QString text = QString::fromUtf8(control.text);
        QLabel *label = control.role == layout::Role::Value ? new GlyphLabel(text, parent)
                                                            : new QLabel(text, parent);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(alignment(control));
        made = label;
    }
    made->setObjectName(QString::fromUtf8(control.name));
    return made;
}

// Ends the event loops that are running, the application's own among them, so that its exec()
// returns `status`. With none running there is nothing to end.
void endEventLoops(int status)
{
    if (QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::exit(status);
    }
}

// Qt shows a top-level QWidget to screen readers as a plain client area (AT-SPI's "filler");
// the window is a frame to them, as every program's main window is, named by its title.
QAccessibleInterface *accessibleWindow(const QString &className, QObject *object)
{
    if (className == QLatin1String(KVform::staticMetaObject.className()) &&
        object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    }
    return nullptr;
}

// The installed icon at the sizes drawn from the window, each drawn for its own pixel grid.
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

template <class T> T *KVform::control(const kevrane::layout::Control &entry) const
{
    return findChild<T *>(QString::fromUtf8(entry.name), Qt::FindDirectChildrenOnly);
}

KVform::KVform(const RunPortsHook &hook, QWidget *parent) : QWidget(parent)
{
    // Once for the application, however many windows the tests make.
    static const bool accessibleAsWindow = (QAccessible::installFactory(accessibleWindow), true);
    Q_UNUSED(accessibleAsWindow);
    setObjectName(QStringLiteral("KVform"));
    setWindowTitle(QString::fromUtf8(kevrane::appinfo::kTitle));
    setWindowIcon(programIcon());

    // Created in tab order; only the button takes the focus.
    for (const layout::Control *control : layout::kControls) {
        makeControl(this, *control);
    }
    cmdKV = control<QPushButton>(layout::kButton);
    Label1 = control<QLabel>(layout::kCountCaption);
    Label2 = control<QLabel>(layout::kPercentageCaption);
    lblN = control<QLabel>(layout::kCount);
    Label3 = control<QLabel>(layout::kPercentSign);
    lblKVpercent = control<QLabel>(layout::kPercentage);
    // A screen reader reads each value with the caption that labels it on the screen: the
    // buddies are what Qt reports as "labelled by" and "label for". The "%" sign stays a label of
    // its own, read after the value; as a second label of it, readers would say it first.
    for (const layout::Control *entry : layout::kControls) {
        if (entry->caption != nullptr) {
            control<QLabel>(*entry->caption)->setBuddy(control<QWidget>(*entry));
        }
    }
    const std::string separator = decimalSeparator();
    placeControls(separator);

    runs_ = std::make_unique<Runs>(hook, lblN, lblKVpercent, separator);
    connect(cmdKV, &QPushButton::clicked, this, &KVform::cmdKV_Click);
    // The keys that close a window in Linux programs, Qt's Quit keys among them, close this one
    // as its close box does.
    for (const QKeyCombination keys : {Qt::CTRL | Qt::Key_Q, Qt::CTRL | Qt::Key_W}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    }
}

KVform::~KVform()
{
    Form_Terminate();
}

void KVform::placeControls(std::string_view decimalSeparator)
{
    // Whatever the font asks for, the window and its frame stay within the screen.
    const std::optional<layout::Size> room = windowRoom(screen());
    const layout::Fitted fitted = layout::place(
        [this](const layout::Control &entry, const std::string &text) {
            const QWidget *shown = control<QWidget>(entry);
            const QSize size = entry.kind() == layout::Kind::Button
                                   ? shown->sizeHint()
                                   : textSize(shown, entry, QString::fromStdString(text));
            return layout::Size{size.width(), size.height()};
        },
        [this](const layout::Control &entry, const layout::Box &box) {
            QWidget *shown = control<QWidget>(entry);
            // Fixed sizes also spare each new text a layout request to the window.
            shown->move(box.left, box.top);
            shown->setFixedSize(box.width, box.height);
        },
        room, decimalSeparator);

    // The window may grow (maximised, full screen, or by hand) but not shrink below its layout;
    // the controls keep their places. A fixed size would be refused by compositors that maximise
    // it all the same, and Qt's own Wayland decorations offer the button.
    const QSize client(fitted.client.width, fitted.client.height);
    setMinimumSize(client);
    resize(room && fitted.clipped ? client.expandedTo(QSize(room->width, room->height)) : client);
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
    // Every run returns as soon as the pause it is in has dispatched the close, without another
    // generation, and the event loop ends as the program's last window closes: the one way it
    // ends (but for a run-time error), so that a close refused would leave it running.
    runs_->engine().end();
}
