// Standard output on Windows: the C runtime's descriptor, written with
// WriteFile to the end. The runtime's own write drops what a pipe in
// PIPE_NOWAIT mode did not take; so the CR that its text mode puts before
// each LF is put here, where the parent left the descriptor in text mode
// (Node.js hands it over in binary mode: LF alone).
#include <windows.h>

#include "output.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

void WriteWhole(const char *bytes, size_t n)
{
    int fd = _fileno(stdout);
    // Its mode, read by setting one and putting the old one back.
    int mode = _setmode(fd, _O_BINARY);
    if (mode != -1)
        _setmode(fd, mode);
    HANDLE hOut = (HANDLE)_get_osfhandle(fd);
    if (hOut == INVALID_HANDLE_VALUE)
        return;
    char wire[512];
    while (n > 0) {
        // A piece at a time, each LF given its CR in text mode.
        DWORD length = 0;
        for (; n > 0 && length + 2 <= sizeof wire; bytes++, n--) {
            if (*bytes == '\n' && mode == _O_TEXT)
                wire[length++] = '\r';
            wire[length++] = *bytes;
        }
        for (DWORD sent = 0; sent < length;) {
            DWORD written = 0;
            // Nobody reads it, or there is none: the line goes nowhere, and the helper goes on.
            if (!WriteFile(hOut, wire + sent, length - sent, &written, NULL))
                return;
            // A full pipe in PIPE_NOWAIT mode takes nothing and has nothing to wait on: a moment, and again.
            if (written == 0)
                Sleep(1);
            sent += written;
        }
    }
}
