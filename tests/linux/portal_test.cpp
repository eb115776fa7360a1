// main2 --serve under Wayland, through the desktop's GlobalShortcuts portal:
// the real helper on a private session bus with the portal's stand-in
// (tests/linux/portal/), which records every call and plays the user's
// answers and the desktop's Activated and Deactivated.
#include "linux_common.h"
#include "portal_bus.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

using namespace linux_tests;
using nlohmann::json;
using portal::PortalBus;

namespace {

constexpr const char *kAppId = "org.example.PushToTalk";

// The serve form's expectations, on a helper that each test starts on a bus of its own.
class Portal : public ServeTest {
protected:
    void SetUp() override {}

    // A bus and a stand-in, and the helper on them; `extra` adds to its environment.
    void Start(PortalBus::Start how = PortalBus::Start::Directly, const std::vector<std::string> &standIn = {},
               std::vector<std::string> args = {SERVE_ARGUMENT, APP_ID_ARGUMENT, kAppId},
               const std::vector<std::string> &extra = {BACKEND_VARIABLE "=" BACKEND_PORTAL}, int stdInput = -1,
               int stdError = -1)
    {
        bus.reset(new PortalBus(PORTAL_STAND_IN_DIR, how, standIn));
        ASSERT_TRUE(bus->ok()) << bus->error();
        caller::StartOptions options;
        options.stdError = stdError;
        options.environment = {"DBUS_SESSION_BUS_ADDRESS=" + bus->address()};
        options.environment.insert(options.environment.end(), extra.begin(), extra.end());
        options.stdInput = stdInput;
        ASSERT_TRUE(helper.StartHelper(args, options));
    }
    std::string Control(const std::string &line)
    {
        std::string reply = bus->control(line);
        EXPECT_TRUE(bus->ok()) << bus->error();
        return reply;
    }
    void ControlOk(const std::string &line) { EXPECT_EQ(Control(line), "ok") << line; }
    // The calls of `method` so far, in order.
    std::vector<json> Calls(const std::string &method)
    {
        std::vector<json> found;
        for (const json &call : json::parse(Control("calls")))
            if (call["method"] == method)
                found.push_back(call);
        return found;
    }
    // The next line that is no trigger line; those are kept in `triggers`,
    // as a caller skips event words it does not look for.
    std::string NextLine()
    {
        for (;;) {
            std::string line = helper.ReadLine();
            const std::string word = WORD_TRIGGER " ";
            if (line.compare(0, word.size(), word) != 0)
                return line;
            size_t blank = line.find(' ', word.size());
            if (blank == std::string::npos)
                return line;
            triggers[std::stoi(line.substr(word.size()))] = line.substr(blank + 1, line.size() - blank - 2);
        }
    }
    void Expect(const std::string &bytes, const std::string &reply)
    {
        SCOPED_TRACE(Escaped(bytes.substr(0, 60)));
        ASSERT_TRUE(helper.Write(bytes));
        EXPECT_EQ(Escaped(NextLine()), Wire(reply));
    }
    void Next(const std::string &line) { EXPECT_EQ(Escaped(NextLine()), Wire(line)); }
    // Every session so far, the newest last.
    json Sessions() { return json::parse(Control("sessions")); }
    std::string Session(int n) { return Sessions().at(n)["handle"]; }
    // A marker: an Activated and a Deactivated the stand-in sends after
    // everything before, for id 99's shortcut (a hotkey left held would
    // hold back a later add's bind).
    void Mark(const std::string &session)
    {
        ControlOk("activate " + session + " F2");
        Next("press 99");
        ControlOk("deactivate " + session + " F2");
        Next("release 99");
    }
    // Started, with Ctrl+K as 1 and the marker's F2 as 99 bound in the first session, whose handle it returns.
    std::string StartWithMarker()
    {
        Start();
        Expect(Add(1, 'K', MODS_CONTROL) + Add(99, 0x71, 0), "registered 1");
        Next("registered 99");
        EXPECT_EQ(Escaped(helper.ReadLine()), Wire(WORD_TRIGGER " 99 F2"));
        return Session(0);
    }

