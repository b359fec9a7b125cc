#pragma once

#include <QLabel>

#include <memory>

// A label for texts made of digits and one separator, such as the run's count and percentage.
// QLabel lays its text out and shapes it again at every paint; this one shapes each of those
// characters once for its font, the screen's resolution and scale and the separator, and paints
// a new text from those glyphs, with the same pixels. Everything else (the text, what screen
// readers are told, the size hint) stays QLabel's, and a text or setting that the glyphs do not
// cover is painted by QLabel itself.
class GlyphLabel : public QLabel
{
    Q_OBJECT

public:
    explicit GlyphLabel(const QString &text, QWidget *parent = nullptr);
    ~GlyphLabel() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Glyphs;

    bool paintsItself() const;

    std::unique_ptr<Glyphs> glyphs_;
};
