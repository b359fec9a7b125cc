#pragma once

#include "fit.h"

#include <optional>

class QScreen;
class QWidget;

// The most that the window's client area may take on `screen`, in device-independent pixels:
// the available area less room for a frame, which is not known before the window is shown.
// Window managers draw frames in the screen's own pixels, so the allowance shrinks as the device
// pixel ratio grows, where it would otherwise take more than the whole screen. Nothing when there
// is no screen.
std::optional<kevrane::layout::Size> windowRoom(const QScreen *screen);

namespace kevrane::startup {

// Qt's scale settings that no window can have are each said once, with the program's name, and
// removed, so that the window takes the platform's own scale instead. Call before the
// application exists.
void dropScalesNoWindowCanHave();

// Keeps `window` within the available area of its screen, whatever size it is asked for: by
// -geometry or -qwindowgeometry, which Qt applies to the first window as it is shown, by a window
// manager or a compositor, or by hand. Call before the window is first shown; it follows the
// window to another screen.
void keepWithinTheScreen(QWidget &window);

// Once the application has its screen: when the scale leaves no window worth showing, ends the
// program with one line that names the settings behind it, and status 1.
void refuseAScaleTheScreenCannotHold();

} // namespace kevrane::startup