    std::unique_ptr<PortalBus> bus;
    std::map<int, std::string> triggers;  // the last TEXT of each ID's trigger lines
};

TEST_F(Portal, RegistersFirstAndBindsTheAddsOfOneWriteInOneCall)
{
    Start();
    ASSERT_TRUE(helper.Write(Add(1, 'K', MODS_CONTROL | MODS_SHIFT) + "add 2 120 0 Push to talk\n" +
                             Add(3, ' ', MODS_ALT) + Add(4, 0x5B, MODS_WIN | MODS_NOREPEAT)));
    for (int id = 1; id <= 4; ++id)
        Next("registered " + std::to_string(id));

    json calls = json::parse(Control("calls"));
    std::vector<std::string> portalCalls;
    for (const json &call : calls)
        if (call["interface"] != "org.freedesktop.DBus.Properties" && call["interface"] != "org.freedesktop.DBus")
            portalCalls.push_back(call["method"]);
    EXPECT_EQ(portalCalls, (std::vector<std::string>{"Register", "CreateSession", "BindShortcuts"}));
    EXPECT_EQ(calls.at(0)["method"], "Register") << "before any other call to the portal";
    EXPECT_EQ(calls.at(0)["args"].at(0), kAppId);

    // Ids the same for the same combination in every run, the preferred
    // triggers in the XDG format, the description given or the combination's name.
    json bind = Calls("BindShortcuts").at(0)["args"];
    EXPECT_EQ(bind.at(1), json::parse(R"([
        ["CTRL+SHIFT+k", {"description": "Ctrl+Shift+K", "preferred_trigger": "CTRL+SHIFT+k"}],
        ["F9", {"description": "Push to talk", "preferred_trigger": "F9"}],
        ["ALT+space", {"description": "Alt+Space", "preferred_trigger": "ALT+space"}],
        ["LOGO+Super_L", {"description": "Super+Super_L", "preferred_trigger": "LOGO+Super_L"}]
    ])"))
        << bind.dump();
    // The session handle it binds in is the one the portal's Response named.
    EXPECT_EQ(bind.at(0), Session(0));
}

TEST_F(Portal, ManyAddsInOneWriteAreOneBind)
{
    Start();
    // F1-F12 alone, then with Shift, Ctrl and Alt: a set bound in one call, however large.
    const unsigned mods[] = {0, MODS_SHIFT, MODS_CONTROL, MODS_ALT};
    std::string adds;
    for (int id = 1; id <= 40; ++id)
        adds += Add(id, 0x70 + (id - 1) % 12, mods[(id - 1) / 12]);
    ASSERT_TRUE(helper.Write(adds));
    for (int id = 1; id <= 40; ++id)
        Next("registered " + std::to_string(id));
    EXPECT_EQ(Calls("BindShortcuts").size(), 1u);
    EXPECT_EQ(Calls("BindShortcuts").at(0)["args"].at(1).size(), 40u);
}

TEST_F(Portal, EachAnswerRegistersOrRefusesAndARefusedIdStaysFree)
{
    Start();
    struct Case {
        const char *answer;
        const char *replies[2];
    };
    const Case cases[] = {
        {"answer 1", {"refused 1 1", "refused 2 1"}},            // the user cancelled
        {"answer 2", {"refused 1 2", "refused 2 2"}},            // the portal failed
        {"answer 0 list none", {"refused 1 4", "refused 2 4"}},  // bound neither
        {"answer 0 list F10", {"refused 1 4", "registered 2"}},  // one of the two
        // GNOME 48 answers a bind it made 2, with the list: the list counts.
        {"answer 2 list F10", {"refused 1 4", "registered 2"}},
        {"answer 2 list none", {"refused 1 4", "refused 2 4"}},
        {"answer 1 list all", {"refused 1 1", "refused 2 1"}},  // a decline is one, whatever it lists
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        ControlOk(c.answer);
        ASSERT_TRUE(helper.Write(Add(1, 0x78, 0) + Add(2, 0x79, 0)));
        Next(c.replies[0]);
        Next(c.replies[1]);
        Expect("remove 1\n", "invalid");
        if (std::string(c.replies[1]) == "registered 2")
            Expect("remove 2\n", "removed 2");
        else
            Expect("remove 2\n", "invalid");
    }
    // Each try its own session, all closed by the helper: the refused ones
    // at once, the last with its last hotkey. The closes go out on the bus,
    // the replies on the pipe: wait for the stand-in to have them.
    EXPECT_EQ(Control("wait Close 7 10000"), "ok");
    for (const json &session : Sessions())
        EXPECT_EQ(session["closed"], "client") << session.dump();
}

TEST_F(Portal, PressesAndReleasesOfItsShortcutsInItsSessionAlone)
{
    std::string session = StartWithMarker();
    ControlOk("activate " + session + " CTRL+k");
    Next("press 1");
    ControlOk("deactivate " + session + " CTRL+k");
    Next("release 1");
    // Another session's signal, an id it did not bind, a release with no press: nothing.
    ControlOk("activate /org/freedesktop/portal/desktop/session/1_99/other CTRL+k broadcast");
    ControlOk("activate " + session + " CTRL+SHIFT+k");
    ControlOk("deactivate " + session + " CTRL+k");
    Mark(session);
    // Removed: nothing of it after the reply.
    Expect("remove 1\n", "removed 1");
    ControlOk("activate " + session + " CTRL+k");
    Mark(session);
}

TEST_F(Portal, ALaterAddBindsTheWholeSetAnewInTheSameSessionNameAndAFailureBindsTheEarlierAgain)
{
    std::string first = StartWithMarker();

    // Cancelled: the session, closed for the new bind, is made again for
    // the earlier hotkeys alone; the new id is refused.
    ControlOk("answer 1");
    Expect(Add(2, 'L', MODS_CONTROL), "refused 2 1");
    // The earlier ones bound again before the reply: no wait for the call.
    std::vector<json> binds = Calls("BindShortcuts");
    ASSERT_EQ(binds.size(), 3u);
    EXPECT_EQ(binds.at(1)["args"].at(1).size(), 3u) << "the whole set, and the new one";
    EXPECT_EQ(binds.at(2)["args"].at(1).size(), 2u) << "the earlier ones alone";
    std::vector<json> creates = Calls("CreateSession");
    ASSERT_EQ(creates.size(), 3u);
    for (const json &create : creates) {
        // One token, the app's, in every run; the shortcuts in the options too, for KDE 5.27.
        EXPECT_EQ(create["args"].at(0)["session_handle_token"], "org_example_PushToTalk");
        EXPECT_TRUE(create["args"].at(0).contains("shortcuts")) << create.dump();
    }
    // Each session closed before the next was made under its name.
    EXPECT_EQ(Calls("Close").size(), 2u);
    EXPECT_EQ(Session(0), first);
    Mark(first);
    ControlOk("activate " + first + " CTRL+k");
    Next("press 1");
    ControlOk("deactivate " + first + " CTRL+k");
    Next("release 1");

    // Answered without the earlier ones: those are bound again alone, and fire.
    ControlOk("answer 0 list CTRL+l");
    Expect(Add(2, 'L', MODS_CONTROL), "registered 2");
    ASSERT_EQ(Calls("BindShortcuts").size(), 5u) << "the earlier ones bound again before the reply";
    EXPECT_EQ(Calls("BindShortcuts").at(4)["args"].at(1).size(), 3u) << "the earlier ones, and the new one bound";
    Mark(first);
    ControlOk("activate " + first + " CTRL+k");
    Next("press 1");
    ControlOk("deactivate " + first + " CTRL+k");
    Next("release 1");
    Expect("remove 2\n", "removed 2");

    // Answered 0: every hotkey in the session of the same name.
    Expect(Add(2, 'L', MODS_CONTROL), "registered 2");
    EXPECT_EQ(Session(0), first);
    ControlOk("activate " + first + " CTRL+l");
    Next("press 2");
    ControlOk("activate " + first + " CTRL+k");
    Next("press 1");
}

TEST_F(Portal, AHotkeyHeldAcrossALaterAddKeepsItsReleaseAndItsNextPress)
{
    // The bind waits for the release: the desktop drops a release that
    // comes once the session that had the press is closed.
    std::string session = StartWithMarker();
    Expect("remove 1\n", "removed 1");
    Expect(Add(1, 'K', MODS_CONTROL | MODS_NOREPEAT), "registered 1");
    ControlOk("activate " + session + " CTRL+k");
    Next("press 1");
    ASSERT_TRUE(helper.Write(Add(2, 'L', MODS_CONTROL)));
    ControlOk("activate " + session + " CTRL+k");  // a repeat: nothing, with MODS_NOREPEAT
    Mark(session);
    size_t creates = Calls("CreateSession").size();
    ControlOk("deactivate " + session + " CTRL+k");
    Next("release 1");
    Next("registered 2");
    EXPECT_EQ(Calls("CreateSession").size(), creates + 1);
    ControlOk("activate " + session + " CTRL+k");
    Next("press 1");
    ControlOk("deactivate " + session + " CTRL+k");
    Next("release 1");
}

TEST_F(Portal, ASessionTheDesktopClosesLosesItsHotkeysWithALine)
{
    std::string session = StartWithMarker();
    ControlOk("activate " + session + " CTRL+k");
    Next("press 1");
    ControlOk("close " + session);
    std::set<std::string> lost = {NextLine(), NextLine()};
    EXPECT_EQ(lost, (std::set<std::string>{"lost 1 5\n", "lost 99 5\n"}));
    // Its ids stay in use until removed; a later add binds them all again, and they are back.
    Expect(Add(1, 'J', MODS_CONTROL), "invalid");
    Expect(Add(2, 'L', MODS_CONTROL), "regained 1");
    std::set<std::string> back = {NextLine(), NextLine()};
    EXPECT_EQ(back, (std::set<std::string>{"regained 99\n", "registered 2\n"}));
    ControlOk("activate " + session + " CTRL+k");
    Next("press 1");
    Expect("remove 99\n", "removed 99");
}

TEST_F(Portal, ARemovedAddWhileABindWaitsIsAskedForOnce)
{
    std::string session = StartWithMarker();
    ControlOk("answer 0 delay 500");
    ASSERT_TRUE(helper.Write(Add(5, 'F', MODS_CONTROL)));
    EXPECT_EQ(Control("wait BindShortcuts 2 10000"), "ok");
    // While that bind waits: an add, its remove, and an add of the same combination.
    ASSERT_TRUE(helper.Write(Add(6, 'J', MODS_CONTROL) + "remove 6\n" + Add(7, 'J', MODS_CONTROL)));
    for (const char *reply : {"registered 5", "registered 6", "removed 6", "registered 7"})
        Next(reply);
    std::vector<json> binds = Calls("BindShortcuts");
    ASSERT_EQ(binds.size(), 3u);
    int js = 0;
    for (const json &shortcut : binds.at(2)["args"].at(1))
        js += shortcut.at(0) == "CTRL+j";
    EXPECT_EQ(js, 1) << binds.at(2).dump();
    ControlOk("activate " + session + " CTRL+j");
    Next("press 7");
}

TEST_F(Portal, TheDesktopsWordsForEachShortcutFollowItsRegisteredLineAndEachChange)
{
    Start();
    ASSERT_TRUE(helper.Write(Add(1, 'K', MODS_CONTROL) + Add(2, 'L', MODS_CONTROL)));
    // The stand-in describes a shortcut by its preferred trigger, as a desktop describes the key it bound.
    EXPECT_EQ(Escaped(helper.ReadLine()), Wire("registered 1"));
    EXPECT_EQ(Escaped(helper.ReadLine()), Wire("trigger 1 CTRL+k"));
    EXPECT_EQ(Escaped(helper.ReadLine()), Wire("registered 2"));
    EXPECT_EQ(Escaped(helper.ReadLine()), Wire("trigger 2 CTRL+l"));
    ControlOk("describe " + Session(0) + " CTRL+k Ctrl+Alt+P");
    EXPECT_EQ(Escaped(helper.ReadLine()), Wire("trigger 1 Ctrl+Alt+P"));
    // Another session's change, and one that changes nothing of ours: no line.
    ControlOk("changed /org/freedesktop/portal/desktop/session/1_99/other");
    ControlOk("changed " + Session(0));
    ControlOk("activate " + Session(0) + " CTRL+l");
    EXPECT_EQ(Escaped(helper.ReadLine()), Wire("press 2"));
}

TEST_F(Portal, InputWaitsInThePipeWhileABindHoldsItsReplies)
{
    // Its input a pipe of ours, written without waiting.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    Start(PortalBus::Start::Directly, {"--run", "answer always 0 delay 60000"},
          {SERVE_ARGUMENT, APP_ID_ARGUMENT, kAppId}, {BACKEND_VARIABLE "=" BACKEND_PORTAL}, fds[0]);
    close(fds[0]);
    std::string add = Add(1, 'K', MODS_CONTROL);
    ASSERT_EQ(write(fds[1], add.data(), add.size()), (ssize_t)add.size());
    EXPECT_EQ(Control("wait BindShortcuts 1 10000"), "ok");
    // 8 MB of bad lines, each a reply held behind the add's: the helper
    // reads a few of them and then no more, so the pipe stays full. A
    // helper that read on would make room within the second each time.
    std::string lines(8 << 20, 'x');
    for (size_t i = 1; i < lines.size(); i += 2)
        lines[i] = '\n';
    size_t written = 0;
    while (written < lines.size()) {
        ssize_t n = write(fds[1], lines.data() + written, lines.size() - written);
        if (n > 0) {
            written += (size_t)n;
            continue;
        }
        ASSERT_TRUE(n < 0 && errno == EAGAIN) << strerror(errno);
        struct pollfd room = {fds[1], POLLOUT, 0};
        if (poll(&room, 1, 1000) == 0)
            break;
    }
    EXPECT_LT(written, (size_t)(1 << 20)) << "the helper read on";
    EXPECT_EQ(helper.BytesWaiting(), 0u);
    close(fds[1]);
}

