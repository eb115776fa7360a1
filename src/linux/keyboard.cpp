// The keyboard map, from XKB, which names each key's groups: the core
// protocol's map mixes them (under `de` its columns run group 1's levels 1
// and 2, the same again, then group 1's levels 3 and 4; under `ru,us` group
// 1's levels 1 and 2, then group 2's), so it serves only a server without
// XKB, its first two columns as group 1 and the next two as group 2, as the
// core protocol defines them. A loop over the map finds a keysym's keys
// with no keysym library.
#include "keyboard.h"

#include "protocol.h"

// xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#define XK_MISCELLANY
#include <X11/keysymdef.h>

#include <stdlib.h>

// Whether any keysym of `code` is `a` or `b`.
static bool Holds(const Keyboard *keyboard, xcb_keycode_t code, xcb_keysym_t a, xcb_keysym_t b)
{
    const KeySyms *key = &keyboard->keys[code];
    for (int i = 0; i < key->nSyms; i++)
        if (key->syms[i] == a || key->syms[i] == b)
            return true;
    return false;
}

// The keys of XKB's map, each checked to lie within the reply.
static bool ReadXkbKeys(Keyboard *keyboard, xcb_xkb_get_map_reply_t *map)
{
    if (map->present != XCB_XKB_MAP_PART_KEY_SYMS)
        return false;
    const uint8_t *p = (const uint8_t *)xcb_xkb_get_map_map(map);
    const uint8_t *end = (const uint8_t *)map + 32 + (size_t)map->length * 4;
    for (int i = 0; i < map->nKeySyms; i++) {
        int code = map->firstKeySym + i;
        const xcb_xkb_key_sym_map_t *sym = (const xcb_xkb_key_sym_map_t *)p;
        if (code > 255 || end - p < (long)sizeof *sym || (size_t)(end - p - sizeof *sym) / 4 < sym->nSyms) {
            for (KeySyms &key : keyboard->keys)
                key = KeySyms();
            return false;
        }
        KeySyms *key = &keyboard->keys[code];
        key->syms = xcb_xkb_key_sym_map_syms(sym);
        key->nSyms = sym->nSyms;
        key->width = sym->width;
        key->groups = (uint8_t)(sym->groupInfo & 0x0F);
        // A map that says more than it carries: only the groups it has in full.
        if (key->width == 0 || key->groups * key->width > key->nSyms)
            key->groups = key->width ? (uint8_t)(key->nSyms / key->width) : 0;
        p += sizeof *sym + (size_t)sym->nSyms * 4;
    }
    keyboard->reply = map;
    return true;
}

// The core map's rows, each `perCode` keysyms, as many as the reply holds.
static void ReadCoreKeys(Keyboard *keyboard, xcb_get_keyboard_mapping_reply_t *map, xcb_keycode_t first)
{
    int perCode = map->keysyms_per_keycode;
    int nCodes = perCode ? xcb_get_keyboard_mapping_keysyms_length(map) / perCode : 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
    for (int i = 0; i < nCodes && first + i <= 255; i++) {
        KeySyms *key = &keyboard->keys[first + i];
        key->syms = syms + i * perCode;
        key->nSyms = (uint16_t)perCode;
        key->width = (uint8_t)(perCode < 2 ? perCode : 2);
        key->groups = (uint8_t)(perCode >= 4 ? 2 : perCode > 0 ? 1 : 0);
    }
    keyboard->reply = map;
}

bool ReadKeyboard(xcb_connection_t *conn, Keyboard *keyboard)
{
    FreeKeyboard(keyboard);
    const xcb_setup_t *setup = xcb_get_setup(conn);
    xcb_keycode_t first = setup->min_keycode;
    uint8_t count = (uint8_t)(setup->max_keycode - setup->min_keycode + 1);
    // The modifier map goes out first, so that its answer and the extension's come together.
    xcb_get_modifier_mapping_cookie_t modCookie = xcb_get_modifier_mapping(conn);
    const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(conn, &xcb_xkb_id);
    xcb_xkb_get_map_reply_t *xkbMap = NULL;
    if (xkb != NULL && xkb->present) {
        // XKB answers a client only once it has said which version it speaks;
        // said again, it answers the same.
        xcb_discard_reply(conn, xcb_xkb_use_extension(conn, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION).sequence);
        // Every key's keysyms (the part asked for in full), and nothing else.
        xcb_xkb_get_map_cookie_t xkbCookie = xcb_xkb_get_map(conn, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_MAP_PART_KEY_SYMS,
                                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        xkbMap = xcb_xkb_get_map_reply(conn, xkbCookie, NULL);
    }
    xcb_get_modifier_mapping_reply_t *mods = xcb_get_modifier_mapping_reply(conn, modCookie, NULL);
    bool read = mods != NULL && xkbMap != NULL && ReadXkbKeys(keyboard, xkbMap);
    // Without XKB, or where its map could not be read: the core map, one more round trip.
    xcb_get_keyboard_mapping_reply_t *core = NULL;
    if (mods != NULL && !read)
        core = xcb_get_keyboard_mapping_reply(conn, xcb_get_keyboard_mapping(conn, first, count), NULL);
    if (core != NULL) {
        ReadCoreKeys(keyboard, core, first);
        read = true;
    }
    if (keyboard->reply != xkbMap)
        free(xkbMap);
    if (keyboard->reply != core)
        free(core);
    if (!read) {
        free(mods);
        FreeKeyboard(keyboard);
        return false;
    }

    // Each of the eight modifiers lists the keycodes that set it: the bit
    // that Alt_L or Alt_R sets is Alt, wherever the map puts it. The list is
    // read only as far as the reply goes, whatever its count per modifier says.
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mods);
    int perModifier = mods->keycodes_per_modifier;
    long inReply = (long)mods->length * 4;
    for (int bit = 0; bit < 8; bit++) {
        uint16_t mask = (uint16_t)(1 << bit);
        for (int i = 0; i < perModifier && bit * perModifier + i < inReply; i++) {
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
    free(keyboard->reply);
    *keyboard = Keyboard();
}

int KeycodesOf(const Keyboard *keyboard, uint32_t keysym, xcb_keycode_t codes[KEYBOARD_MAX_CODES])
{
    if (keysym == 0)
        return 0;
    // Group after group, as a user switches layouts; a keysym at a third
    // level (AltGr) of any group is no key of the VK, as on Windows.
    for (int group = 0; group < 4; group++) {
        int n = 0;
        for (int code = 0; code <= 255 && n < KEYBOARD_MAX_CODES; code++) {
            const KeySyms *key = &keyboard->keys[code];
            if (group >= key->groups)
                continue;
            for (int level = 0; level < key->width && level < 2; level++) {
                if (key->syms[group * key->width + level] == keysym) {
                    codes[n++] = (xcb_keycode_t)code;
                    break;
                }
            }
        }
        if (n > 0)
            return n;
    }
    return 0;
}

bool SwitchesTerminal(const Keyboard *keyboard, xcb_keycode_t code)
{
    const KeySyms *key = &keyboard->keys[code];
    for (int i = 0; i < key->nSyms; i++)
        if (key->syms[i] >= 0x1008FE01 && key->syms[i] <= 0x1008FE0C)  // XF86Switch_VT_1 to _12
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
