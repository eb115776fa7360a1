// How the Linux helper starts and ends: with no display, when its caller
// dies, when the X server goes, and the one-key form with its signals.
#include "linux_common.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

using namespace linux_tests;

namespace {

// Each case compares the whole output, so anything written after LINE_NO_CLASS fails it just as a
// missing line does.
TEST(Lifetime, NoDisplayIsMinusTwoAndExitOne)
{
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string display;  // "DISPLAY=" takes it away
    };
    // A display number nobody serves: ours, far along.
    const Case cases[] = {
        {"serve form, no DISPLAY", {SERVE_ARGUMENT}, "DISPLAY="},
        {"serve form, nothing there", {SERVE_ARGUMENT}, "DISPLAY=:4711"},
        {"one-key form, no DISPLAY", {"65"}, "DISPLAY="},
        {"one-key form, nothing there", {"65", "6"}, "DISPLAY=:4711"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        caller::StartOptions options;
        options.environment = {c.display};
        caller::Helper helper;
        ASSERT_TRUE(helper.StartHelper(c.args, options));
        EXPECT_EQ(Escaped(helper.ReadToEnd()), Wire(LINE_NO_CLASS));
        int status = -1;
        ASSERT_TRUE(helper.WaitExit(status));
        EXPECT_EQ(status, 1);
    }
}

// An X server of its own that asks for a cookie, which the helper will not have.
class CookieServer {
public:
    ~CookieServer()
    {
        int status;
        // The wait follows only a signal that went out, and it comes before the unlink, so the
        // server has ended by the time its authority file goes.
        if (server_.Signal(SIGTERM))
            server_.WaitExit(status);
        // Empty when mkstemp failed: then there is no file to remove.
        if (!cookies_.empty())
            unlink(cookies_.c_str());
    }
    // Writes the authority file, starts Xvfb with it and waits for the display number. With
    // -displayfd Xvfb picks a free number itself and prints it once it takes connections, so a
    // true result means a server that is ready.
    bool Start()
    {
        // An authority file of one MIT-MAGIC-COOKIE-1 for any display (family 0xFFFF).
        char path[] = "/tmp/cookies-XXXXXX";
        int fd = mkstemp(path);
        if (fd < 0)
            return false;
        // Kept before the write, so the destructor removes the file even when the write fails.
        cookies_ = path;
        const char name[] = "MIT-MAGIC-COOKIE-1";
        // Lengths are two bytes, high byte first. The first 7 bytes are the family (2), an empty
        // address (2), an empty display number (2) and the high byte of the name's length; then
        // come 18, the 18 letters, 0 and 16, and 16 bytes of cookie: 44 in all. The explicit 7 is
        // needed because a string built from the literal alone would stop at its first NUL.
        std::string record = std::string("\xff\xff\0\0\0\0\0", 7) + (char)(sizeof name - 1) + name + '\0' + '\x10' +
                             std::string(16, '\x5a');
        bool written = write(fd, record.data(), record.size()) == (ssize_t)record.size();
        close(fd);
        // The path reaches the shell as $0, which spares quoting it into the command. With exec,
        // Xvfb takes over the shell's process, so the destructor's SIGTERM goes to the server
        // itself.
        return written &&
               server_.Start({"/bin/sh", "-c", "exec Xvfb -displayfd 1 -auth \"$0\" -nolisten tcp 2>/dev/null", path},
                             {}) &&
               !(number_ = server_.ReadLine()).empty();
    }
    // Cuts the line end off what Xvfb printed: "5\n" gives ":5". Call it only after Start has
    // succeeded.
    std::string Display() const { return ":" + number_.substr(0, number_.size() - 1); }

private:
    caller::Helper server_;
    std::string cookies_, number_;
};

// Output and status are the same for every cause, so only standard error tells them apart. It goes
// to a pipe of the test's own and is compared whole.
TEST(Lifetime, NoDisplayTellsItsCauseOnStandardError)
{
    CookieServer cookies;
    ASSERT_TRUE(cookies.Start());
    struct Case {
        std::string display;
        std::string error;  // the line on standard error
    };
    const Case cases[] = {
        {"", "no-display: DISPLAY is not set\n"},
        {":4711", "no-display: nothing answers at :4711\n"},
        {"no:such:name", "no-display: DISPLAY=no:such:name names no display\n"},
        {cookies.Display(), "no-display: the X server at " + cookies.Display() +
                                " refused the connection: Authorization required, but no authorization protocol "
                                "specified\n"},
    };
    for (const Case &c : cases) {
        for (const char *form : {SERVE_ARGUMENT, "65"}) {
            SCOPED_TRACE(c.display + " " + form);
            int errors[2];
            // With O_CLOEXEC the helper gets the write end as its standard error alone, and no
            // stray copy in a child keeps the pipe open.
            ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
            caller::StartOptions options;
            // With no authority file to read, the helper has no cookie to offer, which is what
            // makes the cookie server refuse it.
            options.environment = {"DISPLAY=" + c.display, "XAUTHORITY=/nonexistent"};
            options.stdError = errors[1];
            caller::Helper helper;
            // Kept and checked after the close. From here to the last close the checks are
            // EXPECTs, since an ASSERT would return and leave the pipe open.
            bool started = helper.StartHelper({form}, options);
            // Our copy of the write end must go before the read loop below: while it is open, read
            // waits for more instead of returning 0.
            close(errors[1]);
            EXPECT_TRUE(started);
            EXPECT_EQ(Escaped(helper.ReadToEnd()), Wire(LINE_NO_CLASS));
            int status = -1;
            EXPECT_TRUE(helper.WaitExit(status));
            EXPECT_EQ(status, 1);
            // It has ended: all it wrote is in the pipe.
            std::string error;
            char buf[512];
            ssize_t n;
            while ((n = read(errors[0], buf, sizeof buf)) > 0)
                error.append(buf, (size_t)n);
            close(errors[0]);
            EXPECT_EQ(Escaped(error), Escaped(c.error));
        }
    }
}

TEST(Lifetime, WrongArgumentsEndWithTwoWritingNothing)
{
    // "--serve x" and "--serve\t" are each a single argument that merely begins like the serve
    // form, so matching by prefix would wrongly accept them.
    const std::vector<std::vector<std::string>> cases = {
        {SERVE_ARGUMENT, "65"}, {SERVE_ARGUMENT, SERVE_ARGUMENT},
        {"--servex"},           {"--help"},
        {"--serve x"},          {"--serve\t"},
        {"65", "16"},           {"65", "shift"},
        {"65", "-2"},           {"65", "4", "2"},
    };
    for (const std::vector<std::string> &args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        caller::Helper helper;
        ASSERT_TRUE(helper.StartHelper(args));
        EXPECT_EQ(Escaped(helper.ReadToEnd()), "");
        int status = -1;
        ASSERT_TRUE(helper.WaitExit(status));
        EXPECT_EQ(status, 2);
    }
}

// SIGKILL gives the caller no chance to tidy up: the helper can learn of the death only from its
// input ending. The argument 83 is the code of 'S', the key checked below.
TEST(Lifetime, TheServeFormEndsWithItsCallersInputWhenTheCallerDies)
{
    caller::Helper parent;
    ASSERT_TRUE(parent.Start({caller::BesideUs("caller_parent"), "83"}));
    int pid = 0;
    ASSERT_EQ(sscanf(parent.ReadLine().c_str(), "%d", &pid), 1);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(Escaped(parent.ReadLine()), Wire("registered 1"));
    // Taken while the caller lives; without this the check at the end could pass on a key that was
    // never grabbed.
    ASSERT_FALSE(caller::CombinationFree('S', MODS_CONTROL));
    ASSERT_TRUE(parent.Signal(SIGKILL));
    int status = -1;
    ASSERT_TRUE(parent.WaitExit(status));
    // Its input ends with the parent: gone soon, the key free. It is the
    // parent's child, not ours: its end shows as the end of the pipe it shared.
    EXPECT_EQ(Escaped(parent.ReadToEnd(2000)), "");
    // Empty output alone could also come from a helper that is alive and silent; the end of the
    // pipe shows that nobody holds it any more.
    EXPECT_TRUE(parent.AtEnd()) << "the helper outlived its caller";
    // Waits instead of checking once, as the X server notices a lost client in its own time.
    EXPECT_TRUE(caller::WaitCombinationFree('S', MODS_CONTROL, 2000));
}

// An X server of its own, through the one way the tests start one, ended when we say.
class OtherServer {
public:
    bool Start()
    {
        // The command under the server prints its display and then becomes a cat that lasts as
        // long as its input, which is the handle End uses.
        return server_.Start(
                   {"/bin/bash", HOTKEY_UNDER_XVFB, "/bin/sh", "-c", "echo \"$DISPLAY\"; exec cat >/dev/null"}, {}) &&
               !(display_ = server_.ReadLine()).empty();
    }
    // A whole environment entry, line end removed: ":99\n" gives "DISPLAY=:99".
    std::string Display() const { return "DISPLAY=" + display_.substr(0, display_.size() - 1); }
    void End() { server_.CloseInput(); }

private:
    caller::Helper server_;
    std::string display_;
};

TEST(Lifetime, TheXServerGoingAwayEndsItWithOne)
{
    for (const char *form : {SERVE_ARGUMENT, "65"}) {
        SCOPED_TRACE(form);
        OtherServer server;
        ASSERT_TRUE(server.Start());
        caller::StartOptions options;
        options.environment = {server.Display()};
        caller::Helper helper;
        ASSERT_TRUE(helper.StartHelper({form}, options));
        // Only the serve form takes commands; the one-key form grabs from its argument. Comparing
        // through std::string matters, since == on two char pointers compares addresses.
        if (std::string(form) == SERVE_ARGUMENT)
            ASSERT_TRUE(helper.Write(Add(1, 'A', MODS_CONTROL)));
        // This reply must come before the server ends. A helper still connecting would also end
        // with 1, for want of a display, and the test would pass without having tested the loss.
        EXPECT_EQ(Escaped(helper.ReadLine()), Wire(form == std::string(SERVE_ARGUMENT) ? "registered 1" : "0"));
        server.End();
        int status = -1;
        ASSERT_TRUE(helper.WaitExit(status));
        EXPECT_EQ(status, 1);
    }
}

// 75 is 'K' and 6 is Ctrl with Shift, the combination pressed below. Each signal gets a new
// helper, so the second round also needs the first to have freed the key.
TEST(OneKey, ZeroThenALinePerPressUntilASignalFreesIt)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        caller::Helper helper;
        ASSERT_TRUE(helper.StartHelper({"75", "6"}));
        ASSERT_EQ(Escaped(helper.ReadLine()), Wire(LINE_REGISTERED));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(caller::Press(MODS_CONTROL | MODS_SHIFT, 'K'));
            EXPECT_EQ(Escaped(helper.ReadLine()), Wire(LINE_PRESS));
        }
        // Ctrl+K alone is another combination.
        ASSERT_TRUE(caller::Press(MODS_CONTROL, 'K'));
        // Still held just before the signal, so the same check after the exit shows that ending
        // freed it.
        EXPECT_FALSE(caller::CombinationFree('K', MODS_CONTROL | MODS_SHIFT));
        ASSERT_TRUE(helper.Signal(signal));
        // Nothing left to read also proves that the Ctrl+K press wrote no line.
        EXPECT_EQ(Escaped(helper.ReadToEnd()), "");
        int status = -1;
        ASSERT_TRUE(helper.WaitExit(status));
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(caller::CombinationFree('K', MODS_CONTROL | MODS_SHIFT));
    }
}

