// The serve form through the GlobalShortcuts portal. Each hotkey is a
// shortcut whose id is its preferred trigger ("CTRL+SHIFT+k"), the same in
// every run, so the desktop keeps what the user chose and asks only about
// new ones. Adds that come in one read are bound in one call, one dialog;
// a session can be bound once, so a later add binds the whole set in a new
// session, after the bind under way has been answered. Until the new one
// is answered the old sessions, and their presses, stay. Replies keep the
// order of the commands: a reply waits behind an add still being answered,
// while presses, releases and the other commands go on.
#include "portal.h"

#include "keys.h"
#include "output.h"
#include "protocol.h"
#include "sdbus.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define PORTAL "org.freedesktop.portal.Desktop"
#define DESKTOP "/org/freedesktop/portal/desktop"
#define SHORTCUTS "org.freedesktop.portal.GlobalShortcuts"
#define REGISTRY "org.freedesktop.host.portal.Registry"
#define REQUEST "org.freedesktop.portal.Request"
#define SESSION "org.freedesktop.portal.Session"
#define NOT_ALLOWED "org.freedesktop.portal.Error.NotAllowed"

static sd_bus *bus;
static char sender[128];  // our unique name as a request path has it: ":1.42" is "1_42"
static unsigned tokens;
static bool portalGone;

// A portal session: the handle its signals carry; closed once no hotkey is bound in it.
struct Session {
    char handle[256];
    bool open;
};
#define MAX_SESSIONS 64
static Session sessions[MAX_SESSIONS];

enum HotkeyState { WAITING, BINDING, BOUND };

struct Hotkey {
    unsigned serial;  // names it in the reply queue, however the table moves
    int id;
    unsigned vk, mods;
    char trigger[64];  // its shortcut's id and preferred trigger
    char description[COMMAND_MAX_DESCRIPTION + 1];
    int state;
    int session;   // where it is bound, -1 before
    bool leaving;  // a remove came while its add was being answered
    bool held;     // between Activated and Deactivated
};
static Hotkey *hotkeys;
static int nHotkeys, maxHotkeys;
static unsigned serials;

// A reply, written once every reply before it is.
enum ReplyKind { REPLY_INVALID, REPLY_REGISTERED, REPLY_REFUSED, REPLY_REMOVED, REPLY_ADD, REPLY_REMOVE_AFTER };
struct Reply {
    int kind;
    int id;
    unsigned long error;
    unsigned serial;  // REPLY_ADD, REPLY_REMOVE_AFTER: the hotkey it waits for
};
static Reply *replies;
static int nReplies, maxReplies;

// The bind under way: none, its session being made, its shortcuts being bound.
static struct {
    int stage;
    int session;
    char request[256];  // the request path its token predicts
    char handed[256];   // the one the call's reply gave, if another (older portals)
    sd_bus_slot *call;
} round;

static bool Grow(void **array, int *max, int n, size_t size)
{
    if (n < *max)
        return true;
    int more = *max ? *max * 2 : 16;
    void *grown = realloc(*array, (size_t)more * size);
    if (grown == NULL)
        return false;
    *array = grown;
    *max = more;
    return true;
}

static void Queue(int kind, int id, unsigned long error, unsigned serial)
{
    // Out of memory a reply is lost: the caller's time-out tells it.
    if (!Grow((void **)&replies, &maxReplies, nReplies, sizeof *replies))
        return;
    replies[nReplies++] = Reply{kind, id, error, serial};
}

static void WriteReplies()
{
    int done = 0;
    for (; done < nReplies; done++) {
        const Reply *reply = &replies[done];
        if (reply->kind == REPLY_ADD || reply->kind == REPLY_REMOVE_AFTER)
            break;
        if (reply->kind == REPLY_INVALID)
            WriteLine(WORD_INVALID "\n");
        else if (reply->kind == REPLY_REFUSED)
            WriteRefused(reply->id, reply->error);
        else
            WriteEvent(reply->kind == REPLY_REGISTERED ? WORD_REGISTERED : WORD_REMOVED, reply->id);
    }
    memmove(replies, replies + done, (size_t)(nReplies - done) * sizeof *replies);
    nReplies -= done;
}

