// The portal's D-Bus state machine: the one session, and the rounds that
// bind the hotkeys in it (closing the old session, creating the new one,
// listing what it holds, binding), a restoring round after a failed one;
// and the signals of the session, its presses and releases.
#include "portal_session.h"

#include "output.h"
#include "portal_text.h"
#include "protocol.h"

#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// How long a later add's bind waits for a held hotkey to be let go: the
// desktop drops a release that comes after the session holding the press
// has closed.
#define HOLD_WAIT_MS 30000
// ConfigureShortcuts: 0 is sd-bus's default of 25 s. The desktop answers
// once its settings are asked for, not once the user closes them.
#define CONFIGURE_TIMEOUT_US 0

// The numbers of a Request's Response.
enum PortalAnswer { ANSWER_SUCCESS, ANSWER_CANCELLED, ANSWER_OTHER };

sd_bus *bus;
char sender[128];
char sessionToken[65];
bool portalGone, anonymous, registry;
uint32_t shortcutsVersion;
Session session;
PortalHotkey *hotkeys;
int nHotkeys, maxHotkeys;

static unsigned tokens;
static uint64_t deferredUntil;  // a bind waits for a held hotkey's release until then (CLOCK_MONOTONIC ms), or 0
// A configure whose reply came first while a bind was under way: asked
// once that bind has ended (its serial, 0 for none). While one is being
// answered (`configuring`), no bind starts, so that the session the
// desktop shows is not closed under it.
static unsigned configureWaiting;
static sd_bus_slot *configuring;

static void CallConfigure(unsigned serial);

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

int FindSerial(unsigned serial)
{
    for (int i = 0; i < nHotkeys; i++)
        if (hotkeys[i].serial == serial)
            return i;
    return -1;
}

// "trigger ID TEXT": the desktop's words for what it bound, on one line.
static void WriteTrigger(const PortalHotkey *hotkey)
{
    char line[16 + sizeof hotkey->trigger + 16];
    snprintf(line, sizeof line, WORD_TRIGGER " %d %s\n", hotkey->id, hotkey->trigger);
    WriteLine(line);
}

static void WriteLost(int id, unsigned long error) { WriteEventError(WORD_LOST, id, error); }

// A new description from the desktop: told at once if the hotkey's
// registered line is out, else after it.
static void SetTrigger(PortalHotkey *hotkey, const char *text)
{
    char clean[sizeof hotkey->trigger];
    TriggerText(text, clean, sizeof clean);
    if (strcmp(clean, hotkey->trigger) == 0)
        return;
    strcpy(hotkey->trigger, clean);
    if (hotkey->told && clean[0] != '\0')
        WriteTrigger(hotkey);
}

