// main2 --serve under Wayland, through the desktop's GlobalShortcuts portal:
// the real helper on a private session bus with the portal's stand-in
// (tests/linux/portal/), which records every call and plays the user's
// answers and the desktop's Activated and Deactivated.
#include "linux_common.h"
#include "portal_bus.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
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
               const std::vector<std::string> &extra = {BACKEND_VARIABLE "=" BACKEND_PORTAL})
    {
        bus.reset(new PortalBus(PORTAL_STAND_IN_DIR, how, standIn));
        ASSERT_TRUE(bus->ok()) << bus->error();
        caller::StartOptions options;
        options.environment = {"DBUS_SESSION_BUS_ADDRESS=" + bus->address()};
        options.environment.insert(options.environment.end(), extra.begin(), extra.end());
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
    // Every session so far, the newest last.
    json Sessions() { return json::parse(Control("sessions")); }
    std::string Session(int n) { return Sessions().at(n)["handle"]; }
    // A marker: an Activated the stand-in sends after everything before, for id 99's shortcut.
    void Mark(const std::string &session)
    {
        ControlOk("activate " + session + " F2");
        Next("press 99");
    }
    // Started, with Ctrl+K as 1 and the marker's F2 as 99 bound in the first session, whose handle it returns.
    std::string StartWithMarker()
    {
        Start();
        Expect(Add(1, 'K', MODS_CONTROL) + Add(99, 0x71, 0), "registered 1");
        Next("registered 99");
        return Session(0);
    }

    std::unique_ptr<PortalBus> bus;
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
    EXPECT_EQ(Control("wait Close 4 10000"), "ok");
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

TEST_F(Portal, ALaterAddBindsTheWholeSetAnewAndOnlyASuccessLetsTheOldSessionGo)
{
    std::string first = StartWithMarker();

    // Cancelled: the new session goes, the new id is refused, the old ones work on.
    ControlOk("answer 1");
    Expect(Add(2, 'L', MODS_CONTROL), "refused 2 1");
    EXPECT_EQ(Calls("BindShortcuts").at(1)["args"].at(1).size(), 3u) << "the whole set, and the new one";
    EXPECT_EQ(Control("wait Close 1 10000"), "ok");
    EXPECT_EQ(Sessions().at(1)["closed"], "client");
    EXPECT_TRUE(Sessions().at(0)["closed"].is_null());
    ControlOk("activate " + first + " CTRL+k");
    Next("press 1");

    // Answered 0: every hotkey in the new session, and the old one closed.
    Expect(Add(2, 'L', MODS_CONTROL), "registered 2");
    std::string second = Session(2);
    EXPECT_EQ(Control("wait Close 2 10000"), "ok");
    EXPECT_EQ(Sessions().at(0)["closed"], "client");
    ControlOk("activate " + first + " CTRL+k");
    ControlOk("activate " + second + " CTRL+l");
    Next("press 2");
    ControlOk("activate " + second + " CTRL+k");
    Next("press 1");
}

TEST_F(Portal, APendingDialogHoldsBackOnlyTheRepliesAfterIt)
{
    std::string first = StartWithMarker();
    // A dialog open a long while for the next add; meanwhile a remove and
    // a bad line are handled, their replies kept in order behind it, and
    // the hotkey already held keeps its presses.
    ControlOk("answer 0 delay 60000");
    ASSERT_TRUE(helper.Write(Add(2, 'L', MODS_CONTROL) + "remove 99\nnonsense\n"));
    EXPECT_EQ(Control("wait BindShortcuts 2 10000"), "ok");
    ControlOk("activate " + first + " CTRL+k");
    Next("press 1");
    ControlOk("activate " + first + " F2");  // removed: nothing
    ControlOk("deactivate " + first + " CTRL+k");
    Next("release 1");
    EXPECT_EQ(helper.BytesWaiting(), 0u);
    // The end of input with the dialog open still ends it, and its sessions go.
    helper.CloseInput();
    EXPECT_EQ(Escaped(helper.ReadToEnd()), "");
    int status = -1;
    ASSERT_TRUE(helper.WaitExit(status));
    EXPECT_EQ(status, 0);
    // The open one closed by the helper; the one whose bind was still
    // pending went with its connection.
    EXPECT_EQ(Control("wait Close 1 10000"), "ok");
    for (const json &session : Sessions())
        if (session["handle"] == first)
            EXPECT_EQ(session["closed"], "client");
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

TEST_F(Portal, ThePortalRefusingAProgramWithNoAppId)
{
    Start(PortalBus::Start::Directly, {"--run", "mode app-id-required on"}, {SERVE_ARGUMENT});
    Expect(Add(1, 'K', MODS_CONTROL), "refused 1 " + std::to_string(REFUSED_PORTAL_NO_APP_ID));
    EXPECT_TRUE(Calls("Register").empty());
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
