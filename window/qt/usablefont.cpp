/*
 * Gathers the window's characters into one string, looks each up in the application font's
 * metrics, and returns only if none is missing.
 */
#include "usablefont.h"

#include "appinfo.h"
#include "layout.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace kevrane::startup {

void refuseAFontThatCannotDrawTheTexts()
{
    QString texts = QStringLiteral("0123456789") + QLocale::system().decimalPoint();
    for (const layout::Control *control : layout::kControls) {
        texts += QString::fromUtf8(control->text);
    }
    const QFontMetrics metrics(QApplication::font());
    QString missing;
    // Goes by code points, so a character stored as a surrogate pair is looked up whole.
    for (const char32_t character : texts.toUcs4()) {
        const QString text = QString::fromUcs4(&character, 1);
        // Spaces need no glyph, and a missing character is listed once however many texts use it.
        if (!QChar::isSpace(character) && !metrics.inFontUcs4(character) &&
            !missing.contains(text)) {
            missing += text;
        }
    }
    if (missing.isEmpty()) {
        return;
    }
    std::fprintf(stderr,
                 "%s: no font here can draw all of the window's texts (none has \"%s\"); install "
                 "one, such as the package fonts-dejavu-core\n",
                 appinfo::kExecutable, missing.toLocal8Bit().constData());
    // Ends the process at once, without running destructors or exit handlers.
    std::_Exit(EXIT_FAILURE);
}

} // namespace kevrane::startup