static int FindSerial(unsigned serial)
{
    for (int i = 0; i < nHotkeys; i++)
        if (hotkeys[i].serial == serial)
            return i;
    return -1;
}

// The hotkey a command's ID names: one that is leaving has given its ID up.
static int FindId(int id)
{
    for (int i = 0; i < nHotkeys; i++)
        if (hotkeys[i].id == id && !hotkeys[i].leaving)
            return i;
    return -1;
}

static int IgnoreReply(sd_bus_message *, void *, sd_bus_error *) { return 0; }

static void CloseSession(int s)
{
    if (!sessions[s].open)
        return;
    sessions[s].open = false;
    sd_bus_message *m = NULL;
    if (sd.sd_bus_message_new_method_call(bus, &m, PORTAL, sessions[s].handle, SESSION, "Close") >= 0)
        sd.sd_bus_call_async(bus, NULL, m, IgnoreReply, NULL, 0);
    sd.sd_bus_message_unref(m);
}

// Whether a hotkey is bound in session s, or the bind under way makes it.
static bool InUse(int s)
{
    if (round.stage != 0 && round.session == s)
        return true;
    for (int i = 0; i < nHotkeys; i++)
        if (hotkeys[i].session == s)
            return true;
    return false;
}

// Sessions no hotkey is bound in are closed: their signals give nothing now.
static void CloseUnused()
{
    for (int s = 0; s < MAX_SESSIONS; s++)
        if (!InUse(s))
            CloseSession(s);
}

static void Delete(int i) { hotkeys[i] = hotkeys[--nHotkeys]; }

static void StartRound();

// The bind under way is over: its adds answered, `error` for those not
// bound, and the removes that waited for them carried out.
static void EndRound(unsigned long error)
{
    for (int i = 0; i < nHotkeys; i++)
        if (hotkeys[i].state == BINDING)
            hotkeys[i].state = -1;  // refused, deleted below once its reply is set
    for (int r = 0; r < nReplies; r++) {
        Reply *reply = &replies[r];
        int i = FindSerial(reply->serial);
        if (reply->kind == REPLY_ADD && i >= 0 && hotkeys[i].state != WAITING) {
            reply->kind = hotkeys[i].state == BOUND ? REPLY_REGISTERED : REPLY_REFUSED;
            reply->error = error;
        } else if (reply->kind == REPLY_REMOVE_AFTER && (i < 0 || hotkeys[i].state != WAITING)) {
            reply->kind = i >= 0 && hotkeys[i].state == BOUND ? REPLY_REMOVED : REPLY_INVALID;
            if (i >= 0)
                hotkeys[i].state = -1;
        }
    }
    for (int i = nHotkeys - 1; i >= 0; i--)
        if (hotkeys[i].state == -1)
            Delete(i);
    round.call = sd.sd_bus_slot_unref(round.call);
    round.stage = 0;
    CloseUnused();
    WriteReplies();
    // Adds that came meanwhile: the next dialog, now that this one is answered.
    StartRound();
}

// The refusal a failed call gives: the portal's no to a program without an app id, or its failure.
static unsigned long CallError(sd_bus_message *reply)
{
    const sd_bus_error *error = sd.sd_bus_message_get_error(reply);
    return error != NULL && sd.sd_bus_error_has_name(error, NOT_ALLOWED) ? REFUSED_PORTAL_NO_APP_ID
                                                                         : REFUSED_PORTAL_FAILED;
}

static void NewToken(char *token, size_t size) { snprintf(token, size, "main2_%d_%u", (int)getpid(), ++tokens); }

// A token for the round's next call, and the request path it predicts, where its Response will come.
static void NewRequest(char *token, size_t size)
{
    NewToken(token, size);
    snprintf(round.request, sizeof round.request, DESKTOP "/request/%s/%s", sender, token);
    round.handed[0] = '\0';
}

