// The serve form's ordered replies: a queue, written from its front up to
// the first reply that still waits for its backend.
#include "replies.h"

#include "output.h"
#include "protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

bool Grow(void **array, int *max, int n, size_t size)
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

void QueueReply(Replies *replies, int kind, int id, unsigned long error, unsigned serial)
{
    if (!Grow((void **)&replies->queue, &replies->max, replies->n, sizeof *replies->queue))
        return;
    replies->queue[replies->n++] = Reply{kind, id, error, serial};
}

// The waiting reply of that kind for `serial`: a hotkey has one add and at most one remove waiting.
static Reply *Waiting(Replies *replies, int kind, unsigned serial)
{
    for (int r = 0; r < replies->n; r++)
        if (replies->queue[r].kind == kind && replies->queue[r].serial == serial)
            return &replies->queue[r];
    return NULL;
}

// The reply of that kind waiting for `serial` becomes `done` when `error`
// is 0, else `failed` with it.
static void Answer(Replies *replies, int kind, unsigned serial, unsigned long error, int done, int failed)
{
    Reply *reply = Waiting(replies, kind, serial);
    if (reply == NULL)
        return;
    reply->kind = error == 0 ? done : failed;
    reply->error = error;
}

void AnswerAdd(Replies *replies, unsigned serial, unsigned long error)
{
    Answer(replies, REPLY_ADD, serial, error, REPLY_REGISTERED, REPLY_REFUSED);
}

bool AnswerRemove(Replies *replies, unsigned serial, bool removed)
{
    Reply *reply = Waiting(replies, REPLY_REMOVE_AFTER, serial);
    if (reply == NULL)
        return false;
    reply->kind = removed ? REPLY_REMOVED : REPLY_INVALID;
    return true;
}

void AnswerConfigure(Replies *replies, unsigned serial, unsigned long error)
{
    Answer(replies, REPLY_CONFIGURING, serial, error, REPLY_CONFIGURED, REPLY_UNCONFIGURABLE);
}

// Writes from the front up to the first reply that waits; true when that
// one is a configure whose backend is to be asked now.
static bool WriteReady(Replies *replies)
{
    int done = 0;
    bool ask = false;
    for (; done < replies->n; done++) {
        Reply *reply = &replies->queue[done];
        if (reply->kind == REPLY_ADD || reply->kind == REPLY_REMOVE_AFTER || reply->kind == REPLY_CONFIGURING)
            break;
        if (reply->kind == REPLY_CONFIGURE) {
            reply->kind = REPLY_CONFIGURING;
            ask = true;
            break;
        }
        if (reply->kind == REPLY_INVALID) {
            WriteLine(WORD_INVALID "\n");
        } else if (reply->kind == REPLY_REFUSED) {
            WriteRefused(reply->id, reply->error);
        } else if (reply->kind == REPLY_REMOVED) {
            WriteEvent(WORD_REMOVED, reply->id);
        } else if (reply->kind == REPLY_CONFIGURED) {
            WriteLine(WORD_CONFIGURED "\n");
        } else if (reply->kind == REPLY_UNCONFIGURABLE) {
            char line[48];  // the word, a number of 20 digits, the LF and the NUL
            snprintf(line, sizeof line, WORD_UNCONFIGURABLE " %lu\n", reply->error);
            WriteLine(line);
        } else {
            WriteEvent(WORD_REGISTERED, reply->id);
            if (replies->registered != NULL)
                replies->registered(reply->serial);
        }
    }
    memmove(replies->queue, replies->queue + done, (size_t)(replies->n - done) * sizeof *replies->queue);
    replies->n -= done;
    return ask;
}

void WriteReplies(Replies *replies)
{
    if (replies->held || replies->writing)
        return;
    replies->writing = true;
    // A configure asked and answered at once is written at once, with what follows it.
    while (WriteReady(replies)) {
        replies->configure(replies->queue[0].serial);
        if (replies->queue[0].kind == REPLY_CONFIGURING)
            break;
    }
    replies->writing = false;
}
