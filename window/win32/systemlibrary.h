#pragma once

#include "handles.h"

#include <windows.h>

// Where the program's DLLs come from: Windows' own folder, never the program's or the current
// one, where anyone may have put a file of the same name.

// The export `name` of `module`, as a function of type `Function`; nullptr where there is none,
// as for a function that an older Windows lacks.
template <typename Function> Function exportedFunction(HMODULE module, const char *name)
{
    if (module == nullptr) {
        return nullptr;
    }
    // GetProcAddress gives every export one type; a cast through a function type without
    // parameters says that the real type is the caller's to know.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The DLL `name` (e.g. L"winmm.dll") from the system's own folder; empty if there is none.
UniqueModule loadSystemLibrary(const wchar_t *name);

// From here on, DLLs that the process loads by name come from the system's folder alone, where
// Windows knows how (8 and later, 7 with update KB2533623).
void loadDllsFromTheSystemFolderOnly();
