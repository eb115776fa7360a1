// The VK codes of Windows' list, each with the keysym of the key it names.
// Codes missing here (IME keys, mouse buttons, OEM keys of other layouts)
// have no key on Linux: adding one is refused.
#include "keys.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/XF86keysym.h>
#include <X11/keysymdef.h>

// clang-format off
#define KEY(vk, sym) {vk, sym, #sym}
// Each row's name is the macro argument as written, since # turns it into text before it is
// expanded: KEY(0x20, XK_space) holds the number of XK_space beside the text "XK_space". Passing
// KEY through another macro would expand the argument first and lose the name. Two codes may share
// a keysym, as 0x10 and 0xA0 share XK_Shift_L, so a keysym does not lead back to one code.
const VkKeysym kVkKeysyms[] = {
    KEY(0x03, XK_Break),        KEY(0x08, XK_BackSpace),    KEY(0x09, XK_Tab),          KEY(0x0C, XK_Clear),
    KEY(0x0D, XK_Return),       KEY(0x10, XK_Shift_L),      KEY(0x11, XK_Control_L),    KEY(0x12, XK_Alt_L),
    KEY(0x13, XK_Pause),        KEY(0x14, XK_Caps_Lock),    KEY(0x1B, XK_Escape),       KEY(0x20, XK_space),
    KEY(0x21, XK_Prior),        KEY(0x22, XK_Next),         KEY(0x23, XK_End),          KEY(0x24, XK_Home),
    KEY(0x25, XK_Left),         KEY(0x26, XK_Up),           KEY(0x27, XK_Right),        KEY(0x28, XK_Down),
    KEY(0x29, XK_Select),       KEY(0x2A, XK_Print),        KEY(0x2B, XK_Execute),      KEY(0x2C, XK_Print),
    KEY(0x2D, XK_Insert),       KEY(0x2E, XK_Delete),       KEY(0x2F, XK_Help),
    KEY(0x30, XK_0), KEY(0x31, XK_1), KEY(0x32, XK_2), KEY(0x33, XK_3), KEY(0x34, XK_4),
    KEY(0x35, XK_5), KEY(0x36, XK_6), KEY(0x37, XK_7), KEY(0x38, XK_8), KEY(0x39, XK_9),
    KEY(0x41, XK_a), KEY(0x42, XK_b), KEY(0x43, XK_c), KEY(0x44, XK_d), KEY(0x45, XK_e), KEY(0x46, XK_f),
    KEY(0x47, XK_g), KEY(0x48, XK_h), KEY(0x49, XK_i), KEY(0x4A, XK_j), KEY(0x4B, XK_k), KEY(0x4C, XK_l),
    KEY(0x4D, XK_m), KEY(0x4E, XK_n), KEY(0x4F, XK_o), KEY(0x50, XK_p), KEY(0x51, XK_q), KEY(0x52, XK_r),
    KEY(0x53, XK_s), KEY(0x54, XK_t), KEY(0x55, XK_u), KEY(0x56, XK_v), KEY(0x57, XK_w), KEY(0x58, XK_x),
    KEY(0x59, XK_y), KEY(0x5A, XK_z),
    KEY(0x5B, XK_Super_L),      KEY(0x5C, XK_Super_R),      KEY(0x5D, XK_Menu),         KEY(0x5F, XF86XK_Sleep),
    KEY(0x60, XK_KP_0), KEY(0x61, XK_KP_1), KEY(0x62, XK_KP_2), KEY(0x63, XK_KP_3), KEY(0x64, XK_KP_4),
    KEY(0x65, XK_KP_5), KEY(0x66, XK_KP_6), KEY(0x67, XK_KP_7), KEY(0x68, XK_KP_8), KEY(0x69, XK_KP_9),
    KEY(0x6A, XK_KP_Multiply),  KEY(0x6B, XK_KP_Add),       KEY(0x6C, XK_KP_Separator), KEY(0x6D, XK_KP_Subtract),
    KEY(0x6E, XK_KP_Decimal),   KEY(0x6F, XK_KP_Divide),
    KEY(0x70, XK_F1),  KEY(0x71, XK_F2),  KEY(0x72, XK_F3),  KEY(0x73, XK_F4),  KEY(0x74, XK_F5),  KEY(0x75, XK_F6),
    KEY(0x76, XK_F7),  KEY(0x77, XK_F8),  KEY(0x78, XK_F9),  KEY(0x79, XK_F10), KEY(0x7A, XK_F11), KEY(0x7B, XK_F12),
    KEY(0x7C, XK_F13), KEY(0x7D, XK_F14), KEY(0x7E, XK_F15), KEY(0x7F, XK_F16), KEY(0x80, XK_F17), KEY(0x81, XK_F18),
    KEY(0x82, XK_F19), KEY(0x83, XK_F20), KEY(0x84, XK_F21), KEY(0x85, XK_F22), KEY(0x86, XK_F23), KEY(0x87, XK_F24),
    KEY(0x90, XK_Num_Lock),     KEY(0x91, XK_Scroll_Lock),
    KEY(0xA0, XK_Shift_L),      KEY(0xA1, XK_Shift_R),      KEY(0xA2, XK_Control_L),    KEY(0xA3, XK_Control_R),
    KEY(0xA4, XK_Alt_L),        KEY(0xA5, XK_Alt_R),
    KEY(0xA6, XF86XK_Back),     KEY(0xA7, XF86XK_Forward),  KEY(0xA8, XF86XK_Refresh),  KEY(0xA9, XF86XK_Stop),
    KEY(0xAA, XF86XK_Search),   KEY(0xAB, XF86XK_Favorites), KEY(0xAC, XF86XK_HomePage),
    KEY(0xAD, XF86XK_AudioMute), KEY(0xAE, XF86XK_AudioLowerVolume), KEY(0xAF, XF86XK_AudioRaiseVolume),
    KEY(0xB0, XF86XK_AudioNext), KEY(0xB1, XF86XK_AudioPrev), KEY(0xB2, XF86XK_AudioStop), KEY(0xB3, XF86XK_AudioPlay),
    KEY(0xB4, XF86XK_Mail),     KEY(0xB5, XF86XK_AudioMedia), KEY(0xB6, XF86XK_MyComputer), KEY(0xB7, XF86XK_Calculator),
    KEY(0xBA, XK_semicolon),    KEY(0xBB, XK_equal),        KEY(0xBC, XK_comma),        KEY(0xBD, XK_minus),
    KEY(0xBE, XK_period),       KEY(0xBF, XK_slash),        KEY(0xC0, XK_grave),        KEY(0xDB, XK_bracketleft),
    KEY(0xDC, XK_backslash),    KEY(0xDD, XK_bracketright), KEY(0xDE, XK_apostrophe),   KEY(0xE2, XK_less),
};
// clang-format on

