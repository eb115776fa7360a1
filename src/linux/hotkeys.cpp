// X reports the press of a grabbed combination, and that press grabs the
// whole keyboard for us until its key is up: we let it go at once, so that
// keys typed during a hold reach the focused window. The hold's release
// then comes from XInput, whose raw key releases are asked for only while a
// hotkey is held, and which tell us of every key's release meanwhile: all
// but the held keys' are dropped. No timer, and no look at the keyboard.
#include "hotkeys.h"

#include "command.h"
#include "grab.h"
#include "protocol.h"

#include <stdlib.h>

void (*onPress)(int id);
void (*onRelease)(int id);
void (*onLost)(int id, unsigned long error);
void (*onRegained)(int id);

struct Hotkey {
    int id;
    unsigned vk, mods;
    Combination combination;  // by the map in force
    bool grabbed;             // false while the map has no key for it, or another client holds it
    bool lost;                // its caller told that it stopped firing, and not yet that it fires again
    bool leaving;             // being removed: let go of, and not to be grabbed again
    xcb_keycode_t held;       // the key of a hold in progress, 0 when none
};

static Hotkey hotkeys[COMMAND_MAX_ID];
static int nHotkeys;
static int nHeld;
static bool keyboardGrabbed;

static int Find(int id)
{
    for (int i = 0; i < nHotkeys; i++)
        if (hotkeys[i].id == id)
            return i;
    return -1;
}

// Adds sent, their answers not yet read.
struct Pending {
    int id;
    unsigned vk, mods;
    Combination combination;
    Grabs grabs;
    unsigned long refusal;  // known before the server's answer, or 0
};
#define MAX_PENDING 64
static Pending pending[MAX_PENDING];
static int nPending;
static void (*answer)(int id, unsigned long error);

// The same key and modifiers: MOD_NOREPEAT changes what is reported, not what is held.
static bool SameAsked(unsigned vk, unsigned mods, unsigned otherVk, unsigned otherMods)
{
    return vk == otherVk && (mods & ~MODS_NOREPEAT) == (otherMods & ~MODS_NOREPEAT);
}

// X would let us grab one combination twice, where Windows refuses: callers rely on the refusal.
static bool OursAlready(unsigned vk, unsigned mods, const Combination *combination)
{
    for (int i = 0; i < nHotkeys; i++) {
        const Hotkey *other = &hotkeys[i];
        if (SameAsked(vk, mods, other->vk, other->mods) ||
            (other->grabbed && Overlaps(&other->combination, combination)))
            return true;
    }
    for (int i = 0; i < nPending; i++) {
        const Pending *other = &pending[i];
        if (other->refusal == 0 &&
            (SameAsked(vk, mods, other->vk, other->mods) || Overlaps(&other->combination, combination)))
            return true;
    }
    return false;
}

void StartAdd(int id, unsigned vk, unsigned mods, void (*answered)(int id, unsigned long error))
{
    if (nPending == MAX_PENDING)
        FinishAdds();
    answer = answered;
    // Counted in only once it is checked against the others.
    Pending *add = &pending[nPending];
    add->id = id;
    add->vk = vk;
    add->mods = mods;
    add->refusal = 0;
    if (!Resolve(vk, mods, &add->combination))
        add->refusal = REFUSED_X_NO_KEY;
    else if (ServerKeeps(&add->combination, mods) || OursAlready(vk, mods, &add->combination))
        // Granted, and never heard; or ours already: refused as another's is.
        add->refusal = REFUSED_X_TAKEN;
    else
        SendGrabs(&add->combination, &add->grabs);
    nPending++;
}

