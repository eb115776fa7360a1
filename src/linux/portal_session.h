// The portal's D-Bus state machine, shared by its start-up and its command
// handling (portal.cpp): the bus, the one session and the hotkeys bound in
// it, and the rounds that bind them.
#pragma once

#include "command.h"
#include "core.h"
#include "sdbus.h"

#include <stdint.h>

#define PORTAL "org.freedesktop.portal.Desktop"
#define DESKTOP "/org/freedesktop/portal/desktop"
#define SHORTCUTS "org.freedesktop.portal.GlobalShortcuts"
#define REGISTRY "org.freedesktop.host.portal.Registry"
#define REQUEST "org.freedesktop.portal.Request"
#define SESSION "org.freedesktop.portal.Session"
#define NOT_ALLOWED "org.freedesktop.portal.Error.NotAllowed"

// OnShortcut's userdata for Activated; Deactivated's is NULL.
#define ACTIVATED ((void *)&session)

extern sd_bus *bus;
extern char sender[128];  // our unique name as a request path has it: ":1.42" is "1_42"
extern char sessionToken[65];
extern bool portalGone;
extern bool anonymous;             // started without an app id
extern bool registry;              // the portal has the Registry (1.19 and later)
extern uint32_t shortcutsVersion;  // GlobalShortcuts' own: 2 brought ConfigureShortcuts

// The one session: its handle is the same in every run, from the token.
struct Session {
    char handle[256];
    bool open;
};
extern Session session;

enum HotkeyState {
    HOTKEY_WAITING,  // its add is in no bind yet
    HOTKEY_BINDING,  // its add is in the bind under way
    HOTKEY_BOUND,    // registered, and fires
    HOTKEY_LOST,     // registered, but the desktop no longer fires it: told with a lost line
    HOTKEY_DONE,     // refused or removed: deleted once its reply is set
};

struct PortalHotkey {
    unsigned serial;  // its add's in the core, however the table moves
    int id;
    unsigned vk, mods;
    char shortcut[64];  // its shortcut's id and preferred trigger
    char description[COMMAND_MAX_DESCRIPTION + 1];
    char trigger[256];  // the desktop's description of what it bound, "" for none
    bool told;          // its registered line, and the trigger line after it, written
    HotkeyState state;
    bool leaving;  // a remove came while its add was being answered
    bool held;     // between Activated and Deactivated
    bool listed;   // the bind under way's answer has it
};
extern PortalHotkey *hotkeys;
extern int nHotkeys, maxHotkeys;

// The hotkey of that serial (the core's name for its add), or -1.
int FindSerial(unsigned serial);

// After a hotkey's registered line: its trigger line, if the desktop gave one.
void Registered(unsigned serial);

// A bind for the adds that wait, if none is under way.
void StartRound();

// The core's configure slot, once its reply comes first: the desktop's
// settings for the session's shortcuts, where the portal has them.
void Configure(unsigned serial);

// Deletes the bound (or lost) hotkey i; the session goes once it serves nothing.
void RemoveBound(int i);

// Whether the session is open, or being bound: it is closed before we end.
bool SessionInUse();

// How long until a bind that waits for a held hotkey's release goes ahead
// regardless, -1 for none; RoundsDue starts it once that time has come.
int RoundTimeoutMs();
void RoundsDue();

// The signals of the session, matched by the start-up before its first call.
int OnResponse(sd_bus_message *m, void *userdata, sd_bus_error *error);
int OnShortcut(sd_bus_message *m, void *userdata, sd_bus_error *error);  // Activated, Deactivated
int OnShortcutsChanged(sd_bus_message *m, void *userdata, sd_bus_error *error);
int OnSessionClosed(sd_bus_message *m, void *userdata, sd_bus_error *error);
