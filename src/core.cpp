// The serve core: the ids the caller holds, and the dispatch of each command
// to the backend. An id is the caller's from its add until its remove; an
// add the backend has not answered yet may be removed, its remove's reply
// then waiting behind the add's answer, and its id free at once.
#include "core.h"

#include "protocol.h"
#include "replies.h"

enum HeldState {
    HELD_ADDING,      // its add not yet answered
    HELD_REGISTERED,  // answered registered
    HELD_LEAVING,     // removed while its add was being answered: gone once it is
};

struct Held {
    int id;
    unsigned serial;
    HeldState state;
};

static const ServeBackend *backend;
static Held *held;
static int nHeld, maxHeld;
static unsigned serials;
static Replies replies;

void StartServe(const ServeBackend *serving)
{
    backend = serving;
    replies.registered = serving->registered;
    replies.configure = serving->configure;
}

// The hotkey a command's ID names: one that is leaving has given its ID up.
static int FindId(int id)
{
    for (int i = 0; i < nHeld; i++)
        if (held[i].id == id && held[i].state != HELD_LEAVING)
            return i;
    return -1;
}

static int FindSerial(unsigned serial)
{
    for (int i = 0; i < nHeld; i++)
        if (held[i].serial == serial)
            return i;
    return -1;
}

static void Delete(int i) { held[i] = held[--nHeld]; }

static void Add(const Command *command)
{
    int id = (int)command->id;
    // Out of memory the add is refused, as the portal's failure is: its
    // caller may try again, where invalid would say the line was wrong.
    if (!Grow((void **)&held, &maxHeld, nHeld, sizeof *held)) {
        QueueReply(&replies, REPLY_REFUSED, id, REFUSED_PORTAL_FAILED, 0);
        return;
    }
    unsigned serial = ++serials;
    held[nHeld++] = Held{id, serial, HELD_ADDING};
    QueueReply(&replies, REPLY_ADD, id, 0, serial);
    backend->add(command, serial);
}

static void Remove(int i)
{
    int id = held[i].id;
    if (held[i].state == HELD_REGISTERED) {
        backend->remove(id);
        QueueReply(&replies, REPLY_REMOVED, id, 0, 0);
        Delete(i);
        return;
    }
    held[i].state = HELD_LEAVING;
    QueueReply(&replies, REPLY_REMOVE_AFTER, id, 0, held[i].serial);
    if (backend->leave != NULL)
        backend->leave(held[i].serial);
}

void ServeCommand(const Command *command)
{
    int i = FindId((int)command->id);
    bool newAdd = command->kind == COMMAND_ADD && i < 0;
    // An add of an id already held is invalid, even if its add is then refused.
    if (!newAdd && backend->settle != NULL) {
        backend->settle();
        i = FindId((int)command->id);
    }
    if (newAdd)
        Add(command);
    else if (command->kind == COMMAND_CONFIGURE && backend->configure == NULL)
        QueueReply(&replies, REPLY_UNCONFIGURABLE, 0, CONFIGURE_NOT_PORTAL, 0);  // no desktop settings hold them
    else if (command->kind == COMMAND_CONFIGURE)
        QueueReply(&replies, REPLY_CONFIGURE, 0, 0, ++serials);
    else if (command->kind == COMMAND_REMOVE && i >= 0)
        Remove(i);
    else
        QueueReply(&replies, REPLY_INVALID, 0, 0, 0);
    WriteReplies(&replies);
}

void AddAnswered(unsigned serial, unsigned long error)
{
    int i = FindSerial(serial);
    if (i < 0)
        return;
    AnswerAdd(&replies, serial, error);
    if (held[i].state == HELD_LEAVING) {
        AnswerRemove(&replies, serial, error == 0);
        Delete(i);
    } else if (error != 0) {
        Delete(i);
    } else {
        held[i].state = HELD_REGISTERED;
    }
    WriteReplies(&replies);
}

void ConfigureAnswered(unsigned serial, unsigned long error)
{
    AnswerConfigure(&replies, serial, error);
    WriteReplies(&replies);
}

void IdAnswered(int id, unsigned long error)
{
    int i = FindId(id);
    if (i >= 0)
        AddAnswered(held[i].serial, error);
}

void HoldReplies(bool hold)
{
    replies.held = hold;
    WriteReplies(&replies);
}

int WaitingReplies() { return replies.n; }

void EndServe()
{
    backend->end();
    nHeld = 0;
    replies.n = 0;
    replies.held = false;
}
