// A peer design: it looks at the whole keyboard every 20 ms with
// xcb_query_keymap, as polling hotkey libraries do, and writes "press 1"
// when Ctrl and the key are first seen down together.
//   bench_linux_poll_peer KEYCODE CONTROL_KEYCODE
// Writes "0" once it looks; ends on SIGTERM.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <xcb/xcb.h>

static bool Down(const uint8_t *keys, int code) { return (keys[code / 8] >> (code % 8)) & 1; }

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    int key = atoi(argv[1]), control = atoi(argv[2]);
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    puts("0");
    fflush(stdout);
    bool was = false;
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        xcb_query_keymap_reply_t *map = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
        if (!map)
            return 1;
        bool down = Down(map->keys, key) && Down(map->keys, control);
        free(map);
        if (down && !was) {
            puts("press 1");
            fflush(stdout);
        }
        was = down;
        next.tv_nsec += 20000000;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}
