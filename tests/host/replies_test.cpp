// The serve form's reply queue: every reply in the order of the commands,
// those behind an add still being answered written once it is, whatever
// order the answers come in.
#include "fake_win32.h"

#include "replies.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <vector>

namespace {

// One thing done to the queue, and the lines it makes come out.
struct Step {
    enum Op { kQueue, kAnswerAdd, kAnswerRemove, kHold, kLetGo } op;
    int kind;  // kQueue: the reply's; kAnswerRemove: 1 for removed, 0 for refused
    int id;
    unsigned long error;
    unsigned serial;
    const char *out;  // what the following WriteReplies writes
};
// The error comes last and defaults to 0, since only a refused reply carries one. The order
// differs from Step's own fields, so the braces below rearrange it.
Step Queue(int kind, int id, unsigned serial, const char *out, unsigned long error = 0)
{
    return {Step::kQueue, kind, id, error, serial, out};
}
// The waiting add is found by its serial alone, so kind and id stay 0.
Step Answer(unsigned serial, unsigned long error, const char *out)
{
    return {Step::kAnswerAdd, 0, 0, error, serial, out};
}
Step Removed(unsigned serial, bool removed, const char *out)
{
    return {Step::kAnswerRemove, removed ? 1 : 0, 0, 0, serial, out};
}
Step Hold(bool hold, const char *out) { return {hold ? Step::kHold : Step::kLetGo, 0, 0, 0, 0, out}; }

// Shared by every test here, so each begins by assigning a fresh Replies() and ends by freeing the
// queue. After that free the pointer is stale until the next assignment.
Replies replies;
std::string told;

// The callback is handed nothing but a serial, so it leaves its trace in a global that the test
// can read back.
void Told(unsigned serial) { told += "[told " + std::to_string(serial) + "]"; }

TEST(Replies, InTheOrderOfTheCommandsWhateverOrderTheAnswersCome)
{
    struct Case {
        const char *what;
        std::vector<Step> steps;
    };
    // An empty string is a check too: nothing may come out at that step. In the refused case,
    // Removed(3, false) settles the remove while its add, serial 3, is still unanswered at the
    // head, so nothing is written. Answer(3, 2) then frees all three lines at once.
    const Case cases[] = {
        {"ready replies go out at once, in turn",
         {Queue(REPLY_INVALID, 0, 0, "invalid\n"), Queue(REPLY_REFUSED, 3, 0, "refused 3 256\n", 256),
          Queue(REPLY_REMOVED, 4, 0, "removed 4\n"), Queue(REPLY_REGISTERED, 5, 9, "registered 5\n")}},
        {"an add being answered holds back what follows it",
         {Queue(REPLY_ADD, 1, 1, ""), Queue(REPLY_INVALID, 0, 0, ""), Queue(REPLY_REMOVED, 2, 0, ""),
          Answer(1, 0, "registered 1\ninvalid\nremoved 2\n")}},
        {"a later add answered first waits for the earlier one",
         {Queue(REPLY_ADD, 1, 1, ""), Queue(REPLY_ADD, 2, 2, ""), Answer(2, 4, ""),
          Answer(1, 0, "registered 1\nrefused 2 4\n")}},
        {"a remove behind its add: removed once the add is registered",
         {Queue(REPLY_ADD, 1, 1, ""), Queue(REPLY_REMOVE_AFTER, 1, 1, ""), Answer(1, 0, "registered 1\n"),
          Removed(1, true, "removed 1\n")}},
        {"a remove behind its add: invalid once the add is refused",
         {Queue(REPLY_ADD, 7, 3, ""), Queue(REPLY_REMOVE_AFTER, 7, 3, ""), Queue(REPLY_REGISTERED, 8, 4, ""),
          Removed(3, false, ""), Answer(3, 2, "refused 7 2\ninvalid\nregistered 8\n")}},
        {"held, nothing goes out; let go, all that is ready does",
         {Hold(true, ""), Queue(REPLY_INVALID, 0, 0, ""), Queue(REPLY_ADD, 1, 1, ""), Answer(1, 0, ""),
          Hold(false, "invalid\nregistered 1\n")}},
        {"an answer for no waiting add changes nothing",
         {Queue(REPLY_ADD, 1, 1, ""), Answer(2, 0, ""), Removed(1, true, ""), Answer(1, 5, "refused 1 5\n")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cases reuse serials such as 1, and the case before has freed its queue, so nothing of it
        // may carry over.
        replies = Replies();
        for (size_t s = 0; s < c.steps.size(); s++) {
            const Step &step = c.steps[s];
            SCOPED_TRACE("step " + std::to_string(s));
            fake::Reset();
            fake::Run run = fake::RunWithOutput([&step] {
                if (step.op == Step::kQueue)
                    QueueReply(&replies, step.kind, step.id, step.error, step.serial);
                else if (step.op == Step::kAnswerAdd)
                    AnswerAdd(&replies, step.serial, step.error);
                else if (step.op == Step::kAnswerRemove)
                    AnswerRemove(&replies, step.serial, step.kind == 1);
                else
                    replies.held = step.op == Step::kHold;
                // Written after every step, even one that should free nothing, so a reply let out
                // too early fails at the step that caused it.
                WriteReplies(&replies);
            });
            EXPECT_EQ(run.output, step.out);
        }
        // Catches an entry left in the queue that no step's output would show.
        EXPECT_EQ(replies.n, 0) << "every reply written";
        free(replies.queue);
    }
}

TEST(Replies, AnswerRemoveSaysWhetherARemoveWaited)
{
    replies = Replies();
    QueueReply(&replies, REPLY_ADD, 1, 0, 1);
    QueueReply(&replies, REPLY_REMOVE_AFTER, 1, 0, 1);
    // No remove waits under serial 2, so the one under serial 1 must stay unanswered for the next
    // call.
    EXPECT_FALSE(AnswerRemove(&replies, 2, true));
    EXPECT_TRUE(AnswerRemove(&replies, 1, true));
    EXPECT_FALSE(AnswerRemove(&replies, 1, true)) << "answered once";
    free(replies.queue);
}

TEST(Replies, WhatFollowsARegisteredLineComesRightAfterIt)
{
    replies = Replies();
    replies.registered = Told;
    told.clear();
    fake::Reset();
    fake::Run run = fake::RunWithOutput([] {
        QueueReply(&replies, REPLY_ADD, 1, 0, 11);
        QueueReply(&replies, REPLY_REGISTERED, 2, 0, 12);
        WriteReplies(&replies);
        // Marks where the add is answered: a callback made by the first WriteReplies would land
        // before it. Serial 12 is registered from the start, yet is told only after 11, which it
        // stands behind.
        told += "[answer]";
        AnswerAdd(&replies, 11, 0);
        WriteReplies(&replies);
    });
    EXPECT_EQ(run.output, "registered 1\nregistered 2\n");
    EXPECT_EQ(told, "[answer][told 11][told 12]");
    free(replies.queue);
}

TEST(Replies, ManyBehindOneWaitingAddAllComeOutInOrder)
{
    replies = Replies();
    std::string want = "registered 1\n";
    fake::Reset();
    fake::Run run = fake::RunWithOutput([&want] {
        QueueReply(&replies, REPLY_ADD, 1, 0, 1);
        // Ids 2 to 1999 make 1998 replies behind the add, so 1999 entries are in the queue at
        // once.
        for (int id = 2; id < 2000; id++) {
            QueueReply(&replies, REPLY_REMOVED, id, 0, 0);
            want += "removed " + std::to_string(id) + "\n";
        }
        // Must write nothing while the add waits; any line let out here would come before
        // "registered 1" and break the comparison.
        WriteReplies(&replies);
        AnswerAdd(&replies, 1, 0);
        WriteReplies(&replies);
    });
    EXPECT_EQ(run.output, want);
    free(replies.queue);
}

}  // namespace
