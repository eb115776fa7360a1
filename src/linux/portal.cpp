// The serve form through the GlobalShortcuts portal. Each hotkey is a
// shortcut whose id is its preferred trigger ("CTRL+SHIFT+k"), the same in
// every run, in one session whose name is the app's, the same in every run
// too, so the desktop keeps what the user chose and keeps no record of old
// runs. Adds that come in one read are bound in one call, one dialog. A
// session can be bound once, and its name is taken while it is open, so a
// later add closes it and binds the whole set in it anew: presses are lost
// from the close to the bind's answer, and a hold in progress delays that
// until its release. Replies keep the order of the commands: a reply waits
// behind an add still being answered, while the other commands go on. A
// configure asks the desktop to show its settings for the session's
// shortcuts, once every reply before it is out, on the session then open.
// Here: the start-up, and the portal as the serve core's backend (add,
// remove, leave, configure). The session and the rounds that bind it are
// portal_session.cpp's, the names of a shortcut portal_text.cpp's.
#include "portal.h"

#include "output.h"
#include "portal_session.h"
#include "portal_text.h"
#include "protocol.h"
#include "replies.h"

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// Replies waiting behind a bind: more and the caller's input is left unread, as Windows holds at 64.
#define MAX_WAITING_REPLIES 64
// The start-up's calls: the first one may wait for the bus to start the portal and the portal its backend.
#define START_TIMEOUT_US (20 * 1000000ull)

// The portal leaving the bus ends us: nothing would come for our hotkeys.
static int OnOwner(sd_bus_message *m, void *, sd_bus_error *)
{
    const char *name = NULL, *before = NULL, *after = NULL;
    if (sd.sd_bus_message_read(m, "sss", &name, &before, &after) >= 0 && strcmp(name, PORTAL) == 0 && after[0] == '\0')
        portalGone = true;
    return 0;
}

static bool Subscribe(const char *rule, sd_bus_message_handler_t handler, void *userdata)
{
    return sd.sd_bus_add_match_async(bus, NULL, rule, handler, NULL, userdata) >= 0;
}

// A call of the start-up, bounded: its reply, or NULL with `error` set.
static sd_bus_message *CallBounded(const char *path, const char *interface, const char *member, sd_bus_error *error,
                                   const char *types, const char *a, const char *b)
{
    sd_bus_message *m = NULL, *reply = NULL;
    int r = sd.sd_bus_message_new_method_call(bus, &m, PORTAL, path, interface, member);
    if (r >= 0 && strcmp(types, "sa{sv}") == 0)
        r = sd.sd_bus_message_append(m, "sa{sv}", a, 0);
    else if (r >= 0)
        r = sd.sd_bus_message_append(m, "ss", a, b);
    if (r >= 0)
        r = sd.sd_bus_call(bus, m, START_TIMEOUT_US, error, &reply);
    sd.sd_bus_message_unref(m);
    return r >= 0 ? reply : NULL;
}

// The session's token: the same in every run of the same app, since KDE
// 5.27 names the desktop's record of the shortcuts after it. From the app
// id, or with none from the program that started us, in the token's
// letters (A-Z a-z 0-9 _).
static void MakeSessionToken(const char *appId)
{
    char program[256] = "";
    if (appId == NULL) {
        char link[64];
        snprintf(link, sizeof link, "/proc/%d/exe", (int)getppid());
        ssize_t n = readlink(link, program, sizeof program - 1);
        program[n > 0 ? n : 0] = '\0';
    }
    const char *name = appId;
    if (name == NULL) {
        const char *slash = strrchr(program, '/');
        name = slash != NULL ? slash + 1 : program;
    }
    if (name[0] == '\0')
        name = "main2";
    size_t n = 0;
    for (; name[n] != '\0' && n < sizeof sessionToken - 1; n++) {
        char c = name[n];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        sessionToken[n] = letter ? c : '_';
    }
    sessionToken[n] = '\0';
}

