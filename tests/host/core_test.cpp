// The serve core with a backend of the test's own: which commands reach the
// backend, and the replies in the order of the commands whether the backend
// answers at once, later, or when the core asks it to settle (as X11 does).
#include "fake_win32.h"

#include "core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the backend was asked, and how it answers: each add's error by id
// (from 100 on refused), at once unless `later` (answered once the
// commands are in) or `settles` (on a settle, every add waiting).
std::string calls;
std::vector<std::pair<unsigned, unsigned>> waiting;  // serial, id
bool later, settles;
unsigned long ErrorOf(unsigned id) { return id >= 100 ? 10 : 0; }

void TestAdd(const Command *command, unsigned serial)
{
    calls += "add " + std::to_string(command->id) + ";";
    if (later || settles)
        waiting.push_back({serial, command->id});
    else
        AddAnswered(serial, ErrorOf(command->id));
}
void TestRemove(int id) { calls += "remove " + std::to_string(id) + ";"; }
void TestLeave(unsigned) { calls += "leave;"; }
void TestSettle()
{
    calls += "settle;";
    std::vector<std::pair<unsigned, unsigned>> now;
    now.swap(waiting);
    for (const auto &add : now)
        AddAnswered(add.first, ErrorOf(add.second));
}
void TestEnd() { calls += "end;"; }

Command Make(int kind, unsigned id)
{
    Command command = Command();
    command.kind = kind;
    command.id = id;
    command.vk = 'K';
    return command;
}

TEST(Core, EachCommandToTheBackendItsReplyInTurn)
{
    struct Case {
        const char *what;
        bool later, settles;
        std::vector<Command> commands;
        const char *calls, *out;
    };
    const Case cases[] = {
        {"answered at once",
         false,
         false,
         {Make(COMMAND_ADD, 1), Make(COMMAND_ADD, 1), Make(COMMAND_ADD, 100), Make(COMMAND_REMOVE, 1),
          Make(COMMAND_REMOVE, 1), Make(COMMAND_REMOVE, 100), Make(COMMAND_INVALID, 0)},
         "add 1;add 100;remove 1;end;",
         "registered 1\ninvalid\nrefused 100 10\nremoved 1\ninvalid\ninvalid\ninvalid\n"},
        {"answered later: a remove of a waiting add leaves it, its id free again",
         true,
         false,
         {Make(COMMAND_ADD, 1), Make(COMMAND_REMOVE, 1), Make(COMMAND_ADD, 1), Make(COMMAND_INVALID, 0)},
         "add 1;leave;add 1;end;",
         "registered 1\nremoved 1\nregistered 1\ninvalid\n"},
        // An add of an id held is invalid even when the settle then refuses
        // that id's add; a remove after the settle finds the id free.
        {"settled before any command but a new add",
         false,
         true,
         {Make(COMMAND_ADD, 5), Make(COMMAND_ADD, 106), Make(COMMAND_ADD, 106), Make(COMMAND_REMOVE, 106),
          Make(COMMAND_ADD, 7), Make(COMMAND_REMOVE, 5)},
         "add 5;add 106;settle;settle;add 7;settle;remove 5;end;",
         "registered 5\nrefused 106 10\ninvalid\ninvalid\nregistered 7\nremoved 5\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        waiting.clear();
        later = c.later;
        settles = c.settles;
        const ServeBackend backend = {TestAdd, TestRemove, TestLeave, c.settles ? TestSettle : NULL,
                                      NULL,    NULL,       TestEnd};
        fake::Reset();
        fake::Run run = fake::RunWithOutput([&] {
            StartServe(&backend);
            for (const Command &command : c.commands)
                ServeCommand(&command);
            // Nothing goes out past an add that waits; then all of it, in turn.
            if (c.later) {
                EXPECT_EQ(fake::Output(), "");
                for (const auto &add : waiting)
                    AddAnswered(add.first, ErrorOf(add.second));
            }
            EXPECT_EQ(WaitingReplies(), 0);
            EndServe();
        });
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(run.output, c.out);
    }
}

}  // namespace
