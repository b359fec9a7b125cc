# Builds the page and the engine's tests for WebAssembly with Debian's emscripten, the tests run
# under node. Needs no Qt.
#   cmake -S . -B build-web --toolchain cmake/emscripten.cmake
find_program(KEVRANE_NODE NAMES node nodejs REQUIRED)
# node's own fetch() cannot read the file: URL that emscripten 3.1.6's loader hands it for the
# .wasm beside a test; without fetch the loader reads the file itself.
set(CMAKE_CROSSCOMPILING_EMULATOR "${KEVRANE_NODE};--no-experimental-fetch")
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# emcc's optimiser is a node script that needs Debian's acorn, found by a node of Debian's own
# but not by one installed from elsewhere.
set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=/usr/share/nodejs")
