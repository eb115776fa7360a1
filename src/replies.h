// The serve form's replies, in the order of the commands. A backend that
// answers an add later (the portal, once the desktop has bound it) leaves a
// reply that waits; every reply after it waits too, while the commands
// after it go on. Nothing here touches the platform: the host tests and the
// fuzzer run it as the programs do, lines going out through output.h.
#pragma once

#include <stddef.h>

enum ReplyKind {
    REPLY_INVALID,
    REPLY_REGISTERED,
    REPLY_REFUSED,
    REPLY_REMOVED,
    REPLY_ADD,           // an add still being answered: waits for AnswerAdd
    REPLY_REMOVE_AFTER,  // a remove of such an add: waits for AnswerRemove
    REPLY_CONFIGURE,     // a configure: its backend is asked once it comes first
    REPLY_CONFIGURING,   // asked: waits for AnswerConfigure
    REPLY_CONFIGURED,
    REPLY_UNCONFIGURABLE,
};

struct Reply {
    int kind;
    int id;
    unsigned long error;  // REPLY_REFUSED's, REPLY_UNCONFIGURABLE's
    unsigned serial;      // REPLY_REGISTERED, REPLY_ADD, REPLY_REMOVE_AFTER: the hotkey it is of; a configure's own
};

struct Replies {
    Reply *queue;
    int n, max;
    bool held;  // while set nothing is written, whatever is ready
    // NULL, or what follows a registered line at once (the portal's trigger
    // line), by the hotkey's serial.
    void (*registered)(unsigned serial);
    // What asks the backend for a configure's answer, once its reply comes
    // first: the backend answers with AnswerConfigure, then or later.
    void (*configure)(unsigned serial);
    bool writing;  // in WriteReplies, which an answer given at once must not enter again
};

// Grows a realloc'ed array of `max` elements of `size` bytes so that an
// n+1'th fits: false, and the array as it was, when memory runs out.
bool Grow(void **array, int *max, int n, size_t size);

// Queues a reply behind those before it. Out of memory a reply is lost:
// the caller's time-out tells it.
void QueueReply(Replies *replies, int kind, int id, unsigned long error, unsigned serial);

// The waiting add of `serial` is answered: registered when `error` is 0,
// else refused with it. Nothing if there is none.
void AnswerAdd(Replies *replies, unsigned serial, unsigned long error);

// The waiting remove of `serial` is answered: removed, or invalid when its
// add was refused. False if there is none.
bool AnswerRemove(Replies *replies, unsigned serial, bool removed);

// The configure of `serial`, asked, is answered: configured when `error`
// is 0, else unconfigurable with it. Nothing if there is none.
void AnswerConfigure(Replies *replies, unsigned serial, unsigned long error);

// Writes the replies that wait for nothing, up to the first that does.
void WriteReplies(Replies *replies);
