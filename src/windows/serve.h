// main2 --serve: any number of hotkeys for one caller, driven by commands on
// standard input, with presses and releases on standard output.
#pragma once

#include <windows.h>

// The window procedure of the serve form's hidden window.
LRESULT CALLBACK ServeProc(HWND hwnd, UINT Message, WPARAM wParam, LPARAM lParam);

// Serves `hwnd`'s hotkeys until standard input ends (0) or a quit message
// comes (its code); 1 if the reader could not be started.
int Serve(HWND hwnd);
