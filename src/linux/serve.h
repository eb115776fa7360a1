// main2 --serve on Linux: every hotkey of one caller, driven by commands on
// standard input, with presses and releases on standard output.
#pragma once

// Serves until standard input ends (0) or the X server goes away (1).
int Serve();