TEST_F(Portal, APendingDialogHoldsBackOnlyTheRepliesAfterIt)
{
    std::string first = StartWithMarker();
    // A dialog open a long while for the next add; meanwhile a remove and
    // a bad line are handled, their replies kept in order behind it. The
    // session is closed for the new bind: the earlier hotkeys are silent
    // until it is answered.
    ControlOk("answer 0 delay 60000");
    ASSERT_TRUE(helper.Write(Add(2, 'L', MODS_CONTROL) + "remove 99\nnonsense\n"));
    EXPECT_EQ(Control("wait BindShortcuts 2 10000"), "ok");
    EXPECT_EQ(Sessions().at(0)["handle"], first);
    EXPECT_TRUE(Sessions().at(0)["closed"].is_null()) << "the new session of the same name";
    EXPECT_EQ(helper.BytesWaiting(), 0u);
    // The end of input with the dialog open still ends it, and the session goes.
    helper.CloseInput();
    EXPECT_EQ(Escaped(helper.ReadToEnd()), "");
    int status = -1;
    ASSERT_TRUE(helper.WaitExit(status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Control("wait Close 2 10000"), "ok");
    EXPECT_EQ(Sessions().at(0)["closed"], "client");
}

TEST_F(Portal, RepliesAfterAnAnswerComeInCommandOrder)
{
    Start();
    ControlOk("answer 0 delay 300");
    ASSERT_TRUE(helper.Write(Add(1, 'K', MODS_CONTROL) + "remove 1\n" + Add(1, 'K', MODS_ALT) + "remove 7\n"));
    // The remove waited for the add it removes; the id it freed went to the
    // next add at once, all of them in the one bind of this read.
    for (const char *reply : {"registered 1", "removed 1", "registered 1", "invalid"})
        Next(reply);
    EXPECT_EQ(Calls("BindShortcuts").size(), 1u);
    ControlOk("activate " + Session(0) + " ALT+k");
    Next("press 1");
    ControlOk("activate " + Session(0) + " CTRL+k");
    ControlOk("activate " + Session(0) + " ALT+k");
    Next("press 1");
}

TEST_F(Portal, AConfigureThePortalFailsIsUnconfigurableTwoAndTheHotkeysGoOn)
{
    // The real desktops' ConfigureShortcuts (Plasma 6.7, GNOME 51) could not be made to fail.
    Start(PortalBus::Start::Directly, {"--run", "mode version-2 on", "--run", "mode configure-fails on"});
    Expect(WORD_CONFIGURE "\n", WORD_UNCONFIGURABLE " " + std::to_string(CONFIGURE_NO_SESSION));
    EXPECT_TRUE(Calls("ConfigureShortcuts").empty()) << "no session, no call";
    Expect(Add(1, 'K', MODS_CONTROL) + WORD_CONFIGURE "\n", "registered 1");
    Next(WORD_UNCONFIGURABLE " " + std::to_string(REFUSED_PORTAL_FAILED));
    std::vector<json> calls = Calls("ConfigureShortcuts");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["args"], json::array({Session(0), "", json::object()}));
    ControlOk("activate " + Session(0) + " CTRL+k");
    Next("press 1");
    ExpectEnd();
}

