// Standard output on Linux: written by write(2) itself, so that a line is
// never left in a buffer, and never lost where a caller gave us a
// non-blocking pipe, whose write takes what fits and refuses the rest.
#include "output.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

void WriteWhole(const char *bytes, size_t n)
{
    while (n > 0) {
        ssize_t done = write(STDOUT_FILENO, bytes, n);
        if (done > 0) {
            bytes += done;
            n -= (size_t)done;
        } else if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Full: wait until the reader has taken some, then the rest.
            struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
            if (poll(&out, 1, -1) < 0 && errno != EINTR)
                return;
        } else if (done < 0 && errno != EINTR) {
            // Nobody reads it (EPIPE), or there is none: the line goes nowhere, as on Windows.
            return;
        }
    }
}