const unsigned kVkKeysymCount = sizeof kVkKeysyms / sizeof kVkKeysyms[0];

// The row for `vk`, by a scan from the top, so the rows need no order; were a code listed twice,
// the first row would win.
static const VkKeysym *Find(unsigned vk)
{
    for (unsigned i = 0; i < kVkKeysymCount; i++)
        if (kVkKeysyms[i].vk == vk)
            return &kVkKeysyms[i];
    // Null marks a code with no row, and both callers test for it before they read the row.
    return 0;
}

// Code 0x41 gives XK_a, the small letter, and 0x07, which has no row, gives 0.
uint32_t KeysymOfVk(unsigned vk)
{
    const VkKeysym *key = Find(vk);
    // 0 can stand for "no key" because no row holds it, and KeycodesOf finds no keycode for it
    // either.
    return key ? key->keysym : 0;
}

bool KeysymNameOfVk(unsigned vk, char *name, unsigned size)
{
    // The C names with their prefix's "XK_" left out: XK_space is "space",
    // XF86XK_AudioMute is "XF86AudioMute".
    const VkKeysym *key = Find(vk);
    // With size 0 there is no room even for the NUL written at the end. On either refusal name[]
    // is left untouched.
    if (key == 0 || size == 0)
        return false;
    unsigned n = 0;
    // n + 1 < size keeps one byte for the NUL. A name that does not fit is cut, and the result is
    // still true: with size 4, "XK_space" becomes "spa".
    for (const char *p = key->name; *p != '\0' && n + 1 < size; p++) {
        // The tests run left to right and stop at the first mismatch, so none reads past the NUL.
        // In XF86XK_AudioMute the first X is followed by F and is copied; the match comes at the
        // second X.
        if (p[0] == 'X' && p[1] == 'K' && p[2] == '_') {
            // Two steps here and the loop's own p++ pass the three characters.
            p += 2;
            continue;
        }
        name[n++] = *p;
    }
    name[n] = '\0';
    return true;
}

// The other keypad operators, 0x6A, 0x6B, 0x6D and 0x6F, give false.
bool OnlyWithNumLock(unsigned vk) { return (vk >= 0x60 && vk <= 0x69) || vk == 0x6C || vk == 0x6E; }
