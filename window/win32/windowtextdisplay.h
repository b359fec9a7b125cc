#pragma once

#include "kevrane/engine.h"

#include <string_view>
#include <windows.h>

// A static control (or any window) whose text is the display's.
class WindowTextDisplay final : public kevrane::Display
{
public:
    explicit WindowTextDisplay(HWND window) : window_(window) {}
    // Throws std::system_error when the window refuses the text.
    void show(std::string_view text) override;

private:
    HWND window_;
};
