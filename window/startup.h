#pragma once

// Process set-up that the program and the benchmark's window share.
namespace kevrane::startup {

// Tunes the window system connection for this program. Call before the application exists.
void preparePlatform();

} // namespace kevrane::startup
