#include "grab.h"

#include "keys.h"
#include "protocol.h"

// xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/uio.h>
#include <unistd.h>

xcb_connection_t *conn;
Keyboard keyboard;

static xcb_window_t root;
static uint8_t xkbEvent;  // XKB's event code, 0 without XKB

// XInput's two requests go out through xcb's own interface for extensions,
// with xinput.h's layouts: so the program needs no libxcb-xinput, which a
// desktop without Qt often lacks.
static xcb_extension_t xinputId = {"XInputExtension", 0};
static uint8_t xinputOpcode;        // 0 without XInput
static unsigned int xinputVersion;  // the version's request, answered by the first round trip
static int seesReleases = -1;       // not known until that answer is read

// Every state of the keyboard's locks that leaves the combination's own
// modifiers alone; a lock with no bit, or a bit of the combination's, is left
// out. A key that needs Num Lock on has only the states with it.
static void FindLockStates(Combination *combination, bool numLockOn)
{
    uint16_t locks[3] = {keyboard.capsLock, keyboard.numLock, keyboard.scrollLock};
    uint16_t taken = combination->mask;
    combination->nLockStates = 1;
    combination->lockStates[0] = 0;
    if (numLockOn && keyboard.numLock != 0 && (keyboard.numLock & taken) == 0) {
        combination->lockStates[0] = keyboard.numLock;
        taken |= keyboard.numLock;
    }
    for (uint16_t lock : locks) {
        if (lock == 0 || (lock & taken) != 0)
            continue;
        taken |= lock;
        for (int i = 0, n = combination->nLockStates; i < n; i++)
            combination->lockStates[combination->nLockStates++] = (uint16_t)(combination->lockStates[i] | lock);
    }
}

// Detectable auto-repeat and map notices, where the server has XKB (every
// one in use does). Without it repeats come as release and press pairs, and
// a map change as the core MappingNotify. Nothing here is waited for: the
// server takes the requests in order, and an error would come as an event
// that nobody handles. The first command's round trip carries them.
static void UseXkb()
{
    const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(conn, &xcb_xkb_id);
    if (xkb == NULL || !xkb->present)
        return;
    // ReadKeyboard has told XKB the version we speak.
    const uint32_t repeat = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_discard_reply(conn, xcb_xkb_per_client_flags(conn, XCB_XKB_ID_USE_CORE_KBD, repeat, repeat, 0, 0, 0).sequence);
    // A client that uses XKB gets no core MappingNotify for a new layout: these instead.
    const uint16_t notices = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    xcb_xkb_select_events(conn, XCB_XKB_ID_USE_CORE_KBD, notices, 0, notices, 0xFF, 0xFF, NULL);
    xkbEvent = xkb->first_event;
}

// `text` as one line's worth of `out[size]`: control bytes as blanks, the
// blanks at the end dropped, cut at a character's start where it is too long.
static void OneLine(const char *text, char *out, size_t size)
{
    size_t n = 0;
    for (; text[n] != '\0' && n + 1 < size; n++)
        out[n] = (unsigned char)text[n] < 0x20 || text[n] == 0x7f ? ' ' : text[n];
    if (text[n] != '\0')
        while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80)
            n--;
    while (n > 0 && out[n - 1] == ' ')
        n--;
    out[n] = '\0';
}

// Tells on standard error why there is no display: CAUSE_NO_DISPLAY and the
// cause, in the words PROTOCOL.md lists, with X's own reason where it gave one.
static bool NoDisplay(const char *format, const char *reason)
{
    const char *name = getenv("DISPLAY");
    char display[128], why[256], line[512];
    OneLine(name != NULL ? name : "", display, sizeof display);
    OneLine(reason, why, sizeof why);
    if (display[0] == '\0')
        format = "DISPLAY is not set";
    int n = snprintf(line, sizeof line - 1, format, display, why);
    if (n < 0)
        return false;
    if ((size_t)n > sizeof line - 2)
        n = (int)sizeof line - 2;
    line[n] = '\n';
    line[n + 1] = '\0';
    fputs(CAUSE_NO_DISPLAY, stderr);
    fputs(line, stderr);
    return false;
}

