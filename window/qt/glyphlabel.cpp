#include "glyphlabel.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QTextLayout>

#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr std::size_t kDigits = 10;
constexpr std::size_t kCharacters = kDigits + 1; // and the separator
constexpr std::size_t kNoCharacter = kCharacters;

QChar characterAt(std::size_t index, QChar separator)
{
    return index < kDigits ? QChar(static_cast<char16_t>(u'0' + index)) : separator;
}

// The first character that is not a digit: the separator, if the text has one.
QChar separatorOf(const QString &text)
{
    for (const QChar character : text) {
        if (!(character >= u'0' && character <= u'9')) {
            return character;
        }
    }
    return {};
}

// `text` on one line in `font`, as QPainter::drawText() lays out a text without line breaks.
struct Line
{
    QList<QGlyphRun> runs;
    qreal width;
    qreal ascent;
    qreal descent;
};

Line layOut(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(0x01000000);
    layout.endLayout();
    return {layout.glyphRuns(), line.naturalTextWidth(), line.ascent(), line.descent()};
}

} // namespace

// The characters' glyphs, their advances and the kerning between them, as the text layout shapes
// them for one font, resolution, scale and separator.
struct GlyphLabel::Glyphs
{
    QFont font;
    int dpi;
    qreal pixelRatio;
    QChar separator;

    // False when a character has no single glyph of the font's own, or another glyph beside
    // another character: QLabel paints those texts.
    bool usable = false;
    QRawFont rawFont;
    std::array<quint32, kCharacters> glyph{};
    std::array<qreal, kCharacters> advance{};                                // at the end of a text
    std::array<std::array<qreal, kCharacters>, kCharacters> kernedAdvance{}; // before another
    qreal ascent = 0;
    qreal descent = 0;

    // Kept from one paint to the next, so that a paint allocates nothing.
    std::vector<quint32> indexes;
    std::vector<QPointF> positions;

    Glyphs(const QFont &font, int dpi, qreal pixelRatio, QChar separator);
    bool fits(const QFont &otherFont, int otherDpi, qreal otherRatio, QChar otherSeparator) const;
    std::size_t indexOf(QChar character) const;
    bool draw(QPainter &painter, const QString &text, const QRect &rect, Qt::Alignment alignment);
};

GlyphLabel::Glyphs::Glyphs(const QFont &shapedFont, int shapedDpi, qreal shapedRatio,
                           QChar shapedSeparator)
    : font(shapedFont), dpi(shapedDpi), pixelRatio(shapedRatio), separator(shapedSeparator)
{
    const std::size_t count = separator.isNull() ? kDigits : kCharacters;
    for (std::size_t i = 0; i < count; ++i) {
        const Line alone = layOut(characterAt(i, separator), font);
        if (alone.runs.size() != 1 || alone.runs[0].glyphIndexes().size() != 1) {
            return;
        }
        if (i == 0) {
            rawFont = alone.runs[0].rawFont();
            ascent = alone.ascent;
            descent = alone.descent;
        } else if (alone.runs[0].rawFont() != rawFont || alone.ascent != ascent ||
                   alone.descent != descent) {
            return;
        }
        glyph[i] = alone.runs[0].glyphIndexes()[0];
        advance[i] = alone.width;
    }

    // Every ordered pair in one text: the distance from the first glyph to the second is the
    // first one's advance with the kerning between them.
    QString pairs;
    for (std::size_t first = 0; first < count; ++first) {
        for (std::size_t second = 0; second < count; ++second) {
            pairs.append(characterAt(first, separator));
            pairs.append(characterAt(second, separator));
        }
    }
    const Line line = layOut(pairs, font);
    if (line.runs.size() != 1 || line.runs[0].rawFont() != rawFont) {
        return;
    }
    const QList<quint32> pairGlyphs = line.runs[0].glyphIndexes();
    const QList<QPointF> pairPositions = line.runs[0].positions();
    if (pairGlyphs.size() != pairs.size()) {
        return;
    }
    qsizetype at = 0;
    for (std::size_t first = 0; first < count; ++first) {
        for (std::size_t second = 0; second < count; ++second, at += 2) {
            if (pairGlyphs[at] != glyph[first] || pairGlyphs[at + 1] != glyph[second] ||
                pairPositions[at].y() != pairPositions[at + 1].y()) {
                return;
            }
            kernedAdvance[first][second] = pairPositions[at + 1].x() - pairPositions[at].x();
        }
    }
    usable = true;
}

