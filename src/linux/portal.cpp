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
#include "portal.h"

#include "keys.h"
#include "output.h"
#include "portal_text.h"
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

// Replies waiting behind a bind: more and the caller's input is left unread, as Windows holds at 64.
#define MAX_WAITING_REPLIES 64
// How long a later add's bind waits for a held hotkey to be let go: the
// desktop drops a release that comes after the session holding the press
// has closed.
#define HOLD_WAIT_MS 30000
// The start-up's calls: the first one may wait for the bus to start the portal and the portal its backend.
#define START_TIMEOUT_US (20 * 1000000ull)
// ConfigureShortcuts: 0 is sd-bus's default of 25 s.
#define CONFIGURE_TIMEOUT_US 0

static sd_bus *bus;
static char sender[128];  // our unique name as a request path has it: ":1.42" is "1_42"
static char sessionToken[65];
static unsigned tokens;
static bool portalGone;
static bool anonymous;             // started without an app id
static bool registry;              // the portal has the Registry (1.19 and later)
static uint64_t deferredUntil;     // a bind waits for a held hotkey's release until then (CLOCK_MONOTONIC ms), or 0
static uint32_t shortcutsVersion;  // GlobalShortcuts' own: 2 brought ConfigureShortcuts
static sd_bus_slot *configuring;   // the ConfigureShortcuts under way: no bind starts until it is answered

// The one session: its handle is the same in every run, from the token.
static struct {
    char handle[256];
    bool open;
} session;

enum HotkeyState {
    HOTKEY_WAITING,  // its add is in no bind yet
    HOTKEY_BINDING,  // its add is in the bind under way
    HOTKEY_BOUND,    // registered, and fires
    HOTKEY_LOST,     // registered, but the desktop no longer fires it: told with a lost line
    HOTKEY_DONE,     // refused or removed: deleted once its reply is set
};

struct Hotkey {
    unsigned serial;  // names it in the reply queue, however the table moves
    int id;
    unsigned vk, mods;
    char shortcut[64];  // its shortcut's id and preferred trigger
    char description[COMMAND_MAX_DESCRIPTION + 1];
    char trigger[256];  // the desktop's description of what it bound, "" for none
    bool told;          // its registered line, and the trigger line after it, written
    int state;
    bool leaving;  // a remove came while its add was being answered
    bool held;     // between Activated and Deactivated
    bool listed;   // the bind under way's answer has it
};
static Hotkey *hotkeys;
static int nHotkeys, maxHotkeys;
static unsigned serials;

// A reply, written once every reply before it is. REPLY_CONFIGURE's call
// goes when it comes first, and its answer makes it REPLY_CONFIGURED or
// REPLY_UNCONFIGURABLE.
enum ReplyKind {
    REPLY_INVALID,
    REPLY_REGISTERED,
    REPLY_REFUSED,
    REPLY_REMOVED,
    REPLY_ADD,
    REPLY_REMOVE_AFTER,
    REPLY_CONFIGURE,
    REPLY_CONFIGURED,
    REPLY_UNCONFIGURABLE,
};
struct Reply {
    int kind;
    int id;
    unsigned long error;  // REPLY_REFUSED, REPLY_UNCONFIGURABLE
    unsigned serial;      // REPLY_REGISTERED, REPLY_ADD, REPLY_REMOVE_AFTER: its hotkey
};
static Reply *replies;
static int nReplies, maxReplies;

