#pragma once

#include <string>
#include <string_view>

// UTF-8, as the engine and the shared tables write, to the UTF-16 of the wide-character API,
// and back. Invalid sequences become U+FFFD.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);