// Reads a{sv} up to the entry `key` and enters its variant, if that holds
// `type` or `other`; false if there is none such.
static bool EnterEntry(sd_bus_message *m, const char *key, const char *type, const char *other = NULL)
{
    if (sd.sd_bus_message_enter_container(m, 'a', "{sv}") <= 0)
        return false;
    while (sd.sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char *name = NULL;
        if (sd.sd_bus_message_read(m, "s", &name) < 0)
            return false;
        char found = 0;
        const char *contents = NULL;
        if (strcmp(name, key) == 0 && sd.sd_bus_message_peek_type(m, &found, &contents) > 0 && contents != NULL &&
            (strcmp(contents, type) == 0 || (other != NULL && strcmp(contents, other) == 0)) &&
            sd.sd_bus_message_enter_container(m, 'v', contents) > 0)
            return true;
        if (sd.sd_bus_message_skip(m, "v") < 0 || sd.sd_bus_message_exit_container(m) < 0)
            return false;
    }
    return false;
}

static void SessionMade(sd_bus_message *m);
static void ShortcutsBound(sd_bus_message *m);

// The reply to the round's call: a failure ends the round; else the request
// handle it gives, the token's, or with an older portal one of its own,
// where the Response then comes.
static int OnCallReply(sd_bus_message *m, void *, sd_bus_error *)
{
    if (sd.sd_bus_message_is_method_error(m, NULL)) {
        EndRound(CallError(m));
        return 0;
    }
    const char *handle = NULL;
    if (sd.sd_bus_message_read(m, "o", &handle) >= 0 && strcmp(handle, round.request) != 0)
        snprintf(round.handed, sizeof round.handed, "%s", handle);
    return 0;
}

// Every Response to us comes here: one match, made before the first call, so
// that none is missed however soon it comes. It counts for the round's request.
static int OnResponse(sd_bus_message *m, void *, sd_bus_error *)
{
    const char *path = sd.sd_bus_message_get_path(m);
    if (path == NULL || round.stage == 0 ||
        (strcmp(path, round.request) != 0 && (round.handed[0] == '\0' || strcmp(path, round.handed) != 0)))
        return 0;
    if (round.stage == 1)
        SessionMade(m);
    else
        ShortcutsBound(m);
    return 0;
}

// Whether a hotkey goes into the bind under way: every hotkey still wanted.
static bool InRound(const Hotkey *hotkey) { return hotkey->state == BINDING || hotkey->state == BOUND; }

// The round's shortcuts, a(sa{sv}): every hotkey still wanted.
static bool AppendShortcuts(sd_bus_message *m)
{
    if (sd.sd_bus_message_open_container(m, 'a', "(sa{sv})") < 0)
        return false;
    for (int i = 0; i < nHotkeys; i++) {
        const Hotkey *hotkey = &hotkeys[i];
        if (!InRound(hotkey))
            continue;
        if (sd.sd_bus_message_open_container(m, 'r', "sa{sv}") < 0 ||
            sd.sd_bus_message_append(m, "s", hotkey->trigger) < 0 ||
            sd.sd_bus_message_append(m, "a{sv}", 2, "description", "s", hotkey->description, "preferred_trigger", "s",
                                     hotkey->trigger) < 0 ||
            sd.sd_bus_message_close_container(m) < 0)
            return false;
    }
    return sd.sd_bus_message_close_container(m) >= 0;
}

static void Bind()
{
    char token[64];
    NewRequest(token, sizeof token);
    round.stage = 2;
    // What is left of the session's making is let go: no callback of it comes now.
    round.call = sd.sd_bus_slot_unref(round.call);
    sd_bus_message *m = NULL;
    bool built = sd.sd_bus_message_new_method_call(bus, &m, PORTAL, DESKTOP, SHORTCUTS, "BindShortcuts") >= 0 &&
                 sd.sd_bus_message_append(m, "o", sessions[round.session].handle) >= 0 && AppendShortcuts(m) &&
                 sd.sd_bus_message_append(m, "s", "") >= 0 &&
            sd.sd_bus_message_append(m, "a{sv}", 1, "handle_token", "s", token) >= 0 &&
            sd.sd_bus_call_async(bus, &round.call, m, OnCallReply, NULL, 0) >= 0;
    sd.sd_bus_message_unref(m);
    if (!built)
        EndRound(REFUSED_PORTAL_FAILED);
}

