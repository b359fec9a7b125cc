#pragma once

// Resource ids shared by resources.rc and the code that loads them.
#define KEVRANE_ICON 1
