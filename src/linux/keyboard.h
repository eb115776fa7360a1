// The X server's keyboard as it is now: which keycodes type a keysym, in
// which layout (XKB's group), and which modifier bits hold Alt, Control,
// Shift, Super and the three locks. Read again whenever the map changes (a
// layout switched, a keyboard plugged).
#pragma once

#include <xcb/xcb.h>

#include <stdint.h>

// The most keycodes one keysym may have that the helper grabs.
#define KEYBOARD_MAX_CODES 8

// One keycode's keysyms: `groups` groups (layouts) of `width` levels each,
// group g's level l at syms[g * width + l]. nSyms counts every keysym the
// key has, those of no group included.
struct KeySyms {
    const xcb_keysym_t *syms;
    uint16_t nSyms;
    uint8_t groups, width;
};

struct Keyboard {
    void *reply;        // the reply `keys` point into: XKB's map, or the core map without XKB; null until read
    KeySyms keys[256];  // by keycode, empty where the server has none
    // Modifier bits, 0 where no key in the modifier map gives that modifier.
    uint16_t shift, control, alt, super;
    uint16_t capsLock, numLock, scrollLock;
};

// Reads the keyboard and modifier maps; false if the server did not answer.
bool ReadKeyboard(xcb_connection_t *conn, Keyboard *keyboard);
void FreeKeyboard(Keyboard *keyboard);

// The keycodes that type `keysym` without or with Shift in the first
// layout that has it at all, in codes[]; returns how many.
int KeycodesOf(const Keyboard *keyboard, uint32_t keysym, xcb_keycode_t codes[KEYBOARD_MAX_CODES]);

// Whether the key `code` switches to a virtual terminal at some level (the
// XF86Switch_VT keysyms of Ctrl+Alt+F1 to F12): the X server acts on that
// itself, and a grab of that level, though granted, hears nothing.
bool SwitchesTerminal(const Keyboard *keyboard, xcb_keycode_t code);

// The modifier bits of MOD_ bits `mods` (MOD_NOREPEAT aside) in *mask;
// false if one of them is on no key.
bool ModifierMask(const Keyboard *keyboard, unsigned mods, uint16_t *mask);