static void ShortcutsBound(sd_bus_message *m)
{
    uint32_t answer = 2;
    if (sd.sd_bus_message_read(m, "u", &answer) < 0 || answer != 0) {
        CloseSession(round.session);
        EndRound(answer == 1 ? REFUSED_PORTAL_DECLINED : REFUSED_PORTAL_FAILED);
        return;
    }
    // The answer may list any of the shortcuts asked for, or none: each hotkey listed is bound in the new session.
    int bound = round.session;
    if (EnterEntry(m, "shortcuts", "a(sa{sv})") && sd.sd_bus_message_enter_container(m, 'a', "(sa{sv})") > 0) {
        while (sd.sd_bus_message_enter_container(m, 'r', "sa{sv}") > 0) {
            const char *trigger = NULL;
            if (sd.sd_bus_message_read(m, "s", &trigger) < 0 || sd.sd_bus_message_skip(m, "a{sv}") < 0 ||
                sd.sd_bus_message_exit_container(m) < 0)
                break;
            for (int i = 0; i < nHotkeys; i++) {
                if (InRound(&hotkeys[i]) && strcmp(hotkeys[i].trigger, trigger) == 0) {
                    hotkeys[i].state = BOUND;
                    hotkeys[i].session = bound;
                }
            }
        }
    }
    // Those the answer left out: the new ones are refused; the old ones stay in their sessions.
    EndRound(REFUSED_PORTAL_NOT_BOUND);
}

static void SessionMade(sd_bus_message *m)
{
    uint32_t answer = 2;
    const char *handle = NULL;
    // The handle comes as a string, not an object path, from the portals in use; either will do.
    if (sd.sd_bus_message_read(m, "u", &answer) >= 0 && answer == 0 && EnterEntry(m, "session_handle", "s", "o")) {
        char type = 0;
        const char *contents = NULL;
        if (sd.sd_bus_message_peek_type(m, &type, &contents) > 0 && (type == 's' || type == 'o'))
            sd.sd_bus_message_read(m, type == 's' ? "s" : "o", &handle);
    }
    if (answer != 0 || handle == NULL || strlen(handle) >= sizeof sessions[0].handle) {
        EndRound(answer == 1 ? REFUSED_PORTAL_DECLINED : REFUSED_PORTAL_FAILED);
        return;
    }
    strcpy(sessions[round.session].handle, handle);
    sessions[round.session].open = true;
    Bind();
}

// A bind for the adds that wait, in a session of its own, if none is under way.
static void StartRound()
{
    if (round.stage != 0 || portalGone)
        return;
    bool waiting = false;
    for (int i = 0; i < nHotkeys; i++)
        waiting = waiting || hotkeys[i].state == WAITING;
    if (!waiting)
        return;
    int session = -1;
    for (int s = 0; s < MAX_SESSIONS && session < 0; s++)
        if (!sessions[s].open && !InUse(s))
            session = s;
    for (int i = 0; i < nHotkeys; i++)
        if (hotkeys[i].state == WAITING)
            hotkeys[i].state = BINDING;
    round.stage = 1;
    round.session = session;
    if (session < 0) {
        EndRound(REFUSED_PORTAL_FAILED);
        return;
    }
    char token[64], sessionToken[64];
    NewRequest(token, sizeof token);
    NewToken(sessionToken, sizeof sessionToken);
    sd_bus_message *m = NULL;
    bool sent = sd.sd_bus_message_new_method_call(bus, &m, PORTAL, DESKTOP, SHORTCUTS, "CreateSession") >= 0 &&
                sd.sd_bus_message_open_container(m, 'a', "{sv}") >= 0 &&
                sd.sd_bus_message_append(m, "{sv}", "handle_token", "s", token) >= 0 &&
                sd.sd_bus_message_append(m, "{sv}", "session_handle_token", "s", sessionToken) >= 0 &&
                sd.sd_bus_message_open_container(m, 'e', "sv") >= 0 &&
                sd.sd_bus_message_append(m, "s", "shortcuts") >= 0 &&
                sd.sd_bus_message_open_container(m, 'v', "a(sa{sv})") >= 0 && AppendShortcuts(m) &&
                sd.sd_bus_message_close_container(m) >= 0 && sd.sd_bus_message_close_container(m) >= 0 &&
                sd.sd_bus_message_close_container(m) >= 0 &&
                sd.sd_bus_call_async(bus, &round.call, m, OnCallReply, NULL, 0) >= 0;
    sd.sd_bus_message_unref(m);
    if (!sent)
        EndRound(REFUSED_PORTAL_FAILED);
}

