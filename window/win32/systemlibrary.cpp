/*
 * Limits DLL searches to the system folder, for one library or the whole process, as far as the
 * running Windows supports it.
 */
#include "systemlibrary.h"

#include <string>

UniqueModule loadSystemLibrary(const wchar_t *name)
{
    HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
        // A Windows 7 that lacks KB2533623 knows no such flag; the full path names the same file.
        std::wstring path(MAX_PATH, L'\0');
        const UINT length = GetSystemDirectoryW(path.data(), MAX_PATH);
        // Zero means failure, and a larger value is the size needed; either way the module stays
        // null.
        if (length > 0 && length < MAX_PATH) {
            // Drops the padding nulls, which would otherwise end the C string before the file
            // name.
            path.resize(length);
            module = LoadLibraryExW((path + L'\\' + name).c_str(), nullptr,
                                    LOAD_WITH_ALTERED_SEARCH_PATH);
        }
    }
    return UniqueModule(module);
}

void loadDllsFromTheSystemFolderOnly()
{
    const auto setDefaultDllDirectories = exportedFunction<BOOL(WINAPI *)(DWORD)>(
        GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
    // Where the function is missing, the default search order stays unchanged.
    if (setDefaultDllDirectories != nullptr) {
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
}