TEST_F(Portal, ThePortalRefusingAProgramWithNoAppId)
{
    Start(PortalBus::Start::Directly, {"--run", "mode app-id-required on"}, {SERVE_ARGUMENT});
    Expect(Add(1, 'K', MODS_CONTROL), "refused 1 " + std::to_string(REFUSED_PORTAL_NO_APP_ID));
    EXPECT_TRUE(Calls("Register").empty());
}

TEST_F(Portal, ABindDiscardedForWantOfAnAppIdIsThree)
{
    // GNOME binds nothing for a program without an app id and answers 2
    // (before 1.21, which gives such a program no session). With an app id
    // the same answer is the portal's failure, 2 (the table of answers above).
    Start(PortalBus::Start::Directly, {"--run", "answer always 2"}, {SERVE_ARGUMENT});
    Expect(Add(1, 'K', MODS_CONTROL), "refused 1 " + std::to_string(REFUSED_PORTAL_NO_APP_ID));
    ExpectEnd();
}

TEST_F(Portal, ARegistryThatFindsNoDesktopFileIsSaidOnStandardError)
{
    // Portal 1.20 refuses the app id and goes on without one: the hotkeys
    // work, and standard error says why the desktop shows no app, and the fix.
    char errors[] = "/tmp/portal-app-info-XXXXXX";
    int fd = mkstemp(errors);
    ASSERT_GE(fd, 0);
    unlink(errors);
    Start(PortalBus::Start::Directly, {"--run", "mode app-info-required on"}, {SERVE_ARGUMENT, APP_ID_ARGUMENT, kAppId},
          {BACKEND_VARIABLE "=" BACKEND_PORTAL}, -1, fd);
    Expect(Add(1, 'K', MODS_CONTROL), "registered 1");
    ControlOk("activate " + Session(0) + " CTRL+k");
    Next("press 1");
    ExpectEnd();
    char text[1024] = "";
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    std::string error = n > 0 ? std::string(text, (size_t)n) : "";
    EXPECT_EQ(error.rfind("app-id-unknown: ", 0), 0u) << error;
    EXPECT_NE(error.find("App info not found"), std::string::npos) << "the portal's reason: " << error;
    EXPECT_NE(error.find(std::string("install ") + kAppId + ".desktop"), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << "one line: " << error;
}

TEST_F(Portal, StartedByTheBusAndWithNoRegistry)
{
    // Nobody owns the portal's name until the helper's first call: the bus starts it.
    Start(PortalBus::Start::ByActivation, {"--run", "mode registry off"});
    Expect(Add(1, 'K', MODS_CONTROL), "registered 1");
    ControlOk("activate " + Session(0) + " CTRL+k");
    Next("press 1");
}

TEST_F(Portal, RequestPathsOfThePortalsOwnAreFollowed)
{
    // An older portal's request handles come from the reply, not the token.
    Start(PortalBus::Start::Directly, {"--run", "mode own-request-paths on"});
    Expect(Add(1, 'K', MODS_CONTROL), "registered 1");
    ControlOk("activate " + Session(0) + " CTRL+k");
    Next("press 1");
}

TEST_F(Portal, ThePortalLeavingTheBusEndsItWithOne)
{
    Start();
    Expect(Add(1, 'K', MODS_CONTROL), "registered 1");
    ControlOk("leave");
    int status = -1;
    ASSERT_TRUE(helper.WaitExit(status));
    EXPECT_EQ(status, 1);
}

// Which way: the portal under Wayland where the bus offers it, X11 grabs
// otherwise, and -2 when neither can be had.
TEST(PortalOrX11, TheSessionAndTheBusDecide)
{
    struct Case {
        const char *what;
        std::vector<std::string> environment;
        bool shortcuts;     // the portal offers GlobalShortcuts
        const char *first;  // the reply to an add, or the line it writes at once
        const char *error;  // its standard error: the x11-under-wayland line, why there is no display, or nothing
    };
    const Case cases[] = {
        {"Wayland, with the portal", {"WAYLAND_DISPLAY=wayland-7"}, true, "registered 1", ""},
        {"a Wayland session type", {"XDG_SESSION_TYPE=wayland"}, true, "registered 1", ""},
        {"X11, with the portal there", {"WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=x11"}, true, "registered 1", ""},
        {"Wayland, no GlobalShortcuts, XWayland",
         {"WAYLAND_DISPLAY=wayland-7"},
         false,
         "registered 1",
         WARNING_X11_UNDER_WAYLAND},
        {"Wayland, no portal, no X display",
         {"WAYLAND_DISPLAY=wayland-7", "DISPLAY="},
         false,
         "-2",
         CAUSE_NO_DISPLAY "DISPLAY is not set\n"},
        {"forced to X11 under Wayland",
         {"WAYLAND_DISPLAY=wayland-7", BACKEND_VARIABLE "=x11"},
         true,
         "registered 1",
         ""},
        {"forced to the portal, none", {BACKEND_VARIABLE "=portal"}, false, "-2", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PortalBus bus(PORTAL_STAND_IN_DIR, PortalBus::Start::Directly,
                      {"--run", std::string("mode global-shortcuts ") + (c.shortcuts ? "on" : "off")});
        ASSERT_TRUE(bus.ok()) << bus.error();
        char errors[] = "/tmp/portal-or-x11-XXXXXX";
        int fd = mkstemp(errors);
        ASSERT_GE(fd, 0);
        unlink(errors);
        caller::StartOptions options;
        options.environment = {"DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE="};
        options.environment.insert(options.environment.end(), c.environment.begin(), c.environment.end());
        options.stdError = fd;
        caller::Helper helper;
        ASSERT_TRUE(helper.StartHelper({SERVE_ARGUMENT}, options));
        if (std::string(c.first) != "-2")
            ASSERT_TRUE(helper.Write(Add(1, 'K', MODS_CONTROL)));
        EXPECT_EQ(Escaped(helper.ReadLine()), Wire(c.first));
        bool viaPortal = !json::parse(bus.control("sessions")).empty();
        bool viaX11 = std::string(c.first) != "-2" && !viaPortal;
        EXPECT_EQ(viaX11, !caller::CombinationFree('K', MODS_CONTROL)) << "X11 grabs, or the portal";
        helper.CloseInput();
        int status = -1;
        ASSERT_TRUE(helper.WaitExit(status));
        EXPECT_EQ(status, std::string(c.first) == "-2" ? 1 : 0);
        char text[512] = "";
        ssize_t n = pread(fd, text, sizeof text - 1, 0);
        close(fd);
        std::string warning = n > 0 ? std::string(text, (size_t)n) : "";
        EXPECT_EQ(warning, c.error);
    }
}

}  // namespace
