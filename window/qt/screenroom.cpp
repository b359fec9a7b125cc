#include "screenroom.h"

#include "appinfo.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// In device pixels: a window manager's border and title bar.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

// The fewest device pixels in which a line of text can still be read.
constexpr double kLegibleLinePixels = 6.0;

using kevrane::appinfo::kExecutable;

// The settings behind the screen's scale, as the user gave them.
QString scaleSettings()
{
    QString settings;
    for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI"}) {
        if (qEnvironmentVariableIsSet(name)) {
            settings += (settings.isEmpty() ? QString() : QStringLiteral(", ")) +
                        QString::fromLatin1(name) + u'=' + qEnvironmentVariable(name);
        }
    }
    return settings.isEmpty() ? QStringLiteral("the screen's own") : settings;
}

} // namespace

std::optional<kevrane::layout::Size> windowRoom(const QScreen *screen)
{
    if (screen == nullptr) {
        return std::nullopt;
    }
    const double ratio = screen->devicePixelRatio();
    const auto allowance = [ratio](int pixels) {
        return ratio > 1.0 ? static_cast<int>(std::ceil(pixels / ratio)) : pixels;
    };
    // A ratio far below 1 can leave Qt with a screen too large to count, which it gives as
    // negative.
    const auto less = [](int available, int frame) {
        return available > frame ? available - frame : 0;
    };
    const QSize available = screen->availableSize();
    return kevrane::layout::Size{less(available.width(), allowance(kFrameWidth)),
                                 less(available.height(), allowance(kFrameHeight))};
}

namespace kevrane::startup {

// Qt reads QT_SCALE_FACTOR and the factors of QT_SCREEN_SCALE_FACTORS ("2;1.5", or
// "NAME=2;...") as C numbers and passes over text that is none, and over screen factors that are
// not above 0; the rest it applies, so that a QT_SCALE_FACTOR of zero, below zero, infinite or
// NaN, or an infinite screen factor, leaves it with no window to show, and without a word.
// QT_FONT_DPI it reads as a whole number and passes over unless it is above 0. Each setting said
// here is one that Qt would pass over or fail with.
void dropScalesNoWindowCanHave()
{
    const auto drop = [](const char *name, const QString &value, const char *why) {
        std::fprintf(stderr, "%s: ignoring %s=%s: %s\n", kExecutable, name,
                     value.toLocal8Bit().constData(), why);
        qunsetenv(name);
    };
    const auto usable = [](const QString &text) {
        bool number = false;
        const double factor = text.toDouble(&number);
        return number && std::isfinite(factor) && factor > 0;
    };
    constexpr const char *kFactor = "not a finite number above 0";

    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        const QString value = qEnvironmentVariable("QT_SCALE_FACTOR");
        if (!usable(value)) {
            drop("QT_SCALE_FACTOR", value, kFactor);
        }
    }
    if (qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS")) {
        const QString value = qEnvironmentVariable("QT_SCREEN_SCALE_FACTORS");
        const auto entries = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (!std::ranges::all_of(entries, [&](const QString &entry) {
                return usable(entry.mid(entry.lastIndexOf(QLatin1Char('=')) + 1));
            })) {
            drop("QT_SCREEN_SCALE_FACTORS", value, "a factor there is not a finite number above 0");
        }
    }
    if (qEnvironmentVariableIsSet("QT_FONT_DPI")) {
        const QString value = qEnvironmentVariable("QT_FONT_DPI");
        bool number = false;
        if (qEnvironmentVariableIntValue("QT_FONT_DPI", &number) <= 0 || !number) {
            // Above 0, and read as Qt reads it (a leading 0 would make it octal): only too large.
            static const QRegularExpression positive(QStringLiteral("^\\s*\\+?[1-9][0-9]*\\s*$"));
            drop("QT_FONT_DPI", value,
                 positive.match(value).hasMatch() ? "a whole number too large to be read"
                                                  : "not a whole number above 0");
        }
    }
}

namespace {

// Bounds the widget's window by the available area of its screen, which Qt passes on to the
// window manager or compositor as the window's maximum; a size beyond it that comes all the same
// (from a client that configures the window, or a window manager that ignores the maximum) never
// reaches the widget, so that no pixels are painted for it, and the window is asked back within.
class ScreenBound : public QObject
{
public:
    explicit ScreenBound(QWidget &widget) : QObject(&widget), widget_(widget)
    {
        bound();
        (void)widget.winId(); // its window, not yet shown
        widget.windowHandle()->installEventFilter(this);
        connect(widget.windowHandle(), &QWindow::screenChanged, this, &ScreenBound::bound);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Resize) {
            return QObject::eventFilter(watched, event);
        }
        const QSize size = static_cast<QResizeEvent *>(event)->size();
        const QSize maximum = widget_.maximumSize();
        if (size.width() <= maximum.width() && size.height() <= maximum.height()) {
            refused_ = QSize();
            return false;
        }
        // Once for each size refused: a window manager that insists gets no endless exchange.
        if (size != refused_) {
            refused_ = size;
            widget_.windowHandle()->resize(size.boundedTo(maximum));
        }
        return true;
    }

private:
    void bound()
    {
        if (const QScreen *screen = widget_.screen()) {
            widget_.setMaximumSize(screen->availableSize().expandedTo(widget_.minimumSize()));
        }
    }

    QWidget &widget_;
    QSize refused_;
};

} // namespace

void keepWithinTheScreen(QWidget &window)
{
    // Qt bounds a -geometry by the window's maximum, which is set before the window exists on
    // the display, so that no larger window, nor its pixels, is ever made.
    new ScreenBound(window);
}

// No window at all is better than a blank one larger than the screen, or one of a few pixels.
// That is a ratio so small that a line of the window's text takes fewer device pixels than can
// be read (where Qt may count the screen as it likes: one version gives a tiny window, another a
// screen too large to count), or so large that not even the button fits the screen (a pixel of
// the window is larger than the screen).
void refuseAScaleTheScreenCannotHold()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const double ratio = screen->devicePixelRatio();
    const char *why = nullptr;
    if (QFontMetricsF(QApplication::font()).height() * ratio < kLegibleLinePixels) {
        why = "makes the window's text too small to read";
    } else if (const std::optional<layout::Size> room = windowRoom(screen);
               room && !layout::showsTheButton(*room)) {
        why = "leaves the screen no room to show the window";
    } else {
        return;
    }
    std::fprintf(stderr, "%s: a device pixel ratio of %g (%s) %s; use a scale nearer 1\n",
                 kExecutable, ratio, scaleSettings().toLocal8Bit().constData(), why);
    std::_Exit(EXIT_FAILURE);
}

} // namespace kevrane::startup
