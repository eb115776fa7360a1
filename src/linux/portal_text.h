// The portal's texts that need no bus: the trigger line's TEXT from the
// desktop's description of a shortcut, and the names a hotkey's shortcut
// goes by.
#pragma once

#include <stddef.h>

// The longest TEXT of a trigger line, in bytes.
#define TRIGGER_TEXT_MAX 255

// Copies the desktop's words into `out` (of `size` bytes, at most
// TRIGGER_TEXT_MAX + 1 used) as one line: each control byte a blank, cut
// at a UTF-8 boundary where it is too long. `in` is UTF-8, as D-Bus
// strings are.
void TriggerText(const char *in, char *out, size_t size);

// The preferred trigger in the XDG shortcuts format, "CTRL+SHIFT+k" (also
// the shortcut's id), and the name a user knows the combination by,
// "Ctrl+Shift+K" (its description when the add has none); false for a VK
// with no keysym.
bool Names(unsigned vk, unsigned mods, char *trigger, size_t triggerSize, char *name, size_t nameSize);