// After its registered line: the trigger line the desktop's answer gave, if any.
void Registered(unsigned serial)
{
    int i = FindSerial(serial);
    if (i >= 0 && !hotkeys[i].told) {
        hotkeys[i].told = true;
        if (hotkeys[i].trigger[0] != '\0')
            WriteTrigger(&hotkeys[i]);
    }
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

static void StartRoundNow();
static void Bind();

// Whether a hotkey is wanted in the bind under way: added, or bound before.
static bool Wanted(const PortalHotkey *hotkey)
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
static bool Settled(const PortalHotkey *hotkey) { return Wanted(hotkey); }

// The bind under way is over: answered 0 with its list (`answered`), or
// failed with `error`. Each new hotkey the answer lists is registered, the
// others refused. If the bind failed, or left an earlier hotkey out, the
// earlier ones are bound again alone; one that bind leaves out too is lost.
static void EndRound(bool answered, unsigned long error)
{
    bool restore = false;
    for (int i = 0; i < nHotkeys; i++) {
        PortalHotkey *hotkey = &hotkeys[i];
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
    // The answers of the adds this answer settles, and of the removes behind
    // them, go out together; while the earlier hotkeys are bound again they
    // wait: once the caller reads a refusal, every earlier hotkey fires again.
    // An earlier hotkey's add was answered before: the core has no add of it.
    HoldReplies(true);
    for (int i = 0; i < nHotkeys; i++) {
        PortalHotkey *hotkey = &hotkeys[i];
        if (hotkey->state == HOTKEY_WAITING || hotkey->state == HOTKEY_BINDING)
            continue;
        bool refused = hotkey->state == HOTKEY_DONE;
        AddAnswered(hotkey->serial, refused ? (answered ? REFUSED_PORTAL_NOT_BOUND : error) : 0);
        if (hotkey->leaving)
            hotkey->state = HOTKEY_DONE;
    }
    round.call = sd.sd_bus_slot_unref(round.call);
    round.stage = ROUND_NONE;
    HoldReplies(restore);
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
    if (configureWaiting != 0) {
        unsigned serial = configureWaiting;
        configureWaiting = 0;
        CallConfigure(serial);
    }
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

// The round's next stage and its call of GlobalShortcuts' `member`, in *m
// (NULL if it could not be made): a token for it, and the request path
// the token predicts, where its Response will come. What is left of the
// stage before is let go: no callback of it comes now.
static bool NewRequest(RoundStage stage, const char *member, sd_bus_message **m, char *token, size_t size)
{
    snprintf(token, size, "main2_%d_%u", (int)getpid(), ++tokens);
    snprintf(round.request, sizeof round.request, DESKTOP "/request/%s/%s", sender, token);
    round.handed[0] = '\0';
    round.stage = stage;
    round.call = sd.sd_bus_slot_unref(round.call);
    *m = NULL;
    return sd.sd_bus_message_new_method_call(bus, m, PORTAL, DESKTOP, SHORTCUTS, member) >= 0;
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
            PortalHotkey *hotkey = &hotkeys[i];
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
        const PortalHotkey *hotkey = &hotkeys[i];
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
    sd_bus_message *m;
    bool built = NewRequest(ROUND_BINDING, "BindShortcuts", &m, token, sizeof token) &&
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
    uint32_t answer = ANSWER_OTHER;
    if (sd.sd_bus_message_read(m, "u", &answer) >= 0 && answer == ANSWER_SUCCESS &&
        EnterEntry(m, "shortcuts", "a(sa{sv})"))
        ReadShortcuts(m, true);
    bool all = answer == ANSWER_SUCCESS;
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
    sd_bus_message *m;
    bool sent = NewRequest(ROUND_LISTING, "ListShortcuts", &m, token, sizeof token) &&
                sd.sd_bus_message_append(m, "o", session.handle) >= 0 &&
                sd.sd_bus_message_append(m, "a{sv}", 1, "handle_token", "s", token) >= 0 &&
                sd.sd_bus_call_async(bus, &round.call, m, OnCallReply, NULL, 0) >= 0;
    sd.sd_bus_message_unref(m);
    if (!sent)
        Bind();
}

static void ShortcutsBound(sd_bus_message *m)
{
    uint32_t answer = ANSWER_OTHER;
    bool read = sd.sd_bus_message_read(m, "u", &answer) >= 0;
    // GNOME 48 answers a bind it made 2, the bound shortcuts listed (its
    // backend leaves the response unset): a list is the answer, whatever
    // the number beside it, unless the user declined.
    bool listed = read && answer != ANSWER_CANCELLED && EnterEntry(m, "shortcuts", "a(sa{sv})");
    if (!listed && answer != ANSWER_SUCCESS) {
        // GNOME binds nothing for a program without an app id, and says 2.
        unsigned long error = answer == ANSWER_CANCELLED ? REFUSED_PORTAL_DECLINED
                              : anonymous                ? REFUSED_PORTAL_NO_APP_ID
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
    uint32_t answer = ANSWER_OTHER;
    const char *handle = NULL;
    // The handle comes as a string, not an object path, from the portals in use; either will do.
    if (sd.sd_bus_message_read(m, "u", &answer) >= 0 && answer == ANSWER_SUCCESS &&
        EnterEntry(m, "session_handle", "s", "o")) {
        char type = 0;
        const char *contents = NULL;
        if (sd.sd_bus_message_peek_type(m, &type, &contents) > 0 && (type == 's' || type == 'o'))
            sd.sd_bus_message_read(m, type == 's' ? "s" : "o", &handle);
    }
    if (answer != ANSWER_SUCCESS || handle == NULL || strlen(handle) >= sizeof session.handle) {
        EndRound(false, answer == ANSWER_CANCELLED ? REFUSED_PORTAL_DECLINED : REFUSED_PORTAL_FAILED);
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
int OnResponse(sd_bus_message *m, void *, sd_bus_error *)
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
    sd_bus_message *m;
    bool sent = NewRequest(ROUND_CREATING, "CreateSession", &m, token, sizeof token) &&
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
void StartRound()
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
int OnShortcut(sd_bus_message *m, void *userdata, sd_bus_error *)
{
    bool press = userdata == ACTIVATED;
    const char *path = NULL, *shortcut = NULL;
    uint64_t timestamp = 0;
    if (sd.sd_bus_message_read(m, "ost", &path, &shortcut, &timestamp) < 0 || strcmp(path, session.handle) != 0)
        return 0;
    for (int i = 0; i < nHotkeys; i++) {
        PortalHotkey *hotkey = &hotkeys[i];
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
int OnShortcutsChanged(sd_bus_message *m, void *, sd_bus_error *)
{
    const char *path = NULL;
    if (sd.sd_bus_message_read(m, "o", &path) >= 0 && strcmp(path, session.handle) == 0)
        ReadShortcuts(m, false);
    return 0;
}

// The desktop closed our session: its hotkeys fire no more, and the caller is told.
int OnSessionClosed(sd_bus_message *m, void *, sd_bus_error *)
{
    const char *path = sd.sd_bus_message_get_path(m);
    if (path == NULL || strcmp(path, session.handle) != 0 || !session.open)
        return 0;
    session.open = false;
    for (int i = 0; i < nHotkeys; i++) {
        PortalHotkey *hotkey = &hotkeys[i];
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

void RemoveBound(int i)
{
    Delete(i);
    if (round.stage == ROUND_NONE && session.open && !SessionWanted())
        CloseSession(IgnoreReply);
}

bool SessionInUse() { return session.open || round.stage != ROUND_NONE; }

int RoundTimeoutMs()
{
    if (deferredUntil == 0)
        return -1;
    uint64_t now = NowMs();
    return deferredUntil <= now ? 0 : (int)(deferredUntil - now);
}

void RoundsDue()
{
    if (deferredUntil != 0 && NowMs() >= deferredUntil)
        StartRound();
}

// The desktop's answer to ConfigureShortcuts, which returns nothing; the
// configure's serial rides as the call's userdata.
static int OnConfigured(sd_bus_message *m, void *userdata, sd_bus_error *)
{
    configuring = sd.sd_bus_slot_unref(configuring);
    ConfigureAnswered((unsigned)(uintptr_t)userdata,
                      sd.sd_bus_message_is_method_error(m, NULL) ? REFUSED_PORTAL_FAILED : 0);
    // Adds that came meanwhile bind now.
    StartRound();
    return 0;
}

// With no session holding a bound hotkey there is nothing to show: else the
// call goes, and its answer is the reply's.
static void CallConfigure(unsigned serial)
{
    bool bound = false;
    for (int i = 0; i < nHotkeys; i++)
        bound = bound || hotkeys[i].state == HOTKEY_BOUND;
    if (!session.open || !bound) {
        ConfigureAnswered(serial, CONFIGURE_NO_SESSION);
        return;
    }
    sd_bus_message *m = NULL;
    bool sent =
        sd.sd_bus_message_new_method_call(bus, &m, PORTAL, DESKTOP, SHORTCUTS, "ConfigureShortcuts") >= 0 &&
        sd.sd_bus_message_append(m, "os", session.handle, "") >= 0 && sd.sd_bus_message_append(m, "a{sv}", 0) >= 0 &&
        sd.sd_bus_call_async(bus, &configuring, m, OnConfigured, (void *)(uintptr_t)serial, CONFIGURE_TIMEOUT_US) >= 0;
    sd.sd_bus_message_unref(m);
    if (!sent)
        ConfigureAnswered(serial, REFUSED_PORTAL_FAILED);
}

void Configure(unsigned serial)
{
    if (shortcutsVersion < 2) {
        ConfigureAnswered(serial, CONFIGURE_NOT_OFFERED);
        return;
    }
    if (round.stage == ROUND_NONE)
        CallConfigure(serial);
    else
        configureWaiting = serial;
}