// Activated or Deactivated: a press or release of a shortcut of ours, in the session it is bound in.
static int OnShortcut(sd_bus_message *m, void *userdata, sd_bus_error *)
{
    bool press = userdata != NULL;
    const char *session = NULL, *trigger = NULL;
    uint64_t timestamp = 0;
    if (sd.sd_bus_message_read(m, "ost", &session, &trigger, &timestamp) < 0 || sd.sd_bus_message_skip(m, "a{sv}") < 0)
        return 0;
    for (int i = 0; i < nHotkeys; i++) {
        Hotkey *hotkey = &hotkeys[i];
        if (hotkey->state != BOUND || hotkey->session < 0 || !sessions[hotkey->session].open ||
            strcmp(sessions[hotkey->session].handle, session) != 0 || strcmp(hotkey->trigger, trigger) != 0)
            continue;
        if (press && !(hotkey->held && (hotkey->mods & MODS_NOREPEAT)))
            WriteEvent(WORD_PRESS, hotkey->id);
        if (!press && hotkey->held)
            WriteEvent(WORD_RELEASE, hotkey->id);
        hotkey->held = press;
        return 0;
    }
    return 0;
}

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
    return sd.sd_bus_add_match(bus, NULL, rule, handler, userdata) >= 0;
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

    // Before any other call to the portal, as the Registry wants it. A portal
    // older than 1.19 has none, which is no failure; no portal at all is.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *reply = NULL;
    if (appId != NULL) {
        int r = sd.sd_bus_call_method(bus, PORTAL, DESKTOP, REGISTRY, "Register", &error, &reply, "sa{sv}", appId, 0);
        bool none = r < 0 && (sd.sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
                              sd.sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER));
        sd.sd_bus_error_free(&error);
        reply = sd.sd_bus_message_unref(reply);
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
    // The portal is started by the bus on the first call: no owner yet is no answer.
    int r = sd.sd_bus_call_method(bus, PORTAL, DESKTOP, "org.freedesktop.DBus.Properties", "Get", &error, &reply, "ss",
                                  SHORTCUTS, "version");
    sd.sd_bus_error_free(&error);
    sd.sd_bus_message_unref(reply);
    bool subscribed =
        r >= 0 &&
        Subscribe("type='signal',sender='" PORTAL "',interface='" SHORTCUTS "',member='Activated',path='" DESKTOP "'",
                  OnShortcut, (void *)1) &&
        Subscribe("type='signal',sender='" PORTAL "',interface='" SHORTCUTS "',member='Deactivated',path='" DESKTOP "'",
                  OnShortcut, NULL) &&
        Subscribe("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='"
                  "NameOwnerChanged',arg0='" PORTAL "'",
                  OnOwner, NULL) &&
        Subscribe(responses, OnResponse, NULL);
    if (!subscribed)
        bus = sd.sd_bus_flush_close_unref(bus);
    return subscribed;
}

