#pragma once

#include <string>
#include <windows.h>

// The size that `text` takes on one line in `font`, as a static control draws it, measured on
// the screen's device context: what the tests hold the window's layout to.
inline SIZE drawnSize(HFONT font, const std::wstring &text)
{
    HDC context = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(context, font);
    RECT bounds{0, 0, 0, 0};
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &bounds,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(context, previous);
    ReleaseDC(nullptr, context);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}
