/*
 * Compares GlyphLabel with QLabel pixel by pixel, taking QLabel's own painting as the reference.
 * The tests put one of each into a Pair, which gives both the same settings and passes later texts
 * and fonts on to both. Pair::difference() then paints the two at several pixel ratios and
 * describes the first mismatch, so an empty result means a pass. Several tests compare once before
 * they change anything, so that the change meets a label that has already painted.
 */
#include "glyphlabel.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// The texts the runs show, the design-time ones, one with another separator and one wider than
// the label.
const char *const kTexts[] = {"0",          ".000000000",  "00.00000000", "12,500000000",
                              "2000000000", "49.999999999"};
const char *const kFamilies[] = {"DejaVu Sans", "Noto Sans", "Liberation Sans"};
const int kPixelSizes[] = {11, 13, 17};
const qreal kPixelRatios[] = {1, 1.25, 1.5, 2};

enum class Theme { Light, Dark };

// Light is the application's palette as it stands; Dark replaces just the two roles set here, so
// the other colours are the same in both themes.
QPalette paletteOf(Theme theme)
{
    QPalette palette = QApplication::palette();
    if (theme == Theme::Dark) {
        palette.setColor(QPalette::Window, QColor(0x2a, 0x2e, 0x32));
        palette.setColor(QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc));
    }
    return palette;
}

QFont fontOf(const char *family, int pixelSize)
{
    QFont font(QString::fromLatin1(family));
    // A size in pixels does not depend on the screen's resolution, unlike the point sizes that the
    // 9.5 pt rows and anotherScreen() use.
    font.setPixelSize(pixelSize);
    return font;
}

// Both labels alike, as the window sets its value labels up; `width` 0 fits the text.
void setUp(QLabel &label, const QFont &font, Theme theme, Qt::Alignment alignment, int width)
{
    label.setTextFormat(Qt::PlainText);
    label.setAlignment(alignment);
    label.setFont(font);
    label.setPalette(paletteOf(theme));
    // Read after the format and font are set, because the hint depends on both. Each label is
    // sized from its own hint, so hints of different heights end as "sizes differ". The three
    // spare pixels of height let top, centred and bottom alignment give different results.
    const QSize hint = label.sizeHint();
    label.setFixedSize(width > 0 ? width : hint.width(), hint.height() + 3);
}

// The widget as it paints into an image of the given pixel ratio.
QImage rendered(QWidget &widget, qreal ratio)
{
    // QSize rounds when scaled: a width of 121 at ratio 1.25 is 151.25, so the image is 151 pixels
    // wide.
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    // Set before rendering, so that painting is scaled up to fill the image; without it a ratio of
    // 2 would leave three quarters of the image unpainted.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised pixels, which would differ at random wherever the widget
    // paints nothing.
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// Where two images first differ, or an empty string when they do not.
QByteArray difference(const QImage &glyphs, const QImage &label)
{
    // The loop below reads both images at the first one's coordinates, so the sizes must agree
    // before it runs.
    if (glyphs.size() != label.size()) {
        return "sizes differ";
    }
    const QImage a = glyphs.convertToFormat(QImage::Format_ARGB32);
    const QImage b = label.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    QPoint first;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // The counter is reached only for unequal pixels, and its old value is 0 just once, so
            // `first` keeps the topmost mismatch, and the leftmost in that row, while the count
            // goes on.
            if (a.pixel(x, y) != b.pixel(x, y) && differing++ == 0) {
                first = QPoint(x, y);
            }
        }
    }
    if (differing == 0) {
        return {};
    }
    // The position is in device pixels: (10, 4) at a ratio of 2 is (5, 2) in the widget. Colours
    // are in hexadecimal with alpha first, so opaque black reads ff000000.
    return QStringLiteral("%1 pixels differ, the first at (%2, %3): %4 against QLabel's %5")
        .arg(differing)
        .arg(first.x())
        .arg(first.y())
        .arg(a.pixel(first), 8, 16)
        .arg(b.pixel(first), 8, 16)
        .toUtf8();
}