bool OpenPortal(const char *appId)
{
    if (!LoadSdBus() || sd.sd_bus_open_user(&bus) < 0)
        return false;
    const char *unique = NULL;
    if (sd.sd_bus_get_unique_name(bus, &unique) < 0 || strlen(unique) >= sizeof sender) {
        bus = sd.sd_bus_flush_close_unref(bus);
        return false;
    }
    int n = 0;
    for (const char *p = unique[0] == ':' ? unique + 1 : unique; *p != '\0'; p++)
        sender[n++] = *p == '.' ? '_' : *p;
    sender[n] = '\0';
    MakeSessionToken(appId);
    anonymous = appId == NULL;
    snprintf(session.handle, sizeof session.handle, DESKTOP "/session/%s/%s", sender, sessionToken);

    // Before any other call to the portal, as the Registry wants it. A portal
    // older than 1.19 has none, which is no failure; no portal at all is.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (appId != NULL) {
        sd_bus_message *reply = CallBounded(DESKTOP, REGISTRY, "Register", &error, "sa{sv}", appId, NULL);
        bool none = reply == NULL && (sd.sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
                                      sd.sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER) ||
                                      sd.sd_bus_error_has_name(&error, SD_BUS_ERROR_NO_REPLY));
        // A portal older than 1.19 knows no Registry; a later one that
        // refuses the app id has found no .desktop file for it, and goes on
        // as for a program without one: said once, with the fix.
        bool older = sd.sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_METHOD) ||
                     sd.sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_INTERFACE) ||
                     sd.sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_OBJECT);
        if (reply == NULL && !none && !older) {
            fprintf(stderr, WARNING_APP_ID_UNKNOWN, appId, error.message != NULL ? error.message : error.name, appId);
            fflush(stderr);
        }
        registry = reply != NULL;
        sd.sd_bus_error_free(&error);
        sd.sd_bus_message_unref(reply);
        if (none) {
            bus = sd.sd_bus_flush_close_unref(bus);
            return false;
        }
    }
    char responses[512];
    snprintf(responses, sizeof responses,
             "type='signal',sender='" PORTAL "',interface='" REQUEST "',member='Response',path_namespace='" DESKTOP
             "/request/%s'",
             sender);
    char closed[512];
    snprintf(closed, sizeof closed,
             "type='signal',sender='" PORTAL "',interface='" SESSION "',member='Closed',path='%s'", session.handle);
    // The portal is started by the bus on the first call: no owner yet is no answer.
    sd_bus_message *version =
        CallBounded(DESKTOP, "org.freedesktop.DBus.Properties", "Get", &error, "ss", SHORTCUTS, "version");
    sd.sd_bus_error_free(&error);
    // Not a number is taken for version 1: the calls every version has.
    if (version != NULL && sd.sd_bus_message_read(version, "v", "u", &shortcutsVersion) < 0)
        shortcutsVersion = 1;
    sd.sd_bus_message_unref(version);
    bool subscribed =
        version != NULL &&
        Subscribe("type='signal',sender='" PORTAL "',interface='" SHORTCUTS "',member='Activated',path='" DESKTOP "'",
                  OnShortcut, ACTIVATED) &&
        Subscribe("type='signal',sender='" PORTAL "',interface='" SHORTCUTS "',member='Deactivated',path='" DESKTOP "'",
                  OnShortcut, NULL) &&
        Subscribe("type='signal',sender='" PORTAL "',interface='" SHORTCUTS "',member='ShortcutsChanged',path='" DESKTOP
                  "'",
                  OnShortcutsChanged, NULL) &&
        Subscribe("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='"
                  "NameOwnerChanged',arg0='" PORTAL "'",
                  OnOwner, NULL) &&
        Subscribe(responses, OnResponse, NULL) && Subscribe(closed, OnSessionClosed, NULL);
    if (!subscribed)
        bus = sd.sd_bus_flush_close_unref(bus);
    return subscribed;
}

static void Add(const Command *command, unsigned serial)
{
    int id = (int)command->id;
    PortalHotkey hotkey = PortalHotkey();
    if (!Names(command->vk, command->mods, hotkey.shortcut, sizeof hotkey.shortcut, hotkey.description,
               sizeof hotkey.description)) {
        AddAnswered(serial, REFUSED_X_NO_KEY);
        return;
    }
    // One shortcut per combination: a second would be the same one.
    for (int i = 0; i < nHotkeys; i++) {
        if (!hotkeys[i].leaving && strcmp(hotkeys[i].shortcut, hotkey.shortcut) == 0) {
            AddAnswered(serial, REFUSED_X_TAKEN);
            return;
        }
    }
    if (command->descriptionLength > 0) {
        memcpy(hotkey.description, command->description, command->descriptionLength);
        hotkey.description[command->descriptionLength] = '\0';
    }
    if (!Grow((void **)&hotkeys, &maxHotkeys, nHotkeys, sizeof *hotkeys)) {
        AddAnswered(serial, REFUSED_PORTAL_FAILED);
        return;
    }
    // Answered once a bind has it: the adds of one read go into one.
    hotkey.serial = serial;
    hotkey.id = id;
    hotkey.vk = command->vk;
    hotkey.mods = command->mods;
    hotkey.state = HOTKEY_WAITING;
    hotkeys[nHotkeys++] = hotkey;
}

// Nothing of it from now: its shortcut stays bound in the session, unheard.
static void Remove(int id)
{
    for (int i = 0; i < nHotkeys; i++) {
        if (hotkeys[i].id == id && !hotkeys[i].leaving) {
            RemoveBound(i);
            return;
        }
    }
}

// Its add is still being answered: the bind goes on, and the hotkey goes once it is answered.
static void Leave(unsigned serial)
{
    int i = FindSerial(serial);
    if (i >= 0)
        hotkeys[i].leaving = true;
}

static void CommandsRead() { StartRound(); }

static short Events()
{
    int events = sd.sd_bus_get_events(bus);
    return (short)(events > 0 ? events : POLLIN);
}

static int TimeoutMs()
{
    int ms = -1;
    uint64_t until = 0;
    if (sd.sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t nowUs = (uint64_t)now.tv_sec * 1000000 + (uint64_t)now.tv_nsec / 1000;
        ms = until <= nowUs ? 0 : (int)((until - nowUs + 999) / 1000);
    }
    int held = RoundTimeoutMs();
    if (held >= 0 && (ms < 0 || held < ms))
        ms = held;
    return ms;
}

static bool Process()
{
    int r;
    while ((r = sd.sd_bus_process(bus, NULL)) > 0) {
    }
    RoundsDue();
    return r >= 0 && !portalGone;
}

static void End()
{
    // Our own Close, then the bus flushed: the session goes before we do.
    if (SessionInUse()) {
        sd_bus_message *m = NULL;
        if (sd.sd_bus_message_new_method_call(bus, &m, PORTAL, session.handle, SESSION, "Close") >= 0)
            sd.sd_bus_send(bus, m, NULL);
        sd.sd_bus_message_unref(m);
    }
    bus = sd.sd_bus_flush_close_unref(bus);
}

// Input waits unread while this many replies wait behind a bind.
static bool Holding() { return WaitingReplies() >= MAX_WAITING_REPLIES; }

Backend PortalBackend()
{
    Backend backend = {{Add, Remove, Leave, NULL, Registered, Configure, End},
                       sd.sd_bus_get_fd(bus),
                       Events,
                       TimeoutMs,
                       Process,
                       CommandsRead,
                       Holding};
    return backend;
}
