/*
 * Checks what the built program's file holds, by comparing its version record with
 * kevrane::appinfo and its icon group with KEVRANE_ICON_SIZES, without running it. Both reads find
 * the program through programPath; the fixture copies the version record into a buffer before its
 * test, and lookups point into that buffer. The last test makes a real form instead, sends it
 * WM_DPICHANGED for one scale and measures the icons it then gives for WM_GETICON.
 */
#include "appinfo.h"
#include "kvform.h"
#include "resources.h"
#include "utf16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

// The built program's resources, read back from its file as Explorer and the installer read
// them: the version record and the icon's sizes; and the icons that its window shows.

namespace {

// The program beside this test's folder, as the build lays them out.
std::wstring programPath()
{
    std::wstring path(MAX_PATH, L'\0');
    // The call returns the count of characters without the terminator, so this trims the unused
    // rest of the buffer.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    // From C:\b\tests\t.exe the first erase leaves C:\b\tests and the second C:\b\, with its
    // backslash kept for the name to follow.
    path.erase(path.find_last_of(L'\\'));
    path.erase(path.find_last_of(L'\\') + 1);
    return path + widen(kevrane::appinfo::kExecutable) + L".exe";
}

class VersionRecord : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test's body from running, so the tests may count on a filled
    // record_.
    void SetUp() override
    {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(programPath().c_str(), &ignored);
        ASSERT_NE(size, 0U) << "no version record in the program";
        record_.resize(size);
        ASSERT_NE(GetFileVersionInfoW(programPath().c_str(), 0, size, record_.data()), 0);
    }

    std::wstring string(const wchar_t *name)
    {
        void *value = nullptr;
        UINT length = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        // The length counts the terminator, hence the minus one below; a length of 0 must be
        // caught first, or the unsigned subtraction would wrap.
        if (VerQueryValueW(record_.data(), key.c_str(), &value, &length) == 0 || length == 0) {
            return L"(none)";
        }
        return std::wstring(static_cast<const wchar_t *>(value), length - 1);
    }

    std::vector<char> record_;
};

TEST_F(VersionRecord, GivesVersionOneAndTheTitleAsProductName)
{
    void *value = nullptr;
    UINT length = 0;
    // The root block is the fixed, numeric part of the record. The pointer leads into record_ and
    // lasts as long as that buffer does.
    ASSERT_NE(VerQueryValueW(record_.data(), L"\\", &value, &length), 0);
    const auto &fixed = *static_cast<const VS_FIXEDFILEINFO *>(value);
    // "1.00" is major 1, minor 0.
    const std::string text = kevrane::appinfo::kVersion;
    // For "1.00" the parts are "1" and "00", so major is 1 and minor 0. MAKELONG takes the low
    // word first, which makes 0x00010000.
    const auto major = static_cast<WORD>(std::stoi(text.substr(0, text.find('.'))));
    const auto minor = static_cast<WORD>(std::stoi(text.substr(text.find('.') + 1)));
    EXPECT_EQ(fixed.dwFileVersionMS, MAKELONG(minor, major));
    EXPECT_EQ(fixed.dwFileVersionLS, 0U);
    EXPECT_EQ(fixed.dwProductVersionMS, MAKELONG(minor, major));
    EXPECT_EQ(fixed.dwProductVersionLS, 0U);
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));

    const std::wstring version = widen(kevrane::appinfo::kVersion);
    EXPECT_EQ(string(L"FileVersion"), version);
    EXPECT_EQ(string(L"ProductVersion"), version);
    EXPECT_EQ(string(L"ProductName"), widen(kevrane::appinfo::kTitle));
    EXPECT_EQ(string(L"FileDescription"), widen(kevrane::appinfo::kTitle));
    EXPECT_EQ(string(L"CompanyName"), widen(kevrane::appinfo::kVendor));
    EXPECT_EQ(string(L"LegalCopyright"), widen(kevrane::appinfo::kCopyright));
    EXPECT_EQ(string(L"OriginalFilename"), widen(kevrane::appinfo::kExecutable) + L".exe");
}

