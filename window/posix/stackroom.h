#pragma once

#include <cstdint>
#include <optional>

// How many runs may nest on the calling thread's stack. Each nested run and the event dispatch
// around it take a few kilobytes; the bound leaves the rest of the stack to everything else, so
// that no flood of clicks can exhaust it, whatever stack limit the program was started with.
int nestingBoundForThisStack();

// The calling thread's stack, as the addresses of its lowest byte and of the byte above its
// highest; nothing where the system cannot tell.
struct StackSpan
{
    std::uintptr_t lowest;
    std::uintptr_t end;
};
std::optional<StackSpan> thisThreadsStack();
