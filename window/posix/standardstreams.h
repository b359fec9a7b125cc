#pragma once

#include "commandline.h"

namespace kevrane::startup {

// Opens each of the standard descriptors 0, 1 and 2 that is closed on /dev/null. Call first:
// otherwise the next file opened, the display connection above all, would take its number and
// receive whatever is written to that stream.
void openClosedStandardStreams();

// Writes the command line's answer to the standard stream it is for, and gives the exit status:
// the answer's, or when the stream would not take it (closed, or a full disk), the status of an
// answer undelivered, and a line on the standard error that says why. Call it before
// openClosedStandardStreams(), so that a stream the caller closed is reported as closed.
int deliver(const commandline::Answer &answer);

} // namespace kevrane::startup