// Connects to DISPLAY. libxcb writes a server's reason for turning us away
// ("Authorization required...") straight to standard error, with nothing
// around it to say what it is: a pipe stands in for standard error during
// the connect, and the reason goes into our own line.
static xcb_connection_t *Connect(char *reason, size_t size)
{
    reason[0] = '\0';
    int fds[2] = {-1, -1};
    int saved = dup(STDERR_FILENO);
    if (saved < 0 || pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0 || dup2(fds[1], STDERR_FILENO) < 0) {
        if (saved >= 0)
            close(saved);
        if (fds[0] >= 0) {
            close(fds[0]);
            close(fds[1]);
        }
        return xcb_connect(NULL, NULL);
    }
    close(fds[1]);
    xcb_connection_t *connection = xcb_connect(NULL, NULL);
    dup2(saved, STDERR_FILENO);
    close(saved);
    ssize_t n = read(fds[0], reason, size - 1);
    close(fds[0]);
    reason[n > 0 ? n : 0] = '\0';
    return connection;
}

static unsigned int SendXInput(uint8_t opcode, bool isVoid, void *body, size_t size, int flags)
{
    xcb_protocol_request_t request = {2, &xinputId, opcode, isVoid};
    // xcb writes the request's header, and needs the two parts before ours.
    struct iovec parts[4];
    parts[2].iov_base = body;
    parts[2].iov_len = size;
    parts[3].iov_base = NULL;
    parts[3].iov_len = -size & 3;
    return xcb_send_request(conn, flags, parts + 2, &request);
}

// Raw events reach a client whatever grab is active only if it says it
// speaks XInput 2.1; nothing waits for the answer here.
static void AskXInputVersion()
{
    const xcb_query_extension_reply_t *xinput = xcb_get_extension_data(conn, &xinputId);
    if (xinput == NULL || !xinput->present)
        return;
    xinputOpcode = xinput->major_opcode;
    xcb_input_xi_query_version_request_t ask = {};
    ask.major_version = 2;
    ask.minor_version = 1;
    xinputVersion = SendXInput(XCB_INPUT_XI_QUERY_VERSION, false, &ask, sizeof ask, XCB_REQUEST_CHECKED);
}

bool OpenDisplay()
{
    char reason[1024];
    conn = Connect(reason, sizeof reason);
    switch (xcb_connection_has_error(conn)) {
    case 0:
        break;
    case XCB_CONN_ERROR:
        return reason[0] != '\0' ? NoDisplay("the X server at %s refused the connection: %s", reason)
                                 : NoDisplay("nothing answers at %s", "");
    case XCB_CONN_CLOSED_PARSE_ERR:
        return NoDisplay("DISPLAY=%s names no display", "");
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return NoDisplay("the X server at %s has no such screen", "");
    default:
        return NoDisplay("the connection to %s failed", "");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(conn));
    if (screens.rem == 0)
        return NoDisplay("the X server at %s has no such screen", "");
    root = screens.data->root;
    // The extension's codes come with the modifier map's answer; XKB's own map takes one more round trip.
    xcb_prefetch_extension_data(conn, &xcb_xkb_id);
    xcb_prefetch_extension_data(conn, &xinputId);
    if (!ReadKeyboard(conn, &keyboard))
        return NoDisplay("the X server at %s did not answer", "");
    UseXkb();
    AskXInputVersion();
    return true;
}

bool Resolve(unsigned vk, unsigned mods, Combination *combination)
{
    *combination = Combination();
    combination->nCodes = KeycodesOf(&keyboard, KeysymOfVk(vk), combination->codes);
    if (combination->nCodes == 0 || !ModifierMask(&keyboard, mods, &combination->mask))
        return false;
    FindLockStates(combination, OnlyWithNumLock(vk));
    return true;
}

bool ServerKeeps(const Combination *combination, unsigned mods)
{
    // The function keys' type takes its terminal level at Control+Alt alone:
    // with Shift it is another level, and Super it does not look at.
    if ((mods & (MODS_CONTROL | MODS_ALT | MODS_SHIFT)) != (MODS_CONTROL | MODS_ALT))
        return false;
    for (int i = 0; i < combination->nCodes; i++)
        if (SwitchesTerminal(&keyboard, combination->codes[i]))
            return true;
    return false;
}

bool SameCombination(const Combination *a, const Combination *b)
{
    if (a->mask != b->mask || a->nCodes != b->nCodes || a->nLockStates != b->nLockStates)
        return false;
    for (int i = 0; i < a->nCodes; i++)
        if (a->codes[i] != b->codes[i])
            return false;
    for (int i = 0; i < a->nLockStates; i++)
        if (a->lockStates[i] != b->lockStates[i])
            return false;
    return true;
}

bool Overlaps(const Combination *a, const Combination *b)
{
    if (a->mask != b->mask)
        return false;
    for (int i = 0; i < a->nCodes; i++)
        for (int j = 0; j < b->nCodes; j++)
            if (a->codes[i] == b->codes[j])
                return true;
    return false;
}

