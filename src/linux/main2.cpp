// main2 for Linux: reports presses of system-wide hotkeys on standard
// output, through X11 key grabs.
//
//   main2 VK [MODS]   one hotkey: "0" (grabbed) or "-1" (refused), then "786"
//                     for every press, until SIGTERM or SIGINT ends it
//   main2 --serve     every hotkey of one caller, driven by commands on
//                     standard input, with presses and releases (serve.cpp)
//
// The same protocol as main2.exe on Windows, with LF line ends; without a
// display to connect to it writes "-2" and ends with status 1. Under
// Wayland the serve form goes through the desktop's GlobalShortcuts portal
// (portal.cpp) where the session bus offers it. Built by the linux preset
// on libc and xcb; libsystemd is loaded only for the portal.
#include "arguments.h"
#include "grab.h"
#include "hotkeys.h"
#include "output.h"
#include "portal.h"
#include "protocol.h"
#include "serve.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/signalfd.h>
#include <unistd.h>

static void WriteKeyLine(int id)
{
    (void)id;
    WriteLine(LINE_PRESS "\n");
}

static void Ignore(int id) { (void)id; }

// The one-key form's caller reads its status and presses alone: that its
// hotkey went silent under a new keyboard map, and came back, is told on
// standard error, in the serve form's words.
static void TellLost(int id, unsigned long error)
{
    char line[64];
    snprintf(line, sizeof line, WORD_LOST " %d %lu\n", id, error);
    fputs(line, stderr);
}

static void TellRegained(int id)
{
    char line[32];
    snprintf(line, sizeof line, WORD_REGAINED " %d\n", id);
    fputs(line, stderr);
}

static void WriteStatus(int id, unsigned long error)
{
    (void)id;
    WriteLine(error == 0 ? LINE_REGISTERED "\n" : LINE_REFUSED "\n");
}

// The one-key form: its hotkey has id 1, and only its presses are told.
static int OneKey(int keyVal, unsigned mods)
{
    // The signals that end it come through a descriptor, into the same poll.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    int signals = -1;
    if (sigprocmask(SIG_BLOCK, &ending, NULL) == 0)
        signals = signalfd(-1, &ending, SFD_CLOEXEC);
    if (signals < 0)
        return 1;

    onPress = WriteKeyLine;
    onRelease = Ignore;
    onLost = TellLost;
    onRegained = TellRegained;
    // A refused combination is reported, but we stay: the caller decides when we go.
    if (keyVal >= 1 && keyVal <= 254) {
        StartAdd(1, (unsigned)keyVal, mods, WriteStatus);
        FinishAdds();
    } else {
        WriteLine(LINE_REFUSED "\n");
    }

    struct pollfd fds[2] = {{xcb_get_file_descriptor(conn), POLLIN, 0}, {signals, POLLIN, 0}};
    for (;;) {
        if (!HandleEvents())
            return 1;
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return 1;
        if (fds[1].revents != 0) {
            RemoveAllHotkeys();
            xcb_disconnect(conn);
            return 0;
        }
    }
}

// A Wayland session, where X11 grabs see keys only while the app's own
// windows have focus, if the compositor passes them on at all.
static bool Wayland()
{
    const char *display = getenv("WAYLAND_DISPLAY"), *type = getenv("XDG_SESSION_TYPE");
    return (display != NULL && display[0] != '\0') || (type != NULL && strcmp(type, "wayland") == 0);
}

// The serve form: through the portal under Wayland where the session bus
// offers it, or as BACKEND_VARIABLE says; else through X11 grabs.
static int ServeBy(const char *appId)
{
    const char *forced = getenv(BACKEND_VARIABLE);
    if (forced != NULL && strcmp(forced, BACKEND_PORTAL) != 0 && strcmp(forced, BACKEND_X11) != 0)
        return 2;
    bool portal = forced != NULL ? strcmp(forced, BACKEND_PORTAL) == 0 : Wayland();
    bool x11 = forced == NULL || strcmp(forced, BACKEND_X11) == 0;
    if (portal && OpenPortal(appId)) {
        Backend backend = PortalBackend();
        return Serve(&backend);
    }
    if (!x11 || !OpenDisplay()) {
        WriteLine(LINE_NO_CLASS "\n");
        return 1;
    }
    // Under Wayland with no portal: XWayland's grabs, which may not be global. The caller should know.
    if (portal) {
        fputs(WARNING_X11_UNDER_WAYLAND, stderr);
        fflush(stderr);
    }
    Backend backend = X11Backend();
    return Serve(&backend);
}

int main(int argc, char **argv)
{
    // A reader that has gone is no reason to stop, as on Windows: writes to it fail unseen.
    signal(SIGPIPE, SIG_IGN);

    Argument args[MAX_ARGUMENTS];
    int n = 0;
    for (; n + 1 < argc && n < MAX_ARGUMENTS; n++)
        args[n] = Argument{argv[n + 1], strlen(argv[n + 1])};
    Arguments arguments;
    if (!ReadArguments(args, n, &arguments))
        return 2;

    // The app id is argv's own, so ends at its NUL.
    if (arguments.serve)
        return ServeBy(arguments.appId);
    if (!OpenDisplay()) {
        WriteLine(LINE_NO_CLASS "\n");
        return 1;
    }
    return OneKey(arguments.keyVal, arguments.mods);
}
