// The X side of the helper: one connection, the keyboard as it is, and the
// passive grabs that make a combination ours. X tells a client of the
// presses of the keys it grabbed; the release of a hotkey's key comes from
// XInput, asked for only while one is held.
#pragma once

#include "keyboard.h"

#include <xcb/xcb.h>

#include <stdint.h>

// A combination as the keyboard in force has it: the keycodes of its key and
// its modifier bits. It is grabbed once per keycode and per state of the
// locks, so that Caps Lock, Num Lock or Scroll Lock on does not hide it.
struct Combination {
    xcb_keycode_t codes[KEYBOARD_MAX_CODES];
    int nCodes;
    uint16_t mask;
    uint16_t lockStates[8];  // none, Caps, Num, both, ... as this keyboard has them
    int nLockStates;
};

extern xcb_connection_t *conn;
extern Keyboard keyboard;

// Connects to DISPLAY and reads its keyboard; asks XKB for repeats without
// releases between them, and for its notices of a changed map, and XInput
// for its version. False if there is no display to talk to.
bool OpenDisplay();

// The combination of VK code `vk` and MOD_ bits `mods` on the keyboard in
// force; false if the map has no key for the VK, or none for a modifier.
bool Resolve(unsigned vk, unsigned mods, Combination *combination);
// Whether the server keeps the combination for itself: Ctrl+Alt, without
// Shift, on a key that switches to a virtual terminal (Ctrl+Alt+F1 to F12).
bool ServerKeeps(const Combination *combination, unsigned mods);
bool SameCombination(const Combination *a, const Combination *b);
// Whether the two share a keycode with the same modifiers: X would let one
// client grab both, and so fire one press twice.
bool Overlaps(const Combination *a, const Combination *b);

// Grabs every variant, each request checked; on the first refusal lets go of
// the variants it took. 0 when all are ours, else the X error code
// (REFUSED_X_TAKEN when another client holds one).
int GrabCombination(const Combination *combination);
// The same in two halves, so that many combinations' grabs go out before
// the one round trip that answers them all.
struct Grabs {
    xcb_void_cookie_t cookies[KEYBOARD_MAX_CODES * 8];
    int n;
};
void SendGrabs(const Combination *combination, Grabs *grabs);
int CheckGrabs(const Combination *combination, const Grabs *grabs);
// Lets go of every variant; sent, not waited for.
void UngrabCombination(const Combination *combination);
// Returns once the server has taken every request sent so far: after
// ungrabs, another program may take those combinations at once.
void RoundTrip();

// The modifier bits that count in a key event's state: all but the locks.
uint16_t ModifiersOf(uint16_t state);

// Whether the server tells us of a key's release whatever client holds the
// keyboard: XInput 2.1 or later, as every X server since 2011 has.
bool SeesReleases();
// Asks for the release of every key (XInput's raw key releases on the root
// window), or no longer: only while a hotkey is held.
void WatchReleases(bool watch);
// The keycode of a key let go if `event` is such a release, else 0.
xcb_keycode_t ReleaseOf(const xcb_generic_event_t *event);
// Ends the keyboard grab that a press of a grabbed combination starts, so
// that the keys typed next reach the focused window; sent at once.
void LetKeyboardGo();

// Whether `event` says the keyboard map may have changed; if so the
// keyboard is read again (true), and the caller grabs by the new map.
bool MapChanged(const xcb_generic_event_t *event);
