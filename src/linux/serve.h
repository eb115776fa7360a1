// main2 --serve on Linux: every hotkey of one caller, driven by commands on
// standard input, with presses and releases on standard output, through
// X11 grabs or through the desktop's GlobalShortcuts portal.
#pragma once

#include "core.h"

// What serves the hotkeys: the core's backend, and a connection to wait on
// with what to do with what comes on it.
struct Backend {
    ServeBackend serve;
    int fd;
    short (*events)();       // poll() events to wait for on fd
    int (*timeoutMs)();      // how long until it needs to run again, -1 for no limit
    bool (*process)();       // handles what came; false once its peer has gone
    void (*commandsRead)();  // the commands of one read are all in
    bool (*holding)();       // NULL, or true while its input is to be left unread
};

// Through the X server's key grabs, on the display OpenDisplay opened.
Backend X11Backend();

// Serves until standard input ends (0) or the backend's peer goes away (1).
int Serve(const Backend *backend);
