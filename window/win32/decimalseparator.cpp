/*
 * Reads the user's decimal separator from Windows as UTF-16 and returns it as UTF-8.
 */
#include "decimalseparator.h"

#include "utf16.h"

#include <cstddef>
#include <iterator>
#include <string_view>
#include <windows.h>

std::string userDecimalSeparator()
{
    // LOCALE_SDECIMAL holds at most three characters and the terminator.
    wchar_t separator[8] = {};
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator,
                                       static_cast<int>(std::size(separator)));
    // The length includes the terminator: 0 is a failure, 1 an empty separator, 2 a single
    // character such as ",".
    if (length <= 1) {
        return ".";
    }
    return narrow(std::wstring_view(separator, static_cast<std::size_t>(length - 1)));
}
