// The focused window of the hold tests: an X client of the tests' own that
// maps a window, takes the input focus, and writes a line for every key
// event X gives it, as a text field would get them:
//   ready       the window has the focus; keys typed from now on come here
//   down CODE   a key press, its keycode in decimal (a repeat too)
//   up CODE     a key release
//   grabbed     a client has grabbed the keyboard: keys go to it, not here
//   ungrabbed   it has let go: keys come here again
// It ends when its standard input does, or with status 1 if X fails it.
#include <xcb/xcb.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static bool Say(const char *word, unsigned code)
{
    char line[32];
    int n = code != 0 ? snprintf(line, sizeof line, "%s %u\n", word, code) : snprintf(line, sizeof line, "%s\n", word);
    return write(STDOUT_FILENO, line, (size_t)n) == n;
}

int main()
{
    xcb_connection_t *conn = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(conn))
        return 1;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    xcb_window_t window = xcb_generate_id(conn);
    // Override-redirect: no window manager on the test's own display to wait for.
    const uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                      XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      values);
    xcb_map_window(conn, window);
    xcb_flush(conn);

    // The focus can be set only once the window is viewable.
    xcb_generic_event_t *event;
    while ((event = xcb_wait_for_event(conn)) != NULL && (event->response_type & 0x7F) != XCB_MAP_NOTIFY)
        free(event);
    if (event == NULL)
        return 1;
    free(event);
    xcb_generic_error_t *error =
        xcb_request_check(conn, xcb_set_input_focus_checked(conn, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME));
    if (error != NULL)
        return 1;
    if (!Say("ready", 0))
        return 1;

    struct pollfd fds[2] = {{xcb_get_file_descriptor(conn), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while ((event = xcb_poll_for_event(conn)) != NULL) {
            uint8_t type = event->response_type & 0x7F;
            unsigned code = ((xcb_key_press_event_t *)event)->detail;
            // The focus leaves for a grab and comes back at its end; the
            // pointer's own focus events are of no interest.
            const xcb_focus_in_event_t *focus = (const xcb_focus_in_event_t *)event;
            bool moved = (type == XCB_FOCUS_OUT || type == XCB_FOCUS_IN) && focus->detail != XCB_NOTIFY_DETAIL_POINTER;
            bool said = true;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
                said = Say(type == XCB_KEY_PRESS ? "down" : "up", code);
            else if (moved && type == XCB_FOCUS_OUT && focus->mode == XCB_NOTIFY_MODE_GRAB)
                said = Say("grabbed", 0);
            else if (moved && type == XCB_FOCUS_IN && focus->mode == XCB_NOTIFY_MODE_UNGRAB)
                said = Say("ungrabbed", 0);
            free(event);
            if (!said)
                return 1;
        }
        if (xcb_connection_has_error(conn))
            return 1;
        if (poll(fds, 2, -1) < 0)
            return 1;
        if (fds[1].revents != 0)
            return 0;
    }
}
