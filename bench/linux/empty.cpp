// The floor for start-up and size: a program that opens the display, as
// any X client must, answers one command line with one line, as the helper
// answers its first add, and ends when its input does.
#include <stdio.h>
#include <unistd.h>

#include <xcb/xcb.h>

int main()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    char line[256];
    if (!fgets(line, sizeof line, stdin))
        return 1;
    fputs("registered 1\n", stdout);
    fflush(stdout);
    while (fgets(line, sizeof line, stdin)) {
    }
    xcb_disconnect(c);
    return 0;
}
