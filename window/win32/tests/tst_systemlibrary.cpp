#include "systemlibrary.h"
#include "utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <windows.h>

// A DLL that is not one of Windows' known DLLs is looked for in the program's folder first:
// loadSystemLibrary must pass by the winmm.dll planted beside these tests (which the test's
// environment tells Wine to prefer to its own, as Windows would) and load the system's.

namespace {

std::wstring modulePath(HMODULE module)
{
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::wstring folderOf(const std::wstring &path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring systemFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size())));
    return path;
}

bool isPlanted(HMODULE module)
{
    return GetProcAddress(module, "kevrane_planted") != nullptr;
}

TEST(SystemLibrary, IsTheSystemsOwnEvenWithOneOfItsNameBesideTheProgram)
{
    const std::wstring here = folderOf(modulePath(nullptr));
    ASSERT_NE(GetFileAttributesW((here + L"\\winmm.dll").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the planted winmm.dll is not beside the tests";
    {
        const UniqueModule system = loadSystemLibrary(L"winmm.dll");
        ASSERT_NE(system, nullptr);
        EXPECT_FALSE(isPlanted(system.get()));
        EXPECT_EQ(CompareStringOrdinal(folderOf(modulePath(system.get())).c_str(), -1,
                                       systemFolder().c_str(), -1, TRUE),
                  CSTR_EQUAL)
            << narrow(modulePath(system.get()));
        EXPECT_NE(GetProcAddress(system.get(), "timeBeginPeriod"), nullptr);
    }
    // What a load by name alone does: the planted one, which is what the program must avoid.
    const UniqueModule byName(LoadLibraryW(L"winmm.dll"));
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(isPlanted(byName.get()))
        << "the planted DLL would not be loaded anyway: this test shows nothing";
}

TEST(SystemLibrary, IsNothingWhereTheSystemHasNoSuchDll)
{
    EXPECT_EQ(loadSystemLibrary(L"kevrane-no-such-library.dll"), nullptr);
}

} // namespace
