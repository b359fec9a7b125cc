#pragma once

namespace kevrane::startup {

// SIGTERM (a shutdown), SIGHUP (the terminal went away) and SIGINT (Ctrl+C) end the program with
// status 0 from the moment handleClosingSignals() has put the handlers in place, the first thing
// the program does. Until the front-end watches them (while the display connects and the window
// is made) a signal ends the program at once, as a close before the window is shown would. Once
// they are watched, a signal asks the front-end to close the window as its close box does, from
// its event loop, at whatever depth of runs; should that not have ended the program within a
// second (a display that stops answering holds the loop inside the window system's library), the
// handler's own timer ends it. The handlers stay until the process is gone, so that a later
// signal, in the last of the exit too, changes nothing. A signal that the program inherited
// ignored (nohup, a shell's background job) stays ignored, and SIGPIPE is ignored, so that a
// write to a display that has gone fails as any other loss of the display does. Once per process.
void handleClosingSignals();

// From now on a signal asks for the close through the descriptor that this gives, which then
// becomes readable, once; the front-end's event loop watches it. -1 when there is no pipe to be
// had: a signal goes on ending the program at once. Once per process, after the handlers.
int watchClosingSignals();

} // namespace kevrane::startup
