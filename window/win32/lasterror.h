#pragma once

#include <system_error>
#include <windows.h>

// Throws the thread's last error as a std::system_error, saying which call of `what` failed.
[[noreturn]] inline void throwLastError(const char *what)
{
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}
