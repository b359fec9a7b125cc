/*
 * Spots a widget's first paint and lets it through, removing itself so later ones go untraced.
 */
#include "first_paint.h"

#include <QEvent>

namespace kevrane::bench {

bool FirstPaint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        trace_.write("paint");
        watched->removeEventFilter(this);
        if (then_) {
            then_();
        }
    }
    return false;
}

} // namespace kevrane::bench