void FinishAdds()
{
    // Taken off the list first: an answer may start the next adds.
    Pending done[MAX_PENDING];
    int n = nPending;
    for (int i = 0; i < n; i++)
        done[i] = pending[i];
    nPending = 0;
    for (int i = 0; i < n; i++) {
        Pending *add = &done[i];
        unsigned long error = add->refusal != 0 ? add->refusal
                                                : (unsigned long)CheckGrabs(&add->combination, &add->grabs);
        if (error == 0) {
            Hotkey *hotkey = &hotkeys[nHotkeys++];
            hotkey->id = add->id;
            hotkey->vk = add->vk;
            hotkey->mods = add->mods;
            hotkey->combination = add->combination;
            hotkey->grabbed = true;
            hotkey->lost = false;
            hotkey->leaving = false;
            hotkey->held = 0;
        }
        answer(add->id, error);
    }
}

// A hold is over: the releases are no longer asked for once none is held.
// A server without XInput 2.1 tells of a release only through the grab: with
// two hotkeys held at once the keyboard is ours until both are up, since the
// first one's grab would end at its release, and the other's release would
// go to the focused window.
static void EndHold(Hotkey *hotkey)
{
    hotkey->held = 0;
    if (--nHeld == 0 && SeesReleases())
        WatchReleases(false);
    if (nHeld == 0 && keyboardGrabbed) {
        xcb_ungrab_keyboard(conn, XCB_CURRENT_TIME);
        keyboardGrabbed = false;
    }
}