// The preferred trigger in the XDG shortcuts format, "CTRL+SHIFT+k", and
// the name a user knows the combination by, "Ctrl+Shift+K"; false for a VK
// with no keysym.
static bool Names(unsigned vk, unsigned mods, char *trigger, size_t triggerSize, char *name, size_t nameSize)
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
    trigger[0] = name[0] = '\0';
    for (const auto &modifier : modifiers) {
        if (mods & modifier.mod) {
            strncat(trigger, modifier.trigger, triggerSize - strlen(trigger) - 1);
            strncat(name, modifier.name, nameSize - strlen(name) - 1);
        }
    }
    strncat(trigger, key, triggerSize - strlen(trigger) - 1);
    size_t at = strlen(name);
    strncat(name, key, nameSize - at - 1);
    if (name[at] >= 'a' && name[at] <= 'z')
        name[at] = (char)(name[at] - 'a' + 'A');
    return true;
}

static void Add(const Command *command)
{
    int id = (int)command->id;
    Hotkey hotkey = Hotkey();
    if (!Names(command->vk, command->mods, hotkey.trigger, sizeof hotkey.trigger, hotkey.description,
               sizeof hotkey.description)) {
        Queue(REPLY_REFUSED, id, REFUSED_X_NO_KEY, 0);
        return;
    }
    // One shortcut per combination: a second would be the same one.
    for (int i = 0; i < nHotkeys; i++) {
        if (!hotkeys[i].leaving && strcmp(hotkeys[i].trigger, hotkey.trigger) == 0) {
            Queue(REPLY_REFUSED, id, REFUSED_X_TAKEN, 0);
            return;
        }
    }
    if (command->descriptionLength > 0) {
        memcpy(hotkey.description, command->description, command->descriptionLength);
        hotkey.description[command->descriptionLength] = '\0';
    }
    if (!Grow((void **)&hotkeys, &maxHotkeys, nHotkeys, sizeof *hotkeys)) {
        Queue(REPLY_REFUSED, id, REFUSED_PORTAL_FAILED, 0);
        return;
    }
    hotkey.serial = ++serials;
    hotkey.id = id;
    hotkey.vk = command->vk;
    hotkey.mods = command->mods;
    hotkey.state = WAITING;
    hotkey.session = -1;
    hotkeys[nHotkeys++] = hotkey;
    Queue(REPLY_ADD, id, 0, hotkey.serial);
}

static void Run(const Command *command)
{
    int i = FindId((int)command->id);
    if (command->kind == COMMAND_ADD && i < 0) {
        Add(command);
    } else if (command->kind == COMMAND_REMOVE && i >= 0 && hotkeys[i].state == BOUND) {
        // Nothing of it from now: its shortcut stays bound in its session, unheard.
        Queue(REPLY_REMOVED, hotkeys[i].id, 0, 0);
        Delete(i);
        CloseUnused();
    } else if (command->kind == COMMAND_REMOVE && i >= 0) {
        // Its add is still being answered: the remove's reply follows that answer.
        hotkeys[i].leaving = true;
        Queue(REPLY_REMOVE_AFTER, hotkeys[i].id, 0, hotkeys[i].serial);
    } else {
        Queue(REPLY_INVALID, 0, 0, 0);
    }
    WriteReplies();
}

static void CommandsRead() { StartRound(); }

static short Events()
{
    int events = sd.sd_bus_get_events(bus);
    return (short)(events > 0 ? events : POLLIN);
}

static int TimeoutMs()
{
    uint64_t until = 0;
    if (sd.sd_bus_get_timeout(bus, &until) < 0 || until == UINT64_MAX)
        return -1;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t nowUs = (uint64_t)now.tv_sec * 1000000 + (uint64_t)now.tv_nsec / 1000;
    return until <= nowUs ? 0 : (int)((until - nowUs + 999) / 1000);
}

static bool Process()
{
    int r;
    while ((r = sd.sd_bus_process(bus, NULL)) > 0) {
    }
    return r >= 0 && !portalGone;
}

static void End()
{
    for (int s = 0; s < MAX_SESSIONS; s++)
        CloseSession(s);
    bus = sd.sd_bus_flush_close_unref(bus);
}

Backend PortalBackend()
{
    Backend backend = {sd.sd_bus_get_fd(bus), Events, TimeoutMs, Process, Run, CommandsRead, End};
    return backend;
}
