// Which key each VK code names on Linux: the keysym it types or does, as the
// docs' table of VK codes says (letters are their small letter, digits the
// digit, the punctuation that of the US layout). The helper grabs the keys
// that produce that keysym in the keyboard map in force, and the test
// presser presses them, so both read this one table.
#pragma once

#include <stdint.h>

struct VkKeysym {
    unsigned vk;
    uint32_t keysym;
    const char *name;  // the keysym's name, as keysymdef.h and the docs give it
};

extern const VkKeysym kVkKeysyms[];
extern const unsigned kVkKeysymCount;

// The keysym VK names, or 0 for a code with no key here.
uint32_t KeysymOfVk(unsigned vk);
// Its name as XKB writes it ("k", "F9", "space", "XF86AudioMute") in
// name[size]; false for a code with no key here.
bool KeysymNameOfVk(unsigned vk, char *name, unsigned size);

// Whether Windows gives VK only with Num Lock on: the keypad's digits and
// its decimal and separator keys, which with Num Lock off are Insert, End,
// Delete and the other keys of the navigation block.
bool OnlyWithNumLock(unsigned vk);
