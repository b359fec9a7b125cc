/*
 * Sets the window's text from UTF-8, and throws when Windows refuses it.
 */
#include "windowtextdisplay.h"

#include "lasterror.h"
#include "utf16.h"

void WindowTextDisplay::show(std::string_view text)
{
    if (SetWindowTextW(window_, widen(text).c_str()) == 0) {
        throwLastError("SetWindowTextW");
    }
}
