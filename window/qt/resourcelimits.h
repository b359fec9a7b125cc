#pragma once

// The limits on the process that a shell or a service manager sets (ulimit -v, -d and -s), held
// against what the window measurably needs on the platform it will open, before the toolkit
// allocates anything: below a need, the toolkit would crash, hang, or show a window that then
// vanishes, so the program ends instead, with one line that names the limit and the need, and
// status 1. From here on, the toolkit's threads share the one malloc arena, so that each costs
// its stack alone. Call at the start of main(), before anything of Qt; the application's own
// refusal of a thread or of the window's pixels (displayopening.h) stays behind it.
namespace kevrane::commandline {
struct Parsed;
}

namespace kevrane::startup {

void refuseLimitsBelowTheWindowsNeeds(const commandline::Parsed &commandLine);

} // namespace kevrane::startup
