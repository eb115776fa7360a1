/*
 * Builds bounded, NUL-terminated strings in the caller's buffers, cutting what does not fit
 * without reporting it.
 */
#include "portal_text.h"

#include "keys.h"
#include "protocol.h"

#include <string.h>

void TriggerText(const char *in, char *out, size_t size)
{
    if (size == 0)
        return;
    // One byte stays for the NUL: with size 4, "abé" stops at n = 3, inside é, and steps back to
    // 2, leaving "ab".
    size_t max = size - 1 < TRIGGER_TEXT_MAX ? size - 1 : TRIGGER_TEXT_MAX;
    size_t n = 0;
    for (; in[n] != '\0' && n < max; n++) {
        // Unsigned, since a signed char would put UTF-8 bytes from 0x80 up below 0x20 and blank
        // them.
        unsigned char c = (unsigned char)in[n];
        out[n] = c < 0x20 || c == 0x7f ? ' ' : (char)c;
    }
    // Cut short before a character whose bytes did not all fit.
    if (in[n] != '\0')
        while (n > 0 && ((unsigned char)in[n] & 0xC0) == 0x80)
            n--;
    out[n] = '\0';
}

bool Names(unsigned vk, unsigned mods, char *trigger, size_t triggerSize, char *name, size_t nameSize)
{
    char key[48];
    if (!KeysymNameOfVk(vk, key, sizeof key))
        return false;
    static const struct {
        unsigned mod;
        const char *trigger, *name;
    } modifiers[] = {{MODS_CONTROL, "CTRL+", "Ctrl+"},
                     {MODS_ALT, "ALT+", "Alt+"},
                     {MODS_SHIFT, "SHIFT+", "Shift+"},
                     {MODS_WIN, "LOGO+", "Super+"}};
    // strncat appends, so both must start as empty strings.
    trigger[0] = name[0] = '\0';
    for (const auto &modifier : modifiers) {
        if (mods & modifier.mod) {
            strncat(trigger, modifier.trigger, triggerSize - strlen(trigger) - 1);
            strncat(name, modifier.name, nameSize - strlen(name) - 1);
        }
    }
    strncat(trigger, key, triggerSize - strlen(trigger) - 1);
    // Where the key starts, so only its first letter is raised, and in name alone: trigger keeps
    // "k".
    size_t at = strlen(name);
    strncat(name, key, nameSize - at - 1);
    if (name[at] >= 'a' && name[at] <= 'z')
        name[at] = (char)(name[at] - 'a' + 'A');
    return true;
}
