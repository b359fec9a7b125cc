#include <cstdlib>
#include <emscripten/emscripten.h>
#include <stdexcept>

// The page's module with a fault planted in its calls into the page, which the link
// (-Wl,--wrap) sends here. The page's address names the fault: ?fault=exception, unknown (a C++
// exception of no standard type), abort, trap or script (an error of the page's script) in the
// first call that main makes, for the decimal separator; or late, a C++ exception where the
// controls are placed again once the page's element carries the attribute data-planted-fault,
// which a test sets after the start.

enum class Fault { Exception, Unknown, Abort, Trap, Script, Late };

EM_JS(int, kevrane_planted_fault, (), {
    const faults = [ 'exception', 'unknown', 'abort', 'trap', 'script', 'late' ];
    return Math.max(faults.indexOf(new URLSearchParams(location.search).get('fault')), 0);
});
EM_JS(int, kevrane_planted_fault_due, (),
      { return document.documentElement.hasAttribute('data-planted-fault') ? 1 : 0; });
EM_JS(void, kevrane_planted_script_error, (),
      { throw new Error('A script error planted at the start.'); });

extern "C" void __real_kevrane_decimal_separator(char *buffer, int size);
extern "C" int __real_kevrane_room_width();

extern "C" void __wrap_kevrane_decimal_separator(char *buffer, int size)
{
    switch (static_cast<Fault>(kevrane_planted_fault())) {
    case Fault::Exception:
        throw std::runtime_error("A C++ exception planted at the start.");
    case Fault::Unknown:
        throw 1;
    case Fault::Abort:
        std::abort();
    case Fault::Trap:
        __builtin_trap();
    case Fault::Script:
        kevrane_planted_script_error();
        return;
    case Fault::Late:
        __real_kevrane_decimal_separator(buffer, size);
        return;
    }
}

extern "C" int __wrap_kevrane_room_width()
{
    if (static_cast<Fault>(kevrane_planted_fault()) == Fault::Late &&
        kevrane_planted_fault_due() != 0) {
        throw std::runtime_error("A C++ exception planted after the start.");
    }
    return __real_kevrane_room_width();
}
