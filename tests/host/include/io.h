// Stand-in for the C runtime's descriptor calls the Windows writer uses:
// the modes of its standard output, and the handle behind it.
#pragma once

#include <stdio.h>

#define _O_TEXT 0x4000
#define _O_BINARY 0x8000

int _fileno(FILE *stream);
int _setmode(int fd, int mode);
intptr_t _get_osfhandle(int fd);