// A refusal is no reason to exit: the helper reports it, keeps running, and ends with 0 on SIGTERM
// as one that holds its key does.
TEST(OneKey, RefusedIsMinusOneAndItStays)
{
    // Unlike a bad second argument, which ends with 2, a first argument that names no usable key
    // is a refusal: "abc" counts as key code 0. The first case gives no modifiers and still
    // collides with a grab of Ctrl+A, so Ctrl is what the helper takes by default.
    const struct {
        const char *what;
        std::vector<std::string> args;
        bool otherHolds;
    } cases[] = {
        {"another client holds it", {"65"}, true},
        {"no key for the code", {"254", "0"}, false},
        {"key code 0", {"abc"}, false},
        {"a negative code", {"-5"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one case only, so its grab cannot spill into the next.
        caller::OtherClient other;
        if (c.otherHolds)
            ASSERT_TRUE(other.Grab('A', MODS_CONTROL));
        caller::Helper helper;
        ASSERT_TRUE(helper.StartHelper(c.args));
        EXPECT_EQ(Escaped(helper.ReadLine()), Wire(LINE_REFUSED));
        EXPECT_TRUE(helper.Running());
        ASSERT_TRUE(helper.Signal(SIGTERM));
        int status = -1;
        ASSERT_TRUE(helper.WaitExit(status));
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