// An icon group: a header of three words, then its entries, packed as in the file.
#pragma pack(push, 2)
struct IconGroupEntry
{
    // A byte cannot hold 256, so the format writes that size as 0.
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    // Ends the entry at 14 bytes. With default alignment sizeof would be 16, and entries after the
    // first would be read from the wrong place.
    WORD id;
};
#pragma pack(pop)
constexpr std::size_t kIconGroupHeader = 3 * sizeof(WORD);

TEST(ProgramIcon, HoldsADrawingForEachOfWindowsSizes)
{
    // Mapped as data, the program's code does not run and its imports are not resolved.
    const HMODULE program =
        LoadLibraryExW(programPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    const HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(KEVRANE_ICON), RT_GROUP_ICON);
    ASSERT_NE(found, nullptr);
    const auto *group = static_cast<const BYTE *>(LockResource(LoadResource(program, found)));
    WORD count = 0;
    // The count is the header's third word, 4 bytes in.
    std::memcpy(&count, group + 2 * sizeof(WORD), sizeof count);
    std::set<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        IconGroupEntry entry{};
        // Entry i starts at 6 + 14 * i, so the third one is at byte 34.
        std::memcpy(&entry, group + kIconGroupHeader + i * sizeof entry, sizeof entry);
        EXPECT_EQ(entry.width, entry.height);
        sizes.insert(entry.width == 0 ? 256 : entry.width);
    }
    // The group lies inside the mapped module, so this must come after the last read from it.
    FreeLibrary(program);
    // A missing size and an extra one both fail; several drawings of one size, as for different
    // colour depths, count once.
    EXPECT_EQ(sizes, std::set<int>({KEVRANE_ICON_SIZES}));
}

// The width and height of an icon's colour bitmap.
SIZE iconSize(HICON icon)
{
    ICONINFO info{};
    // A window without an icon gives 0 by 0, which fails the comparison rather than crashing the
    // test.
    if (icon == nullptr || GetIconInfo(icon, &info) == 0) {
        return {0, 0};
    }
    BITMAP bitmap{};
    GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    // GetIconInfo makes new bitmaps that the caller owns, so both are deleted here while the icon
    // itself is left alone.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return {bitmap.bmWidth, bitmap.bmHeight};
}

class WindowIcons : public ::testing::TestWithParam<UINT>
{};

TEST_P(WindowIcons, AreTheSizesOfTheTitleBarAndAltTabAtTheWindowsScale)
{
    const UINT dpi = GetParam();
    KVform form(GetModuleHandleW(nullptr));
    RECT suggested{};
    GetWindowRect(form.handle(), &suggested);
    // SendMessageW returns once the form has handled the change, so the icons asked for below are
    // those of the new scale. The rectangle passed is the form's present one.
    SendMessageW(form.handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    for (const auto &[which, metric] :
         {std::pair<WPARAM, int>{ICON_SMALL, SM_CXSMICON}, {ICON_BIG, SM_CXICON}}) {
        SCOPED_TRACE(which == ICON_SMALL ? "small" : "big");
        // With the usual 16 and 32 pixel icons at 96 DPI, 144 DPI expects 24 and 48.
        const int expected = GetSystemMetricsForDpi(metric, dpi);
        const SIZE shown =
            iconSize(reinterpret_cast<HICON>(SendMessageW(form.handle(), WM_GETICON, which, 0)));
        EXPECT_EQ(shown.cx, expected);
        EXPECT_EQ(shown.cy, expected);
    }
}

// 100 to 300 %; at 96 DPI no change of scale, as the window opens.
INSTANTIATE_TEST_SUITE_P(Dpi, WindowIcons, ::testing::Values(96U, 120U, 144U, 192U, 240U, 288U),
                         [](const auto &row) { return std::to_string(row.param); });

} // namespace
