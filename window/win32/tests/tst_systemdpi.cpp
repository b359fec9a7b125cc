/*
 * Asks each systemdpi function the same question twice, with Source::Newest and Source::Fallback,
 * and expects equal answers. The font and icon tests take their DPI from a list, while the frame
 * and window test uses the screen's own. Both sources must work on the system that runs the tests.
 */
#include "systemdpi.h"

#include <gtest/gtest.h>

#include <string>
#include <windows.h>

// The fallbacks for Windows before 10 1607, held to what the DPI-aware functions answer where
// the system has both: the message font and the icons' sizes at every scale, and the frame and
// a window's DPI at the system's, the only one the older functions know.

namespace {

namespace systemdpi = kevrane::systemdpi;

UINT screenDpi()
{
    // A null window gives the device context of the whole screen, which has to be released after
    // use.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

class AtEveryScale : public ::testing::TestWithParam<UINT>
{};

TEST_P(AtEveryScale, TheFallbackGivesTheMessageFontOfTheNewerFunction)
{
    const UINT dpi = GetParam();
    NONCLIENTMETRICSW newest{};
    NONCLIENTMETRICSW fallback{};
    // Both calls must succeed before any comparison: two structures left at zero would otherwise
    // match.
    ASSERT_TRUE(systemdpi::nonClientMetrics(newest, dpi, systemdpi::Source::Newest));
    ASSERT_TRUE(systemdpi::nonClientMetrics(fallback, dpi, systemdpi::Source::Fallback));
    EXPECT_EQ(fallback.lfMessageFont.lfHeight, newest.lfMessageFont.lfHeight);
    // The names are character arrays; as strings they are compared by content up to the
    // terminator, not by address.
    EXPECT_EQ(std::wstring(fallback.lfMessageFont.lfFaceName),
              std::wstring(newest.lfMessageFont.lfFaceName));
    EXPECT_EQ(fallback.lfCaptionFont.lfHeight, newest.lfCaptionFont.lfHeight);
}

TEST_P(AtEveryScale, TheFallbackGivesTheIconSizesOfTheNewerFunction)
{
    const UINT dpi = GetParam();
    for (const int metric : {SM_CXSMICON, SM_CYSMICON, SM_CXICON, SM_CYICON}) {
        SCOPED_TRACE(metric);
        EXPECT_EQ(systemdpi::systemMetric(metric, dpi, systemdpi::Source::Fallback),
                  systemdpi::systemMetric(metric, dpi, systemdpi::Source::Newest));
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, AtEveryScale, ::testing::Values(96U, 120U, 144U, 192U, 288U),
                         [](const auto &row) { return std::to_string(row.param); });

TEST(AtTheSystemScale, TheFallbackGivesTheFrameAndTheWindowsDpiOfTheNewerFunctions)
{
    const UINT dpi = screenDpi();
    // One style has a sizing border and the other has not, so two kinds of frame are compared.
    for (const DWORD style : {DWORD{WS_OVERLAPPEDWINDOW}, DWORD{WS_POPUP | WS_CAPTION}}) {
        SCOPED_TRACE(style);
        // Both rectangles start as the same client area. The frame grows outwards from it, so left
        // and top turn negative.
        RECT newest{0, 0, 435, 215};
        RECT fallback = newest;
        ASSERT_TRUE(systemdpi::adjustWindowRect(newest, style, 0, dpi, systemdpi::Source::Newest));
        ASSERT_TRUE(
            systemdpi::adjustWindowRect(fallback, style, 0, dpi, systemdpi::Source::Fallback));
        EXPECT_EQ(fallback.left, newest.left);
        EXPECT_EQ(fallback.top, newest.top);
        EXPECT_EQ(fallback.right, newest.right);
        EXPECT_EQ(fallback.bottom, newest.bottom);
    }

    // STATIC is a class of the system's, so nothing needs registering, and the window is never
    // shown.
    const HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(systemdpi::forWindow(window, systemdpi::Source::Fallback),
              systemdpi::forWindow(window, systemdpi::Source::Newest));
    // Without a source named, the answer must be that of the newer function itself.
    EXPECT_EQ(systemdpi::forWindow(window), GetDpiForWindow(window));
    DestroyWindow(window);
}

} // namespace