// A glyph label and a QLabel with the same text and settings, the two compared on each paint.
struct Pair
{
    // The size is fixed here from the first text and font; setText() and setFont() do not fit it
    // again, so tests that change to wider content pass a width with room to spare.
    Pair(const QString &text, const QFont &font, Theme theme, Qt::Alignment alignment, int width)
        : glyphs(text), label(text)
    {
        setUp(glyphs, font, theme, alignment, width);
        setUp(label, font, theme, alignment, width);
    }

    void setText(const QString &text)
    {
        // QLabel::setText() is not virtual, so `glyphs` is addressed by its own type, not through
        // a QLabel reference as in setUp().
        glyphs.setText(text);
        label.setText(text);
    }

    void setFont(const QFont &font)
    {
        glyphs.setFont(font);
        label.setFont(font);
    }

    // At the screen's own ratio, as the window is painted, and at the others.
    QByteArray difference()
    {
        // The leading :: is needed because this member hides the free function of the same name.
        // grab() uses the widget's current device pixel ratio.
        if (QByteArray found = ::difference(glyphs.grab().toImage(), label.grab().toImage());
            !found.isEmpty()) {
            return "on the screen: " + found;
        }
        for (const qreal ratio : kPixelRatios) {
            if (QByteArray found = ::difference(rendered(glyphs, ratio), rendered(label, ratio));
                !found.isEmpty()) {
                return "at a pixel ratio of " + QByteArray::number(ratio) + ": " + found;
            }
        }
        return {};
    }

    GlyphLabel glyphs;
    QLabel label;
};

} // namespace

// Qt Test runs initTestCase() first and skips the tests if it fails. A slot ending in _data
// supplies the rows for the slot it is named after, which runs once per row with a new Pair.
class tst_GlyphLabel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void samePixelsAsQLabel_data();
    void samePixelsAsQLabel();
    void newTextsAfterAFontChange_data();
    void newTextsAfterAFontChange();
    void anotherSeparator();
    void anotherScreen();
    void rightToLeftWindow();
    void textsItsGlyphsDoNotCover_data();
    void textsItsGlyphsDoNotCover();
};

void tst_GlyphLabel::initTestCase()
{
    for (const char *family : kFamilies) {
        // QFontInfo names the font really matched, not the one asked for. With a family missing,
        // both labels would use the same substitute and agree, and the rows would pass without
        // testing that family.
        QVERIFY2(QFontInfo(QFont(QString::fromLatin1(family))).family() == QLatin1String(family),
                 QByteArray(family) + " is not installed (scripts/install-deps --tests)");
    }
}

void tst_GlyphLabel::samePixelsAsQLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QFont>("font");
    // The theme travels as an int and is cast back in samePixelsAsQLabel(); a row's values must
    // have exactly the types of their columns.
    QTest::addColumn<int>("theme");
    QTest::addColumn<Qt::Alignment>("alignment");
    QTest::addColumn<int>("width");

    const Qt::Alignment window = Qt::AlignLeft | Qt::AlignTop;
    // Each family gets 3 sizes x 6 texts x 2 themes = 36 rows and the 6 special ones below, 126
    // rows for the three families.
    for (const char *family : kFamilies) {
        for (const int size : kPixelSizes) {
            for (const char *text : kTexts) {
                for (const Theme theme : {Theme::Light, Theme::Dark}) {
                    QTest::addRow("%s %dpx \"%s\" %s", family, size, text,
                                  theme == Theme::Light ? "light" : "dark")
                        << QString::fromLatin1(text) << fontOf(family, size) << int(theme) << window
                        << 0;
                }
            }
        }
        const QFont font = fontOf(family, 13);
        QTest::addRow("%s centred vertically", family)
            << QStringLiteral("12.500000000") << font << int(Theme::Light)
            << (Qt::AlignLeft | Qt::AlignVCenter) << 0;
        QTest::addRow("%s right and bottom", family)
            << QStringLiteral("12.500000000") << font << int(Theme::Light)
            << (Qt::AlignRight | Qt::AlignBottom) << 120;
        // AlignCenter alone is a plain enumerator, not a combination made with |, so it has to be
        // converted to the column's type.
        QTest::addRow("%s centred", family)
            << QStringLiteral("12.500000000") << font << int(Theme::Dark)
            << Qt::Alignment(Qt::AlignCenter) << 121;
        // Too narrow for ten digits at 13 pixels, so where the text is cut off is compared as
        // well.
        QTest::addRow("%s wider than the label", family)
            << QStringLiteral("2000000000") << font << int(Theme::Light) << window << 41;
        QTest::addRow("%s wider than the label, right-aligned", family)
            << QStringLiteral("49.999999999") << font << int(Theme::Dark)
            << (Qt::AlignRight | Qt::AlignVCenter) << 50;
        QFont points(QString::fromLatin1(family));
        // Points can give a fractional pixel size: at 96 dots per inch, 9.5 pt is 9.5 * 96 / 72,
        // about 12.67 pixels.
        points.setPointSizeF(9.5);
        QTest::addRow("%s at 9.5 pt", family)
            << QStringLiteral("12.500000000") << points << int(Theme::Light) << window << 0;
    }
}

