/* Key events for a KWin compositor, through its org_kde_kwin_fake_input
 * protocol: what XTest is on X11, and the only way a headless test reaches
 * KWin's global shortcuts (XTest through XWayland does not). KWin offers the
 * protocol only to a program a .desktop file names with
 * X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input.
 *
 * Reads lines "down CODE" and "up CODE" on standard input, CODE a Linux
 * evdev key code (an X keycode less 8), and answers each with "ok" once the
 * compositor has handled it (a round trip), or "error" if it is gone. */
#include "fake-input-client-protocol.h"

#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input *fake_input;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

int main(void)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "fake_input: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    if (wl_display_roundtrip(display) < 0 || fake_input == NULL) {
        fprintf(stderr, "fake_input: the compositor offers no org_kde_kwin_fake_input version 4 to this program\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "hotkey tests", "key events for the desktop tests");
    if (wl_display_roundtrip(display) < 0)
        return 1;
    printf("ready\n");
    fflush(stdout);

    char line[64];
    while (fgets(line, sizeof line, stdin) != NULL) {
        char what[8];
        unsigned code;
        if (sscanf(line, "%7s %u", what, &code) != 2 || (strcmp(what, "down") != 0 && strcmp(what, "up") != 0)) {
            printf("error\n");
            fflush(stdout);
            continue;
        }
        org_kde_kwin_fake_input_keyboard_key(fake_input, code, strcmp(what, "down") == 0 ? 1 : 0);
        printf(wl_display_roundtrip(display) < 0 ? "error\n" : "ok\n");
        fflush(stdout);
    }
    wl_display_disconnect(display);
    return 0;
}
