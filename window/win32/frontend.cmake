# The Win32 window, cross-built with MinGW-w64 (cmake/mingw-w64-x86_64.cmake). Its tests, the
# engine's too, run under Wine.
if(KEVRANE_WINDOW AND NOT WIN32)
    message(FATAL_ERROR "The win32 front-end is built with a Windows compiler: scripts/setup "
        "--windows, or --toolchain cmake/mingw-w64-x86_64.cmake")
endif()
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    # The tests run under Wine, each in a prefix of its own under this build folder's wine/
    # (kevrane_wine_test); by hand, the emulator uses wine/prefix.
    set(KEVRANE_WINE_DIR "${CMAKE_BINARY_DIR}/wine")
    set(CMAKE_CROSSCOMPILING_EMULATOR "${KEVRANE_WINE_DIR}/run")
    file(CONFIGURE OUTPUT "${CMAKE_CROSSCOMPILING_EMULATOR}" @ONLY CONTENT [[#!/bin/sh
exec '@PROJECT_SOURCE_DIR@/cmake/wine-run' "${KEVRANE_WINEPREFIX:-@KEVRANE_WINE_DIR@/prefix}" "$@"
]])
    file(CHMOD "${CMAKE_CROSSCOMPILING_EMULATOR}" PERMISSIONS OWNER_READ OWNER_WRITE
        OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
# A test that runs Wine gets a prefix of its own, named after it, in KEVRANE_WINEPREFIX: one
# wineserver serves one X display, and one that serves programs on several loses their input.
# The remaining arguments are more of the test's properties.
function(kevrane_wine_test name)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "KEVRANE_WINEPREFIX=${KEVRANE_WINE_DIR}/${name}" ${ARGN})
endfunction()
