// main2 --serve: any number of hotkeys for one caller, driven by commands on
// standard input, with presses and releases on standard output.
#pragma once

#include <windows.h>

// One report line, written and flushed at once (main2.cpp).
void WriteLine(const char *line);

// The window procedure of the serve form's hidden window.
LRESULT CALLBACK ServeProc(HWND hwnd, UINT Message, WPARAM wParam, LPARAM lParam);

// Starts reading commands for `hwnd`; false if the reader could not start.
// The caller then runs the message loop: it ends at the end of standard input.
bool StartServing(HWND hwnd);