// Asked for before the keyboard is let go: a release the server handles
// before that still comes through the grab, one after it through XInput.
static void StartHold(Hotkey *hotkey, xcb_keycode_t code)
{
    hotkey->held = code;
    if (SeesReleases()) {
        if (++nHeld == 1)
            WatchReleases(true);
    } else if (++nHeld > 1 && !keyboardGrabbed) {
        xcb_grab_keyboard_cookie_t cookie =
            xcb_grab_keyboard(conn, 0, xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root, XCB_CURRENT_TIME,
                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_discard_reply(conn, cookie.sequence);
        keyboardGrabbed = true;
    }
}

void RemoveHotkey(int id)
{
    int i = Find(id);
    if (i < 0)
        return;
    hotkeys[i].leaving = true;
    // Let go of before the caller hears it is gone: then another program may take it at once.
    if (hotkeys[i].grabbed) {
        UngrabCombination(&hotkeys[i].combination);
        RoundTrip();
    }
    // The round trip brought every event sent before it: its presses still
    // count, and come out before the caller hears it is gone.
    xcb_generic_event_t *event;
    while ((event = xcb_poll_for_queued_event(conn)) != NULL) {
        HandleEvent(event);
        free(event);
    }
    i = Find(id);
    // Dropped while held: its release is never reported.
    if (hotkeys[i].held)
        EndHold(&hotkeys[i]);
    hotkeys[i] = hotkeys[--nHotkeys];
}

void RemoveAllHotkeys()
{
    for (int i = 0; i < nHotkeys; i++)
        if (hotkeys[i].grabbed)
            UngrabCombination(&hotkeys[i].combination);
    RoundTrip();
    nHotkeys = 0;
}

// The map changed: grab again what moved, letting go of the keys it left,
// and keep every hold in progress, whose release still comes to us. All
// that moved is let go of first, so that one hotkey may take a key another
// has just left. A hotkey the new map leaves without its grab is told lost,
// for the reason an add would be refused; one that has it again, regained.
static void GrabAgain()
{
    for (int i = 0; i < nHotkeys; i++) {
        Hotkey *hotkey = &hotkeys[i];
        Combination fresh;
        if (hotkey->leaving || !hotkey->grabbed ||
            (Resolve(hotkey->vk, hotkey->mods, &fresh) && !ServerKeeps(&fresh, hotkey->mods) &&
             SameCombination(&fresh, &hotkey->combination)))
            continue;
        UngrabCombination(&hotkey->combination);
        hotkey->grabbed = false;
    }
    for (int i = 0; i < nHotkeys; i++) {
        Hotkey *hotkey = &hotkeys[i];
        if (hotkey->leaving || hotkey->grabbed)
            continue;
        Combination fresh;
        unsigned long error = 0;
        if (!Resolve(hotkey->vk, hotkey->mods, &fresh))
            error = REFUSED_X_NO_KEY;
        else if (ServerKeeps(&fresh, hotkey->mods))
            error = REFUSED_X_TAKEN;
        for (int j = 0; j < nHotkeys && error == 0; j++)
            if (hotkeys[j].grabbed && Overlaps(&hotkeys[j].combination, &fresh))
                error = REFUSED_X_TAKEN;
        if (error == 0) {
            hotkey->combination = fresh;
            error = (unsigned long)GrabCombination(&fresh);
            hotkey->grabbed = error == 0;
        }
        if (error != 0 && !hotkey->lost) {
            hotkey->lost = true;
            onLost(hotkey->id, error);
        } else if (error == 0 && hotkey->lost) {
            hotkey->lost = false;
            onRegained(hotkey->id);
        }
    }
}

// Every press that comes here came through a grab of ours, a repeat too:
// each one grabs the keyboard again. It is let go before the caller hears
// of the press; a key the server handled before that came here, and is
// dropped. Without XInput 2.1 the grab is what brings the release.
static void LetGo()
{
    if (SeesReleases())
        LetKeyboardGo();
}

static void KeyPressed(xcb_keycode_t code, uint16_t state)
{
    uint16_t mask = ModifiersOf(state);
    for (int i = 0; i < nHotkeys; i++) {
        Hotkey *hotkey = &hotkeys[i];
        if (hotkey->held == code) {
            LetGo();
            // A repeat, while the combination is still held as it was.
            if (!(hotkey->mods & MODS_NOREPEAT) && mask == hotkey->combination.mask)
                onPress(hotkey->id);
            return;
        }
    }
    for (int i = 0; i < nHotkeys; i++) {
        Hotkey *hotkey = &hotkeys[i];
        if (!hotkey->grabbed || hotkey->held || mask != hotkey->combination.mask)
            continue;
        for (int c = 0; c < hotkey->combination.nCodes; c++) {
            if (hotkey->combination.codes[c] == code) {
                StartHold(hotkey, code);
                LetGo();
                // The first hold's releases are asked for before the caller
                // hears of it: a server busy with other clients may take
                // keys first, and a second hotkey pressed and let go after
                // this one's key is up would have neither grab nor XInput.
                if (nHeld == 1 && SeesReleases())
                    RoundTrip();
                onPress(hotkey->id);
                return;
            }
        }
    }
    LetGo();
}

// From the grab or from XInput, whichever comes first; the other finds no
// hold of that key, since the key must come up before it goes down again.
static void KeyReleased(xcb_keycode_t code)
{
    for (int i = 0; i < nHotkeys; i++) {
        if (hotkeys[i].held == code) {
            EndHold(&hotkeys[i]);
            onRelease(hotkeys[i].id);
            return;
        }
    }
}

bool HandleEvents()
{
    xcb_generic_event_t *event;
    for (;;) {
        while ((event = xcb_poll_for_event(conn)) != NULL) {
            HandleEvent(event);
            free(event);
        }
        // A flush with requests to send waits until the socket takes them,
        // and reads in whatever the server has sent meanwhile: a key's
        // release read so would wait in xcb's queue, unseen by poll(),
        // until some other event came.
        xcb_flush(conn);
        if ((event = xcb_poll_for_queued_event(conn)) == NULL)
            break;
        HandleEvent(event);
        free(event);
    }
    return !xcb_connection_has_error(conn);
}

void HandleEvent(const xcb_generic_event_t *event)
{
    switch (event->response_type & 0x7F) {
    case XCB_KEY_PRESS: {
        const xcb_key_press_event_t *key = (const xcb_key_press_event_t *)event;
        KeyPressed(key->detail, key->state);
        return;
    }
    case XCB_KEY_RELEASE:
        KeyReleased(((const xcb_key_release_event_t *)event)->detail);
        return;
    case XCB_GE_GENERIC:
        if (xcb_keycode_t code = ReleaseOf(event))
            KeyReleased(code);
        return;
    }
    if (MapChanged(event))
        GrabAgain();
}
