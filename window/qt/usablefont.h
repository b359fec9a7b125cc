#pragma once

// Once the application exists, before the window is made: when the window's font, with every
// font that the font system would stand in for it, cannot draw a character of the window's texts
// (their letters, the digits and the decimal separator), ends the program with one line that
// says so and names a package that provides a font, and status 1. A window of boxes shows
// nothing.
namespace kevrane::startup {

void refuseAFontThatCannotDrawTheTexts();

} // namespace kevrane::startup
