# The page, built by emscripten (cmake/emscripten.cmake), its tests run under node and in the
# browsers.
if(KEVRANE_WINDOW AND NOT EMSCRIPTEN)
    message(FATAL_ERROR "The web front-end is built with emscripten: scripts/setup --web, or "
        "--toolchain cmake/emscripten.cmake")
endif()
# The engine's run-time errors are C++ exceptions, which emscripten ignores by default.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