bool GlyphLabel::Glyphs::fits(const QFont &otherFont, int otherDpi, qreal otherRatio,
                              QChar otherSeparator) const
{
    return otherFont == font && otherDpi == dpi && otherRatio == pixelRatio &&
           (otherSeparator.isNull() || otherSeparator == separator);
}

std::size_t GlyphLabel::Glyphs::indexOf(QChar character) const
{
    if (character >= u'0' && character <= u'9') {
        return std::size_t{character.unicode()} - u'0';
    }
    return !separator.isNull() && character == separator ? kDigits : kNoCharacter;
}

// Draws the glyphs where QPainter::drawText() puts a line of them in `rect`, clipped to it
// likewise. False, and nothing drawn, when a character of `text` is not among them.
bool GlyphLabel::Glyphs::draw(QPainter &painter, const QString &text, const QRect &rect,
                              Qt::Alignment alignment)
{
    const auto count = static_cast<std::size_t>(text.size());
    indexes.resize(count);
    positions.resize(count);
    qreal x = 0;
    std::size_t previous = kNoCharacter;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t index = indexOf(text[static_cast<qsizetype>(i)]);
        if (index == kNoCharacter) {
            return false;
        }
        if (previous != kNoCharacter) {
            x += kernedAdvance[previous][index];
        }
        indexes[i] = glyph[index];
        positions[i] = QPointF(x, 0);
        previous = index;
    }
    const qreal width = x + advance[previous];
    const qreal height = ascent + descent;

    qreal xOffset = 0;
    qreal yOffset = 0;
    if (alignment & Qt::AlignBottom) {
        yOffset = rect.height() - height;
    } else if (alignment & Qt::AlignVCenter) {
        yOffset = (rect.height() - height) / 2;
    }
    if (alignment & Qt::AlignRight) {
        xOffset = rect.width() - width;
    } else if (alignment & Qt::AlignHCenter) {
        xOffset = (rect.width() - width) / 2;
    }
    if (!QRectF(rect).contains(QRectF(rect.x() + xOffset, rect.y() + yOffset, width, height))) {
        painter.setClipRect(rect, Qt::IntersectClip);
    }

    // The text layout places a line at a point in its own fixed-point units (1/64 pixel, cut
    // towards zero) before the painter's scale applies, which the painter does not do for glyphs.
    const auto inUnits = [](qreal position) {
        return std::trunc(position * 64) / 64;
    };
    QGlyphRun run;
    run.setRawFont(rawFont);
    run.setRawData(indexes.data(), positions.data(), static_cast<int>(count));
    painter.drawGlyphRun(QPointF(inUnits(rect.x() + xOffset), inUnits(rect.y() + yOffset) + ascent),
                         run);
    return true;
}

GlyphLabel::GlyphLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

GlyphLabel::~GlyphLabel() = default;

// The settings under which QLabel draws its text as one line of plain text in its contents rect.
bool GlyphLabel::paintsItself() const
{
    return (textFormat() == Qt::PlainText || textFormat() == Qt::AutoText) && !wordWrap() &&
           isEnabled() && frameWidth() == 0 && indent() <= 0 &&
           !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
}

void GlyphLabel::paintEvent(QPaintEvent *event)
{
    const QString content = text();
    if (paintsItself() && !content.isEmpty()) {
        QPainter painter(this);
        const QChar separator = separatorOf(content);
        const int dpi = logicalDpiY();
        const qreal ratio = devicePixelRatioF();
        if (!glyphs_ || !glyphs_->fits(painter.font(), dpi, ratio, separator)) {
            glyphs_ = std::make_unique<Glyphs>(painter.font(), dpi, ratio, separator);
        }
        if (glyphs_->usable) {
            // Digits read left to right whatever the window's direction, as QLabel aligns them.
            const Qt::Alignment alignment =
                QStyle::visualAlignment(Qt::LeftToRight, this->alignment());
            const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
            painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
            if (glyphs_->draw(painter, content, area, alignment)) {
                return;
            }
        }
    }
    QLabel::paintEvent(event);
}