// A bind: the old session closed first (the token is the session's name, so
// the desktop hands its shortcuts to the new one), a session made with the
// shortcuts, and the shortcuts bound.
// Before a Registry (xdg-desktop-portal 1.18 and older: Plasma 5.27, 6.0)
// the desktop binds CreateSession's shortcuts, and each BindShortcuts opens
// its settings for the user: where the session already lists them all, the
// bind is left out.
enum RoundStage { ROUND_NONE, ROUND_CLOSING, ROUND_CREATING, ROUND_LISTING, ROUND_BINDING };
static struct {
    RoundStage stage;
    bool restoring;     // a bind of the earlier hotkeys alone, after the bind with new ones failed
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

// "trigger ID TEXT": the desktop's words for what it bound, on one line.
static void WriteTrigger(const Hotkey *hotkey)
{
    char line[16 + sizeof hotkey->trigger + 16];
    snprintf(line, sizeof line, WORD_TRIGGER " %d %s\n", hotkey->id, hotkey->trigger);
    WriteLine(line);
}

static void WriteLost(int id, unsigned long error) { WriteEventError(WORD_LOST, id, error); }

// A new description from the desktop: told at once if the hotkey's
// registered line is out, else after it.
static void SetTrigger(Hotkey *hotkey, const char *text)
{
    char clean[sizeof hotkey->trigger];
    TriggerText(text, clean, sizeof clean);
    if (strcmp(clean, hotkey->trigger) == 0)
        return;
    strcpy(hotkey->trigger, clean);
    if (hotkey->told && clean[0] != '\0')
        WriteTrigger(hotkey);
}

static bool CallConfigure(Reply *reply);

static void WriteReplies()
{
    // The replies wait while the earlier hotkeys are bound again (EndRound).
    if (round.restoring && round.stage != ROUND_NONE)
        return;
    int done = 0;
    for (; done < nReplies; done++) {
        Reply *reply = &replies[done];
        if (reply->kind == REPLY_ADD || reply->kind == REPLY_REMOVE_AFTER)
            break;
        if (reply->kind == REPLY_CONFIGURE && !CallConfigure(reply))
            break;
        if (reply->kind == REPLY_INVALID) {
            WriteLine(WORD_INVALID "\n");
        } else if (reply->kind == REPLY_REFUSED) {
            WriteRefused(reply->id, reply->error);
        } else if (reply->kind == REPLY_REMOVED) {
            WriteEvent(WORD_REMOVED, reply->id);
        } else if (reply->kind == REPLY_CONFIGURED) {
            WriteLine(WORD_CONFIGURED "\n");
        } else if (reply->kind == REPLY_UNCONFIGURABLE) {
            WriteUnconfigurable(reply->error);
        } else {
            WriteEvent(WORD_REGISTERED, reply->id);
            int i = FindSerial(reply->serial);
            if (i >= 0 && !hotkeys[i].told) {
                hotkeys[i].told = true;
                if (hotkeys[i].trigger[0] != '\0')
                    WriteTrigger(&hotkeys[i]);
            }
        }
    }
    memmove(replies, replies + done, (size_t)(nReplies - done) * sizeof *replies);
    nReplies -= done;
}

static int IgnoreReply(sd_bus_message *, void *, sd_bus_error *) { return 0; }

static void Delete(int i) { hotkeys[i] = hotkeys[--nHotkeys]; }

// Whether the session serves anything: a hotkey that may fire, or a bind for one.
static bool SessionWanted()
{
    for (int i = 0; i < nHotkeys; i++)
        if (hotkeys[i].state != HOTKEY_DONE)
            return true;
    return false;
}

static bool CloseSession(sd_bus_message_handler_t then)
{
    session.open = false;
    sd_bus_message *m = NULL;
    bool sent = sd.sd_bus_message_new_method_call(bus, &m, PORTAL, session.handle, SESSION, "Close") >= 0 &&
                sd.sd_bus_call_async(bus, then == IgnoreReply ? NULL : &round.call, m, then, NULL, 0) >= 0;
    sd.sd_bus_message_unref(m);
    return sent;
}

static void StartRound();
static void StartRoundNow();
static void Bind();

// Whether a hotkey is wanted in the bind under way: added, or bound before.
static bool Wanted(const Hotkey *hotkey)
{
    if (hotkey->state == HOTKEY_WAITING || hotkey->state == HOTKEY_DONE)
        return false;
    return !round.restoring || hotkey->state == HOTKEY_BOUND;
}

// Whether a hotkey's shortcut goes into the bind: each shortcut once, for
// the first hotkey that wants it (a removed one's add may still be answered).
static bool InRound(int i)
{
    if (!Wanted(&hotkeys[i]))
        return false;
    for (int j = 0; j < i; j++)
        if (Wanted(&hotkeys[j]) && strcmp(hotkeys[j].shortcut, hotkeys[i].shortcut) == 0)
            return false;
    return true;
}

// Whether the bind's answer settles a hotkey: in the round itself, or sharing its shortcut with one that is.
static bool Settled(const Hotkey *hotkey) { return Wanted(hotkey); }

// The bind under way is over: answered 0 with its list (`answered`), or
// failed with `error`. Each new hotkey the answer lists is registered, the
// others refused. If the bind failed, or left an earlier hotkey out, the
// earlier ones are bound again alone; one that bind leaves out too is lost.
static void EndRound(bool answered, unsigned long error)
{
    bool restore = false;
    for (int i = 0; i < nHotkeys; i++) {
        Hotkey *hotkey = &hotkeys[i];
        if (!Settled(hotkey))
            continue;
        if (hotkey->listed && hotkey->state == HOTKEY_LOST) {
            hotkey->state = HOTKEY_BOUND;
            WriteEvent(WORD_REGAINED, hotkey->id);
        } else if (hotkey->listed) {
            hotkey->state = HOTKEY_BOUND;
        } else if (hotkey->state == HOTKEY_BINDING) {
            hotkey->state = HOTKEY_DONE;  // refused below, once its reply is set
        } else if (hotkey->state == HOTKEY_BOUND && !round.restoring) {
            restore = true;  // the desktop failed it, or left it out: it is bound again with the earlier ones
        } else if (hotkey->state == HOTKEY_BOUND) {
            hotkey->state = HOTKEY_LOST;
            hotkey->held = false;
            WriteLost(hotkey->id, answered ? REFUSED_PORTAL_NOT_BOUND : error);
        }
        hotkey->listed = false;
    }
    for (int r = 0; r < nReplies; r++) {
        Reply *reply = &replies[r];
        int i = FindSerial(reply->serial);
        if (reply->kind == REPLY_ADD && i >= 0 && hotkeys[i].state != HOTKEY_WAITING &&
            hotkeys[i].state != HOTKEY_BINDING) {
            reply->kind = hotkeys[i].state == HOTKEY_DONE ? REPLY_REFUSED : REPLY_REGISTERED;
            reply->error = answered ? REFUSED_PORTAL_NOT_BOUND : error;
        } else if (reply->kind == REPLY_REMOVE_AFTER &&
                   (i < 0 || (hotkeys[i].state != HOTKEY_WAITING && hotkeys[i].state != HOTKEY_BINDING))) {
            reply->kind = i >= 0 && hotkeys[i].state != HOTKEY_DONE ? REPLY_REMOVED : REPLY_INVALID;
            if (i >= 0)
                hotkeys[i].state = HOTKEY_DONE;
        }
    }
    round.call = sd.sd_bus_slot_unref(round.call);
    round.stage = ROUND_NONE;
    // While the earlier hotkeys are bound again the replies wait: once the
    // caller reads a refusal, every earlier hotkey fires again.
    if (!restore)
        WriteReplies();
    for (int i = nHotkeys - 1; i >= 0; i--)
        if (hotkeys[i].state == HOTKEY_DONE)
            Delete(i);
    if (!answered && session.open)
        CloseSession(IgnoreReply);
    round.restoring = restore;
    if (restore) {
        StartRoundNow();
        return;
    }
    if (session.open && !SessionWanted())
        CloseSession(IgnoreReply);
    // Adds that came meanwhile: the next bind, now that this one is answered.
    StartRound();
}

// The refusal a failed call gives: the portal's no to a program without an app id, or its failure.
static unsigned long CallError(sd_bus_message *reply)
{
    const sd_bus_error *error = sd.sd_bus_message_get_error(reply);
    return error != NULL && sd.sd_bus_error_has_name(error, NOT_ALLOWED) ? REFUSED_PORTAL_NO_APP_ID
                                                                         : REFUSED_PORTAL_FAILED;
}

// A token for the round's next call, and the request path it predicts, where its Response will come.
static void NewRequest(char *token, size_t size)
{
    snprintf(token, size, "main2_%d_%u", (int)getpid(), ++tokens);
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

// Reads a(sa{sv}), the shortcuts of an answer or of ShortcutsChanged: each
// hotkey whose shortcut it lists gets the desktop's trigger_description,
// and is marked listed if `mark`.
static void ReadShortcuts(sd_bus_message *m, bool mark)
{
    if (sd.sd_bus_message_enter_container(m, 'a', "(sa{sv})") <= 0)
        return;
    while (sd.sd_bus_message_enter_container(m, 'r', "sa{sv}") > 0) {
        const char *shortcut = NULL, *described = "";
        if (sd.sd_bus_message_read(m, "s", &shortcut) < 0)
            return;
        if (EnterEntry(m, "trigger_description", "s")) {
            if (sd.sd_bus_message_read(m, "s", &described) < 0)
                return;
            // Out of the variant, the entry and what is left of the a{sv}.
            sd.sd_bus_message_exit_container(m);
            sd.sd_bus_message_exit_container(m);
            while (sd.sd_bus_message_skip(m, "{sv}") > 0) {
            }
            sd.sd_bus_message_exit_container(m);
        }
        if (sd.sd_bus_message_exit_container(m) < 0)
            return;
        for (int i = 0; i < nHotkeys; i++) {
            Hotkey *hotkey = &hotkeys[i];
            if (hotkey->state == HOTKEY_DONE || hotkey->state == HOTKEY_WAITING ||
                strcmp(hotkey->shortcut, shortcut) != 0)
                continue;
            if (mark)
                hotkey->listed = Settled(hotkey);
            if (!mark || hotkey->listed)
                SetTrigger(hotkey, described);
        }
    }
}

// The round's shortcuts, a(sa{sv}).
static bool AppendShortcuts(sd_bus_message *m)
{
    if (sd.sd_bus_message_open_container(m, 'a', "(sa{sv})") < 0)
        return false;
    for (int i = 0; i < nHotkeys; i++) {
        const Hotkey *hotkey = &hotkeys[i];
        if (!InRound(i))
            continue;
        if (sd.sd_bus_message_open_container(m, 'r', "sa{sv}") < 0 ||
            sd.sd_bus_message_append(m, "s", hotkey->shortcut) < 0 ||
            sd.sd_bus_message_append(m, "a{sv}", 2, "description", "s", hotkey->description, "preferred_trigger", "s",
                                     hotkey->shortcut) < 0 ||
            sd.sd_bus_message_close_container(m) < 0)
            return false;
    }
    return sd.sd_bus_message_close_container(m) >= 0;
}

// The reply to the round's call: a failure ends the round; else the request
// handle it gives, the token's, or with an older portal one of its own,
// where the Response then comes.
static int OnCallReply(sd_bus_message *m, void *, sd_bus_error *)
{
    if (sd.sd_bus_message_is_method_error(m, NULL) && round.stage == ROUND_LISTING) {
        Bind();
        return 0;
    }
    if (sd.sd_bus_message_is_method_error(m, NULL)) {
        EndRound(false, CallError(m));
        return 0;
    }
    const char *handle = NULL;
    if (sd.sd_bus_message_read(m, "o", &handle) >= 0 && strcmp(handle, round.request) != 0)
        snprintf(round.handed, sizeof round.handed, "%s", handle);
    return 0;
}

static void Bind()
{
    char token[64];
    NewRequest(token, sizeof token);
    round.stage = ROUND_BINDING;
    // What is left of the session's making is let go: no callback of it comes now.
    round.call = sd.sd_bus_slot_unref(round.call);
    sd_bus_message *m = NULL;
    bool built = sd.sd_bus_message_new_method_call(bus, &m, PORTAL, DESKTOP, SHORTCUTS, "BindShortcuts") >= 0 &&
                 sd.sd_bus_message_append(m, "o", session.handle) >= 0 && AppendShortcuts(m) &&
                 sd.sd_bus_message_append(m, "s", "") >= 0 &&
                 sd.sd_bus_message_append(m, "a{sv}", 1, "handle_token", "s", token) >= 0 &&
                 sd.sd_bus_call_async(bus, &round.call, m, OnCallReply, NULL, 0) >= 0;
    sd.sd_bus_message_unref(m);
    if (!built)
        EndRound(false, REFUSED_PORTAL_FAILED);
}

// What the new session holds already: the whole set, and the round is over without a bind.
static void ShortcutsListed(sd_bus_message *m)
{
    uint32_t answer = 2;
    if (sd.sd_bus_message_read(m, "u", &answer) >= 0 && answer == 0 && EnterEntry(m, "shortcuts", "a(sa{sv})"))
        ReadShortcuts(m, true);
    bool all = answer == 0;
    for (int i = 0; i < nHotkeys; i++)
        all = all && (!Settled(&hotkeys[i]) || hotkeys[i].listed);
    if (all) {
        EndRound(true, REFUSED_PORTAL_NOT_BOUND);
        return;
    }
    for (int i = 0; i < nHotkeys; i++)
        hotkeys[i].listed = false;
    Bind();
}

static void List()
{
    char token[64];
    NewRequest(token, sizeof token);
    round.stage = ROUND_LISTING;
    round.call = sd.sd_bus_slot_unref(round.call);
    sd_bus_message *m = NULL;
    bool sent = sd.sd_bus_message_new_method_call(bus, &m, PORTAL, DESKTOP, SHORTCUTS, "ListShortcuts") >= 0 &&
                sd.sd_bus_message_append(m, "o", session.handle) >= 0 &&
                sd.sd_bus_message_append(m, "a{sv}", 1, "handle_token", "s", token) >= 0 &&
                sd.sd_bus_call_async(bus, &round.call, m, OnCallReply, NULL, 0) >= 0;
    sd.sd_bus_message_unref(m);
    if (!sent)
        Bind();
}

static void ShortcutsBound(sd_bus_message *m)
{
    uint32_t answer = 2;
    bool read = sd.sd_bus_message_read(m, "u", &answer) >= 0;
    // GNOME 48 answers a bind it made 2, the bound shortcuts listed (its
    // backend leaves the response unset): a list is the answer, whatever
    // the number beside it, unless the user declined.
    bool listed = read && answer != 1 && EnterEntry(m, "shortcuts", "a(sa{sv})");
    if (!listed && answer != 0) {
        // GNOME binds nothing for a program without an app id, and says 2.
        unsigned long error = answer == 1 ? REFUSED_PORTAL_DECLINED
                              : anonymous ? REFUSED_PORTAL_NO_APP_ID
                                          : REFUSED_PORTAL_FAILED;
        EndRound(false, error);
        return;
    }
    // The answer may list any of the shortcuts asked for, or none.
    if (listed)
        ReadShortcuts(m, true);
    EndRound(true, REFUSED_PORTAL_NOT_BOUND);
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
    if (answer != 0 || handle == NULL || strlen(handle) >= sizeof session.handle) {
        EndRound(false, answer == 1 ? REFUSED_PORTAL_DECLINED : REFUSED_PORTAL_FAILED);
        return;
    }
    strcpy(session.handle, handle);
    session.open = true;
    if (registry)
        Bind();
    else
        List();
}

// Every Response to us comes here: one match, made before the first call, so
// that none is missed however soon it comes. It counts for the round's request.
static int OnResponse(sd_bus_message *m, void *, sd_bus_error *)
{
    const char *path = sd.sd_bus_message_get_path(m);
    if (path == NULL || round.stage == ROUND_NONE || round.stage == ROUND_CLOSING ||
        (strcmp(path, round.request) != 0 && (round.handed[0] == '\0' || strcmp(path, round.handed) != 0)))
        return 0;
    if (round.stage == ROUND_CREATING)
        SessionMade(m);
    else if (round.stage == ROUND_LISTING)
        ShortcutsListed(m);
    else
        ShortcutsBound(m);
    return 0;
}

// CreateSession, with the shortcuts in its options too: KDE 5.27 binds
// those, and answers BindShortcuts with them whatever it lists.
static void CreateSession()
{
    char token[64];
    NewRequest(token, sizeof token);
    round.stage = ROUND_CREATING;
    round.call = sd.sd_bus_slot_unref(round.call);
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
        EndRound(false, REFUSED_PORTAL_FAILED);
}

// The old session's Close answered: the token is free for the new one.
static int OnSessionClosedByUs(sd_bus_message *, void *, sd_bus_error *)
{
    CreateSession();
    return 0;
}

// A bind of every hotkey still wanted, now. The session's token is the
// same, so the open session closes first; its shortcuts then fire nothing
// until the new session's bind is answered.
static void StartRoundNow()
{
    for (int i = 0; i < nHotkeys; i++)
        if (hotkeys[i].state == HOTKEY_WAITING && !round.restoring)
            hotkeys[i].state = HOTKEY_BINDING;
    if (session.open) {
        round.stage = ROUND_CLOSING;
        round.call = sd.sd_bus_slot_unref(round.call);
        if (!CloseSession(OnSessionClosedByUs))
            EndRound(false, REFUSED_PORTAL_FAILED);
        return;
    }
    CreateSession();
}

static uint64_t NowMs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000 + (uint64_t)now.tv_nsec / 1000000;
}

// A bind for the adds that wait, if none is under way. While a hotkey is
// held in the open session the bind waits for its release, HOLD_WAIT_MS
// at most; past that the hotkey's release is written as the session goes.
static void StartRound()
{
    if (round.stage != ROUND_NONE || portalGone || configuring != NULL)
        return;
    bool waiting = false, held = false;
    for (int i = 0; i < nHotkeys; i++) {
        waiting = waiting || hotkeys[i].state == HOTKEY_WAITING;
        held = held || (hotkeys[i].state == HOTKEY_BOUND && hotkeys[i].held);
    }
    if (!waiting)
        return;
    if (session.open && held) {
        if (deferredUntil == 0)
            deferredUntil = NowMs() + HOLD_WAIT_MS;
        if (NowMs() < deferredUntil)
            return;
        for (int i = 0; i < nHotkeys; i++) {
            if (hotkeys[i].state == HOTKEY_BOUND && hotkeys[i].held) {
                hotkeys[i].held = false;
                WriteEvent(WORD_RELEASE, hotkeys[i].id);
            }
        }
    }
    deferredUntil = 0;
    StartRoundNow();
}

// Activated or Deactivated: a press or release of a shortcut of ours, in our session.
static int OnShortcut(sd_bus_message *m, void *userdata, sd_bus_error *)
{
    bool press = userdata != NULL;
    const char *path = NULL, *shortcut = NULL;
    uint64_t timestamp = 0;
    if (sd.sd_bus_message_read(m, "ost", &path, &shortcut, &timestamp) < 0 || strcmp(path, session.handle) != 0)
        return 0;
    for (int i = 0; i < nHotkeys; i++) {
        Hotkey *hotkey = &hotkeys[i];
        if (hotkey->state != HOTKEY_BOUND || strcmp(hotkey->shortcut, shortcut) != 0)
            continue;
        if (press && !(hotkey->held && (hotkey->mods & MODS_NOREPEAT)))
            WriteEvent(WORD_PRESS, hotkey->id);
        if (!press && hotkey->held)
            WriteEvent(WORD_RELEASE, hotkey->id);
        hotkey->held = press;
        if (!press && deferredUntil != 0)
            StartRound();
        return 0;
    }
    return 0;
}

// The user bound another key in the desktop's settings: the new words for it.
static int OnShortcutsChanged(sd_bus_message *m, void *, sd_bus_error *)
{
    const char *path = NULL;
    if (sd.sd_bus_message_read(m, "o", &path) >= 0 && strcmp(path, session.handle) == 0)
        ReadShortcuts(m, false);
    return 0;
}

// The desktop closed our session: its hotkeys fire no more, and the caller is told.
static int OnSessionClosed(sd_bus_message *m, void *, sd_bus_error *)
{
    const char *path = sd.sd_bus_message_get_path(m);
    if (path == NULL || strcmp(path, session.handle) != 0 || !session.open)
        return 0;
    session.open = false;
    for (int i = 0; i < nHotkeys; i++) {
        Hotkey *hotkey = &hotkeys[i];
        if (hotkey->state == HOTKEY_BOUND) {
            hotkey->state = HOTKEY_LOST;
            hotkey->held = false;
            WriteLost(hotkey->id, REFUSED_PORTAL_CLOSED);
        }
    }
    // A bind under way in it is over too: no Response comes now.
    if (round.stage == ROUND_LISTING || round.stage == ROUND_BINDING) {
        round.restoring = true;  // the lost ones stay lost
        EndRound(false, REFUSED_PORTAL_FAILED);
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
    sd_bus_message *answer =
        CallBounded(DESKTOP, "org.freedesktop.DBus.Properties", "Get", &error, "ss", SHORTCUTS, "version");
    sd.sd_bus_error_free(&error);
    // Not a number is taken for version 1: the calls every version has.
    if (answer != NULL && sd.sd_bus_message_read(answer, "v", "u", &shortcutsVersion) < 0)
        shortcutsVersion = 1;
    sd.sd_bus_message_unref(answer);
    bool subscribed =
        answer != NULL &&
        Subscribe("type='signal',sender='" PORTAL "',interface='" SHORTCUTS "',member='Activated',path='" DESKTOP "'",
                  OnShortcut, (void *)1) &&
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
    if (!Names(command->vk, command->mods, hotkey.shortcut, sizeof hotkey.shortcut, hotkey.description,
               sizeof hotkey.description)) {
        Queue(REPLY_REFUSED, id, REFUSED_X_NO_KEY, 0);
        return;
    }
    // One shortcut per combination: a second would be the same one.
    for (int i = 0; i < nHotkeys; i++) {
        if (!hotkeys[i].leaving && strcmp(hotkeys[i].shortcut, hotkey.shortcut) == 0) {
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
    hotkey.state = HOTKEY_WAITING;
    hotkeys[nHotkeys++] = hotkey;
    Queue(REPLY_ADD, id, 0, hotkey.serial);
}

// The desktop's answer to ConfigureShortcuts, which keeps the head of the
// replies until it comes: the call returns nothing, and the settings it
// opens may stay open long after.
static int OnConfigured(sd_bus_message *m, void *, sd_bus_error *)
{
    configuring = sd.sd_bus_slot_unref(configuring);
    if (nReplies > 0 && replies[0].kind == REPLY_CONFIGURE) {
        bool failed = sd.sd_bus_message_is_method_error(m, NULL);
        replies[0].kind = failed ? REPLY_UNCONFIGURABLE : REPLY_CONFIGURED;
        replies[0].error = REFUSED_PORTAL_FAILED;
    }
    WriteReplies();
    // Adds that came meanwhile bind now, on a session no longer in the desktop's settings.
    StartRound();
    return 0;
}

// A configure that has come first in the replies, no bind under way: with no
// session holding a bound hotkey it is answered at once, else the call goes
// and the reply waits for it. False while the reply must wait.
static bool CallConfigure(Reply *reply)
{
    if (configuring != NULL || round.stage != ROUND_NONE)
        return false;
    bool bound = false;
    for (int i = 0; i < nHotkeys; i++)
        bound = bound || hotkeys[i].state == HOTKEY_BOUND;
    reply->kind = REPLY_UNCONFIGURABLE;
    reply->error = CONFIGURE_NO_SESSION;
    if (!session.open || !bound)
        return true;
    reply->error = REFUSED_PORTAL_FAILED;
    sd_bus_message *m = NULL;
    bool sent = sd.sd_bus_message_new_method_call(bus, &m, PORTAL, DESKTOP, SHORTCUTS, "ConfigureShortcuts") >= 0 &&
                sd.sd_bus_message_append(m, "os", session.handle, "") >= 0 &&
                sd.sd_bus_message_append(m, "a{sv}", 0) >= 0 &&
                sd.sd_bus_call_async(bus, &configuring, m, OnConfigured, NULL, CONFIGURE_TIMEOUT_US) >= 0;
    sd.sd_bus_message_unref(m);
    if (!sent)
        return true;
    reply->kind = REPLY_CONFIGURE;
    return false;
}

// A configure: the desktop's settings for the session's shortcuts, where
// the portal has them (GlobalShortcuts version 2), in the replies' order.
static void Configure()
{
    if (shortcutsVersion < 2)
        Queue(REPLY_UNCONFIGURABLE, 0, CONFIGURE_NOT_OFFERED, 0);
    else
        Queue(REPLY_CONFIGURE, 0, 0, 0);
}

static void Run(const Command *command)
{
    int i = FindId((int)command->id);
    if (command->kind == COMMAND_CONFIGURE) {
        Configure();
    } else if (command->kind == COMMAND_ADD && i < 0) {
        Add(command);
    } else if (command->kind == COMMAND_REMOVE && i >= 0 &&
               (hotkeys[i].state == HOTKEY_BOUND || hotkeys[i].state == HOTKEY_LOST)) {
        // Nothing of it from now: its shortcut stays bound in the session, unheard.
        Queue(REPLY_REMOVED, hotkeys[i].id, 0, 0);
        Delete(i);
        if (round.stage == ROUND_NONE && session.open && !SessionWanted())
            CloseSession(IgnoreReply);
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
    int ms = -1;
    uint64_t until = 0;
    if (sd.sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t nowUs = (uint64_t)now.tv_sec * 1000000 + (uint64_t)now.tv_nsec / 1000;
        ms = until <= nowUs ? 0 : (int)((until - nowUs + 999) / 1000);
    }
    if (deferredUntil != 0) {
        uint64_t now = NowMs();
        int held = deferredUntil <= now ? 0 : (int)(deferredUntil - now);
        ms = ms < 0 || held < ms ? held : ms;
    }
    return ms;
}

static bool Process()
{
    int r;
    while ((r = sd.sd_bus_process(bus, NULL)) > 0) {
    }
    if (deferredUntil != 0 && NowMs() >= deferredUntil)
        StartRound();
    return r >= 0 && !portalGone;
}

static void End()
{
    // Our own Close, then the bus flushed: the session goes before we do.
    if (session.open || round.stage != ROUND_NONE) {
        sd_bus_message *m = NULL;
        if (sd.sd_bus_message_new_method_call(bus, &m, PORTAL, session.handle, SESSION, "Close") >= 0)
            sd.sd_bus_send(bus, m, NULL);
        sd.sd_bus_message_unref(m);
    }
    bus = sd.sd_bus_flush_close_unref(bus);
}

// Input waits unread while this many replies wait behind a bind.
static bool Holding() { return nReplies >= MAX_WAITING_REPLIES; }

Backend PortalBackend()
{
    Backend backend = {sd.sd_bus_get_fd(bus), Events, TimeoutMs, Process, Run, CommandsRead, End, Holding};
    return backend;
}
