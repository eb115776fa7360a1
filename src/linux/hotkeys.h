// The helper's hotkeys on X: each grabbed by the keyboard map in force and
// grabbed again when the map changes, with its presses and its release as
// the server reports them. Both forms keep their hotkeys here.
#pragma once

#include <xcb/xcb.h>

// What a form does with a hotkey's press (a repeat too, unless its MODS ask
// for none) and with its release, once per hold.
extern void (*onPress)(int id);
extern void (*onRelease)(int id);
// What a form does when a new keyboard map leaves a registered hotkey
// without its grab (`error` as an add's refusal would have it), and when a
// later map gives it back; once each, in turn.
extern void (*onLost)(int id, unsigned long error);
extern void (*onRegained)(int id);

// Adds go out at once, and are answered together with one round trip:
// StartAdd sends an add's grabs, FinishAdds reads every answer and calls
// `answered` for each add in order, with 0 when the combination is ours,
// else the error of its refusal: REFUSED_X_TAKEN when another client holds
// it, one of ours has it or the server keeps it, REFUSED_X_NO_KEY when the
// keyboard has no key for it, or X's own error code.
void StartAdd(int id, unsigned vk, unsigned mods, void (*answered)(int id, unsigned long error));
void FinishAdds();
// Lets go of it: the presses the server sent before are handled first, and
// nothing of it comes after.
void RemoveHotkey(int id);
// Lets go of every hotkey, and returns once the server has.
void RemoveAllHotkeys();

// One event from the server: a key of ours, or a changed keyboard map.
void HandleEvent(const xcb_generic_event_t *event);
// Every event that has come, those a reply or a flush brought in and xcb
// queued included, which no poll() of the connection would wake for; what
// waits to be sent goes out. False once the server has gone.
bool HandleEvents();
