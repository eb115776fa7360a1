// The keyboard map, from the core protocol: the server keeps it in step with
// the XKB layout in force, so a loop over it finds a keysym's keys with no
// keysym library. Columns 0 and 1 are the first layout without and with
// Shift; the columns after them belong to other layouts and levels.
#include "keyboard.h"

#include "protocol.h"

#define XK_MISCELLANY
#include <X11/keysymdef.h>

#include <stdlib.h>

static const xcb_keysym_t *SymsOf(const Keyboard *keyboard, xcb_keycode_t code)
{
    int index = code - keyboard->minCode;
    if (keyboard->map == NULL || index < 0 || index >= keyboard->nCodes)
        return NULL;
    return xcb_get_keyboard_mapping_keysyms(keyboard->map) + index * keyboard->perCode;
}

// Whether any column of `code` holds `a` or `b`.
static bool Holds(const Keyboard *keyboard, xcb_keycode_t code, xcb_keysym_t a, xcb_keysym_t b)
{
    const xcb_keysym_t *syms = SymsOf(keyboard, code);
    for (int i = 0; syms != NULL && i < keyboard->perCode; i++)
        if (syms[i] == a || syms[i] == b)
            return true;
    return false;
}

bool ReadKeyboard(xcb_connection_t *conn, Keyboard *keyboard)
{
    FreeKeyboard(keyboard);
    const xcb_setup_t *setup = xcb_get_setup(conn);
    xcb_keycode_t first = setup->min_keycode;
    uint8_t count = (uint8_t)(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_cookie_t mapCookie = xcb_get_keyboard_mapping(conn, first, count);
    xcb_get_modifier_mapping_cookie_t modCookie = xcb_get_modifier_mapping(conn);
    keyboard->map = xcb_get_keyboard_mapping_reply(conn, mapCookie, NULL);
    xcb_get_modifier_mapping_reply_t *mods = xcb_get_modifier_mapping_reply(conn, modCookie, NULL);
    if (keyboard->map == NULL || mods == NULL) {
        free(mods);
        FreeKeyboard(keyboard);
        return false;
    }
    keyboard->minCode = first;
    keyboard->perCode = keyboard->map->keysyms_per_keycode;
    keyboard->nCodes = keyboard->perCode ? xcb_get_keyboard_mapping_keysyms_length(keyboard->map) / keyboard->perCode
                                         : 0;

    // Each of the eight modifiers lists the keycodes that set it: the bit
    // that Alt_L or Alt_R sets is Alt, wherever the map puts it.
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mods);
    int perModifier = mods->keycodes_per_modifier;
    for (int bit = 0; bit < 8; bit++) {
        uint16_t mask = (uint16_t)(1 << bit);
        for (int i = 0; i < perModifier; i++) {
            xcb_keycode_t code = codes[bit * perModifier + i];
            if (code == 0)
                continue;
            if (!keyboard->shift && Holds(keyboard, code, XK_Shift_L, XK_Shift_R))
                keyboard->shift = mask;
            if (!keyboard->control && Holds(keyboard, code, XK_Control_L, XK_Control_R))
                keyboard->control = mask;
            if (!keyboard->alt && Holds(keyboard, code, XK_Alt_L, XK_Alt_R))
                keyboard->alt = mask;
            if (!keyboard->super && Holds(keyboard, code, XK_Super_L, XK_Super_R))
                keyboard->super = mask;
            if (!keyboard->numLock && Holds(keyboard, code, XK_Num_Lock, XK_Num_Lock))
                keyboard->numLock = mask;
            if (!keyboard->scrollLock && Holds(keyboard, code, XK_Scroll_Lock, XK_Scroll_Lock))
                keyboard->scrollLock = mask;
        }
    }
    free(mods);
    // Caps Lock is the Lock modifier itself, whatever key sets it.
    keyboard->capsLock = XCB_MOD_MASK_LOCK;
    return true;
}

void FreeKeyboard(Keyboard *keyboard)
{
    free(keyboard->map);
    *keyboard = Keyboard();
}

int KeycodesOf(const Keyboard *keyboard, uint32_t keysym, xcb_keycode_t codes[KEYBOARD_MAX_CODES])
{
    int n = 0;
    if (keysym == 0)
        return 0;
    for (int i = 0; i < keyboard->nCodes && n < KEYBOARD_MAX_CODES; i++) {
        xcb_keycode_t code = (xcb_keycode_t)(keyboard->minCode + i);
        const xcb_keysym_t *syms = SymsOf(keyboard, code);
        for (int column = 0; column < keyboard->perCode && column < 2; column++) {
            if (syms[column] == keysym) {
                codes[n++] = code;
                break;
            }
        }
    }
    return n;
}

bool SwitchesTerminal(const Keyboard *keyboard, xcb_keycode_t code)
{
    const xcb_keysym_t *syms = SymsOf(keyboard, code);
    for (int i = 0; syms != NULL && i < keyboard->perCode; i++)
        if (syms[i] >= 0x1008FE01 && syms[i] <= 0x1008FE0C)  // XF86Switch_VT_1 to _12
            return true;
    return false;
}

bool ModifierMask(const Keyboard *keyboard, unsigned mods, uint16_t *mask)
{
    struct {
        unsigned mod;
        uint16_t bits;
    } const table[] = {
        {MODS_ALT, keyboard->alt},
        {MODS_CONTROL, keyboard->control},
        {MODS_SHIFT, keyboard->shift},
        {MODS_WIN, keyboard->super},
    };
    *mask = 0;
    for (const auto &entry : table) {
        if (!(mods & entry.mod))
            continue;
        if (entry.bits == 0)
            return false;
        *mask |= entry.bits;
    }
    return true;
}