// Key code c of the combination with lock state s.
static void UngrabVariant(const Combination *combination, int c, int s)
{
    xcb_ungrab_key(conn, combination->codes[c], root, (uint16_t)(combination->mask | combination->lockStates[s]));
}

void SendGrabs(const Combination *combination, Grabs *grabs)
{
    grabs->n = 0;
    for (int c = 0; c < combination->nCodes; c++)
        for (int s = 0; s < combination->nLockStates; s++)
            grabs->cookies[grabs->n++] =
                xcb_grab_key_checked(conn, 0, root, (uint16_t)(combination->mask | combination->lockStates[s]),
                                     combination->codes[c], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
}

int CheckGrabs(const Combination *combination, const Grabs *grabs)
{
    // The first check waits for the server to answer every request sent so far.
    int refusal = 0;
    bool taken[KEYBOARD_MAX_CODES * 8];
    for (int i = 0; i < grabs->n; i++) {
        xcb_generic_error_t *error = xcb_request_check(conn, grabs->cookies[i]);
        taken[i] = error == NULL;
        if (error != NULL && refusal == 0)
            refusal = error->error_code;
        free(error);
    }
    if (refusal == 0)
        return 0;
    int i = 0;
    bool ungrabbed = false;
    for (int c = 0; c < combination->nCodes; c++) {
        for (int s = 0; s < combination->nLockStates; s++) {
            if (taken[i++]) {
                UngrabVariant(combination, c, s);
                ungrabbed = true;
            }
        }
    }
    // Let go of before the refusal is told: another client may take them at once.
    if (ungrabbed)
        RoundTrip();
    return refusal;
}

int GrabCombination(const Combination *combination)
{
    Grabs grabs;
    SendGrabs(combination, &grabs);
    return CheckGrabs(combination, &grabs);
}

void UngrabCombination(const Combination *combination)
{
    for (int c = 0; c < combination->nCodes; c++)
        for (int s = 0; s < combination->nLockStates; s++)
            UngrabVariant(combination, c, s);
}

void RoundTrip() { free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), NULL)); }

bool SeesReleases()
{
    if (seesReleases < 0) {
        xcb_input_xi_query_version_reply_t *reply = NULL;
        xcb_generic_error_t *error = NULL;
        if (xinputVersion != 0)
            reply = (xcb_input_xi_query_version_reply_t *)xcb_wait_for_reply(conn, xinputVersion, &error);
        seesReleases = reply != NULL &&
                       (reply->major_version > 2 || (reply->major_version == 2 && reply->minor_version >= 1));
        free(reply);
        free(error);
    }
    return seesReleases == 1;
}

void WatchReleases(bool watch)
{
    struct {
        xcb_input_xi_select_events_request_t request;
        xcb_input_event_mask_t mask;
        uint32_t bits;
    } select = {};
    select.request.window = root;
    select.request.num_mask = 1;
    // The master keyboard's: one release however many keyboards are plugged in.
    select.mask.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    select.mask.mask_len = 1;
    select.bits = watch ? XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE : 0;
    SendXInput(XCB_INPUT_XI_SELECT_EVENTS, true, &select, sizeof select, 0);
}

xcb_keycode_t ReleaseOf(const xcb_generic_event_t *event)
{
    if ((event->response_type & 0x7F) != XCB_GE_GENERIC || xinputOpcode == 0)
        return 0;
    const xcb_input_raw_key_release_event_t *raw = (const xcb_input_raw_key_release_event_t *)event;
    if (raw->extension != xinputOpcode || raw->event_type != XCB_INPUT_RAW_KEY_RELEASE)
        return 0;
    return (xcb_keycode_t)raw->detail;
}

void LetKeyboardGo()
{
    xcb_ungrab_keyboard(conn, XCB_CURRENT_TIME);
    xcb_flush(conn);
}

uint16_t ModifiersOf(uint16_t state)
{
    return (uint16_t)(state & 0xFF & ~(keyboard.capsLock | keyboard.numLock | keyboard.scrollLock));
}

bool MapChanged(const xcb_generic_event_t *event)
{
    uint8_t type = event->response_type & 0x7F;
    bool changed = type == XCB_MAPPING_NOTIFY;
    if (xkbEvent != 0 && type == xkbEvent) {
        // Every XKB event carries its own type in the byte after the event code.
        uint8_t xkbType = ((const uint8_t *)event)[1];
        changed = xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY;
    }
    if (!changed)
        return false;
    // The old map stays in use if the new one cannot be read.
    Keyboard fresh = Keyboard();
    if (!ReadKeyboard(conn, &fresh))
        return false;
    FreeKeyboard(&keyboard);
    keyboard = fresh;
    return true;
}
