// A peer design: it sees every key of every client through the RECORD
// extension, as hook libraries do, and writes "press 1" when the key goes
// down with Ctrl held.
//   bench_linux_record_peer KEYCODE CONTROL_KEYCODE
// Writes "0" once it records; ends on SIGTERM.
#include <stdio.h>
#include <stdlib.h>

#include <xcb/record.h>
#include <xcb/xcb.h>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    int key = atoi(argv[1]), control = atoi(argv[2]);
    // One connection to set the context up, another that the recorded data
    // comes on, since enabling a context takes its connection over.
    xcb_connection_t *c = xcb_connect(nullptr, nullptr), *data = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) || xcb_connection_has_error(data))
        return 1;
    xcb_record_context_t context = xcb_generate_id(c);
    xcb_record_client_spec_t all = XCB_RECORD_CS_ALL_CLIENTS;
    xcb_record_range_t range = {};
    range.device_events.first = XCB_KEY_PRESS;
    range.device_events.last = XCB_KEY_RELEASE;
    xcb_generic_error_t *e = xcb_request_check(c, xcb_record_create_context_checked(c, context, 0, 1, 1, &all, &range));
    if (e) {
        free(e);
        puts("-1");
        return 1;
    }
    xcb_record_enable_context_cookie_t cookie = xcb_record_enable_context(data, context);
    bool ctrl = false, first = true;
    // One reply per batch of recorded data, all to the one request.
    while (xcb_record_enable_context_reply_t *r = xcb_record_enable_context_reply(data, cookie, nullptr)) {
        if (first) {
            puts("0");
            fflush(stdout);
            first = false;
        }
        const uint8_t *bytes = xcb_record_enable_context_data(r);
        int n = xcb_record_enable_context_data_length(r);
        // From the server: whole 32-byte events, type then key code.
        for (int at = 0; r->category == 0 && at + 32 <= n; at += 32) {
            int type = bytes[at] & 0x7f, code = bytes[at + 1];
            if (code == control)
                ctrl = type == XCB_KEY_PRESS;
            else if (code == key && type == XCB_KEY_PRESS && ctrl) {
                puts("press 1");
                fflush(stdout);
            }
        }
        free(r);
    }
    return 1;
}
