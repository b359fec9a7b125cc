/*
 * Converts text between UTF-8 and UTF-16, each way in two calls: one without a buffer to learn the
 * length, one to fill a string of that length.
 */
#include "utf16.h"

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <windows.h>

namespace {

// The API counts in int, and a larger size would turn into a wrong or negative count.
int toInt(std::size_t size)
{
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("text too long for the Windows API");
    }
    return static_cast<int>(size);
}

} // namespace

std::wstring widen(std::string_view text)
{
    // The API treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), toInt(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), toInt(text.size()), wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view text)
{
    if (text.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), toInt(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), toInt(text.size()), utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}