void tst_GlyphLabel::samePixelsAsQLabel()
{
    QFETCH(QString, text);
    QFETCH(QFont, font);
    QFETCH(int, theme);
    QFETCH(Qt::Alignment, alignment);
    QFETCH(int, width);

    Pair pair(text, font, Theme(theme), alignment, width);
    const QByteArray found = pair.difference();
    QVERIFY2(found.isEmpty(), found.constData());
}

void tst_GlyphLabel::newTextsAfterAFontChange_data()
{
    QTest::addColumn<QFont>("before");
    QTest::addColumn<QFont>("after");

    QTest::newRow("another family") << fontOf("DejaVu Sans", 13) << fontOf("Liberation Sans", 13);
    QTest::newRow("another size") << fontOf("Noto Sans", 13) << fontOf("Noto Sans", 17);
    // Family and size stay the same here, so the weight alone must be enough to have the glyphs
    // shaped again.
    QFont bold = fontOf("Noto Sans", 13);
    bold.setBold(true);
    QTest::newRow("bold") << fontOf("Noto Sans", 13) << bold;
}

// The glyphs shaped for one font must not outlive it.
void tst_GlyphLabel::newTextsAfterAFontChange()
{
    QFETCH(QFont, before);
    QFETCH(QFont, after);

    Pair pair(QStringLiteral("12.500000000"), before, Theme::Light, Qt::AlignLeft | Qt::AlignTop,
              150);
    // This paints with the old font first, so anything the label keeps from painting is there to
    // go stale.
    QByteArray found = pair.difference();
    QVERIFY2(found.isEmpty(), found.constData());
    pair.setFont(after);
    // The new text also has 7 and 8, which the first one lacks, so digits not yet painted are
    // covered too.
    pair.setText(QStringLiteral("21.875000000"));
    found = pair.difference();
    QVERIFY2(found.isEmpty(), found.constData());
}

// A label shaped for one separator that is given a text with another.
void tst_GlyphLabel::anotherSeparator()
{
    Pair pair(QStringLiteral("12,500000000"), fontOf("DejaVu Sans", 13), Theme::Light,
              Qt::AlignLeft | Qt::AlignTop, 150);
    QByteArray found = pair.difference();
    QVERIFY2(found.isEmpty(), found.constData());
    // From a comma to a point, to no separator at all, and back to a comma, on one label that
    // carries its state from text to text.
    for (const char *text : {"12.500000000", "2", "21,875000000"}) {
        pair.setText(QString::fromLatin1(text));
        found = pair.difference();
        QVERIFY2(found.isEmpty(), QByteArray(text) + ": " + found);
    }
}

