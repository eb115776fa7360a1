// Standard output on Windows: through the C runtime's stream, whose text
// mode turns each LF into CR LF (or leaves it, where the caller handed the
// descriptor over in binary mode, as Node.js does), flushed at once.
#include "output.h"

#include <stdio.h>

void WriteWhole(const char *bytes, size_t n)
{
    fwrite(bytes, 1, n, stdout);
    fflush(stdout);
}
