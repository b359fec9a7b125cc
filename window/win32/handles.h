#pragma once

#include <memory>
#include <type_traits>
#include <windows.h>

// Owns one handle of a kind and releases it with that kind's function.
template <auto release> struct HandleDeleter
{
    template <typename Handle> void operator()(Handle handle) const noexcept { release(handle); }
};
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, HandleDeleter<DeleteObject>>;
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, HandleDeleter<DestroyIcon>>;
using UniqueHandle = std::unique_ptr<void, HandleDeleter<CloseHandle>>;
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, HandleDeleter<FreeLibrary>>;