// Moved to a screen of another resolution and scale while it shows its texts.
void tst_GlyphLabel::anotherScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() < 2) {
        QSKIP("needs a second screen (the offscreen platform's configfile)");
    }
    QFont font(QStringLiteral("Noto Sans"));
    // In points, so the pixel size follows the screen: 10 pt is about 13.3 pixels at 96 dots per
    // inch and 20 at 144.
    font.setPointSize(10);
    Pair pair(QStringLiteral("12.500000000"), font, Theme::Light, Qt::AlignLeft | Qt::AlignTop, 0);
    // Both must be shown, since a top-level widget has no windowHandle() to move until its window
    // is created.
    pair.glyphs.show();
    pair.label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pair.glyphs));
    QVERIFY(QTest::qWaitForWindowExposed(&pair.label));
    QByteArray found = pair.difference();
    QVERIFY2(found.isEmpty(), found.constData());
    // The primary screen comes first in the list, so this goes to the second screen and then back.
    for (QScreen *screen : {screens[1], screens[0]}) {
        for (QWidget *widget :
             {static_cast<QWidget *>(&pair.glyphs), static_cast<QWidget *>(&pair.label)}) {
            // Where it is asked to, and where the window is, since a platform may take either.
            widget->windowHandle()->setScreen(screen);
            widget->move(screen->geometry().topLeft());
            // qWaitFor, not QTRY_*: since Qt 6.7 those macros narrow the timeout to int in the
            // test's own code, where -Wconversion rejects it.
            QVERIFY(QTest::qWaitFor([&] { return widget->screen() == screen; }));
            // The new ratio may arrive after the screen change, and grab() would still paint at
            // the old one, so both are awaited before comparing.
            QVERIFY(QTest::qWaitFor([&] {
                return qFuzzyCompare(widget->devicePixelRatioF(), screen->devicePixelRatio());
            }));
        }
        // In the second round this text is already set, so only the screen differs from the
        // comparison before.
        pair.setText(QStringLiteral("21.875000000"));
        found = pair.difference();
        QVERIFY2(found.isEmpty(), screen->name().toUtf8() + ": " + found);
    }
}

// Digits read left to right in a right-to-left window too, so the label aligns them as QLabel
// does.
void tst_GlyphLabel::rightToLeftWindow()
{
    // Leading and trailing share their values with left and right and are mirrored in a
    // right-to-left widget, so leading text belongs at the right edge. The width of 150 leaves
    // room for a wrong side to show.
    for (const Qt::Alignment alignment :
         {Qt::AlignLeading | Qt::AlignTop, Qt::AlignTrailing | Qt::AlignVCenter}) {
        Pair pair(QStringLiteral("12.500000000"), fontOf("Noto Sans", 13), Theme::Light, alignment,
                  150);
        pair.glyphs.setLayoutDirection(Qt::RightToLeft);
        pair.label.setLayoutDirection(Qt::RightToLeft);
        const QByteArray found = pair.difference();
        QVERIFY2(found.isEmpty(), found.constData());
    }
}

void tst_GlyphLabel::textsItsGlyphsDoNotCover_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("two separators") << QStringLiteral("1.234,5");
    QTest::newRow("letters") << QStringLiteral("N/A");
    QTest::newRow("a letter the font lacks") << QStringLiteral("12\u0e525");
    QTest::newRow("an Arabic separator") << QStringLiteral("12\u066b5");
    QTest::newRow("empty") << QString();
}

// Painted by QLabel itself, so still the same pixels.
void tst_GlyphLabel::textsItsGlyphsDoNotCover()
{
    QFETCH(QString, text);
    // Starts from a text with digits and one separator, so the change in setText() below comes
    // after a normal paint and nothing of "12.5" may remain, least of all in the empty row.
    Pair pair(QStringLiteral("12.5"), fontOf("DejaVu Sans", 13), Theme::Light,
              Qt::AlignLeft | Qt::AlignTop, 150);
    QByteArray found = pair.difference();
    QVERIFY2(found.isEmpty(), found.constData());
    pair.setText(text);
    found = pair.difference();
    QVERIFY2(found.isEmpty(), found.constData());
}

// The main() this defines creates the QApplication that the widgets and paletteOf() need before
// any slot runs.
QTEST_MAIN(tst_GlyphLabel)
#include "tst_glyphlabel.moc"
