// How the Linux helper starts and ends: with no display, when its caller
// dies, when the X server goes, and the one-key form with its signals.
#include "linux_common.h"

#include <signal.h>
#include <stdio.h>

using namespace linux_tests;

namespace {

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

TEST(Lifetime, WrongArgumentsEndWithTwoWritingNothing)
{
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

TEST(Lifetime, TheServeFormEndsWithItsCallersInputWhenTheCallerDies)
{
    caller::Helper parent;
    ASSERT_TRUE(parent.Start({caller::BesideUs("caller_parent"), "83"}));
    int pid = 0;
    ASSERT_EQ(sscanf(parent.ReadLine().c_str(), "%d", &pid), 1);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(Escaped(parent.ReadLine()), Wire("registered 1"));
    ASSERT_FALSE(caller::CombinationFree('S', MODS_CONTROL));
    ASSERT_TRUE(parent.Signal(SIGKILL));
    int status = -1;
    ASSERT_TRUE(parent.WaitExit(status));
    // Its input ends with the parent: gone soon, the key free. It is the
    // parent's child, not ours: its end shows as the end of the pipe it shared.
    EXPECT_EQ(Escaped(parent.ReadToEnd(2000)), "");
    EXPECT_TRUE(parent.AtEnd()) << "the helper outlived its caller";
    EXPECT_TRUE(caller::WaitCombinationFree('S', MODS_CONTROL, 2000));
}

// An X server of its own, through the one way the tests start one, ended when we say.
class OtherServer {
public:
    bool Start()
    {
        return server_.Start(
                   {"/bin/bash", HOTKEY_UNDER_XVFB, "/bin/sh", "-c", "echo \"$DISPLAY\"; exec cat >/dev/null"}, {}) &&
               !(display_ = server_.ReadLine()).empty();
    }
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
        if (std::string(form) == SERVE_ARGUMENT)
            ASSERT_TRUE(helper.Write(Add(1, 'A', MODS_CONTROL)));
        EXPECT_EQ(Escaped(helper.ReadLine()), Wire(form == std::string(SERVE_ARGUMENT) ? "registered 1" : "0"));
        server.End();
        int status = -1;
        ASSERT_TRUE(helper.WaitExit(status));
        EXPECT_EQ(status, 1);
    }
}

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
        EXPECT_FALSE(caller::CombinationFree('K', MODS_CONTROL | MODS_SHIFT));
        ASSERT_TRUE(helper.Signal(signal));
        EXPECT_EQ(Escaped(helper.ReadToEnd()), "");
        int status = -1;
        ASSERT_TRUE(helper.WaitExit(status));
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(caller::CombinationFree('K', MODS_CONTROL | MODS_SHIFT));
    }
}

TEST(OneKey, RefusedIsMinusOneAndItStays)
{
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
