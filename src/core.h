// The serve core: every command of the serve form goes through here to the
// platform's backend, which holds the hotkeys (Windows' RegisterHotKey, X11
// grabs, the desktop portal). The core keeps which ids the caller holds and
// the order of the replies; the backend says what the platform answered,
// at once or later, and writes its own events (press, release, lost...).
#pragma once

#include "command.h"

struct ServeBackend {
    // An add of an id the caller does not hold: answered with AddAnswered,
    // before this returns or later.
    void (*add)(const Command *command, unsigned serial);
    // A remove of a registered hotkey: nothing of it is written once this returns.
    void (*remove)(int id);
    // NULL, or a remove of an add still being answered: the backend lets it
    // go once the add is answered (its reply waits for AddAnswered).
    void (*leave)(unsigned serial);
    // NULL, or what runs before any command but an add: the adds under way
    // answered now (X11 reads its grabs' answers in one round trip).
    void (*settle)();
    // NULL, or what follows a registered line at once (the portal's trigger line).
    void (*registered)(unsigned serial);
    // The slot for a command beyond add and remove that only some
    // platforms act on: the one that asks the desktop to show its settings
    // for the hotkeys, which only the portal has. NULL, the core answers it
    // for the backend (the platform has no such settings); else called once
    // the command's reply comes first in the order, the backend answering
    // it with ConfigureAnswered then or later (the portal after a bind under
    // way, and once the desktop has answered).
    void (*configure)(unsigned serial);
    // The caller has gone: let go of every hotkey.
    void (*end)();
};

// Serves through `backend` from now on.
void StartServe(const ServeBackend *backend);

// One command, its reply written in the order of the commands.
void ServeCommand(const Command *command);

// The backend's answer to the add of `serial`: registered when `error` is
// 0, else refused with it. What it frees is written, unless held.
void AddAnswered(unsigned serial, unsigned long error);

// The backend's answer to the configure of `serial`: configured when
// `error` is 0, else unconfigurable with it.
void ConfigureAnswered(unsigned serial, unsigned long error);

// The same, by the id of an add still being answered, for a backend that
// answers every add before a remove comes (X11: `settle`).
void IdAnswered(int id, unsigned long error);

// While held, no reply is written, whatever is ready (the portal holds them
// while it binds the earlier hotkeys again); let go, those ready go out.
void HoldReplies(bool hold);

// Replies waiting to be written: past a limit the caller's input waits unread.
int WaitingReplies();

// The caller's input has ended: every hotkey goes.
void EndServe();
