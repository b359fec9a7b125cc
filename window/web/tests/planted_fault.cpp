#include <cstdlib>
#include <emscripten/emscripten.h>
#include <stdexcept>

// The page's module with a fault planted in the first call that its main makes into the page,
// for the decimal separator, which the link (-Wl,--wrap) sends here. The page's address names
// the fault: ?fault=unknown (a C++ exception of no standard type), abort, trap or script (an
// error of the page's script); with any other, a C++ exception.

EM_JS(int, kevrane_planted_fault, (), {
    const fault = new URLSearchParams(location.search).get('fault');
    return [ 'unknown', 'abort', 'trap', 'script' ].indexOf(fault) + 1;
});
EM_JS(void, kevrane_planted_script_error, (),
      { throw new Error('A script error planted at the start.'); });

extern "C" void __wrap_kevrane_decimal_separator(char * /*buffer*/, int /*size*/)
{
    switch (kevrane_planted_fault()) {
    case 1:
        throw 1;
    case 2:
        std::abort();
    case 3:
        __builtin_trap();
    case 4:
        kevrane_planted_script_error();
        return;
    default:
        throw std::runtime_error("A C++ exception planted at the start.");
    }
}
