#pragma once

#include "fit.h"

#include <optional>

class QScreen;

// The most that the window's client area may take on `screen`, in device-independent pixels:
// the available area less room for a frame, which is not known before the window is shown.
// Window managers draw frames in the screen's own pixels, so the allowance shrinks as the device
// pixel ratio grows, where it would otherwise take more than the whole screen. Nothing when there
// is no screen.
std::optional<kevrane::layout::Size> windowRoom(const QScreen *screen);
