// What the focused window gets while a hotkey is held: an X client of the
// tests' own (focused_client.cpp) has the focus and tells of every key it
// gets, while main2 holds its hotkeys. Typing goes on in that window
// through every hold; the hotkey's own key and its repeats never reach it.
#include "linux_common.h"

#include <signal.h>
#include <stdlib.h>

using namespace linux_tests;

namespace {

constexpr unsigned kHoldKey = 0x78 /* F9 */, kOtherKey = 0x79 /* F10 */, kMarkKey = 0x71 /* F2 */;
// Typed during the holds: every one must reach the window, in order.
const std::vector<uint32_t> kTyped = {XK_c, XK_d, XK_e, XK_f, XK_g, XK_h, XK_i, XK_j, XK_l, XK_m,
                                      XK_n, XK_o, XK_p, XK_q, XK_r, XK_s, XK_t, XK_u, XK_v, XK_w};

// Turns the server's auto-repeat off for one key, on this display for good:
// a repeat grabs the keyboard again for a moment, which the tests that type
// during a hold keep out of their way (Hold.TheHotkeysRepeatsNeverReachIt has them).
bool NoRepeat(uint8_t code)
{
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    const uint32_t values[] = {code, XCB_AUTO_REPEAT_MODE_OFF};
    xcb_generic_error_t *error = xcb_request_check(
        conn, xcb_change_keyboard_control_checked(conn, XCB_KB_KEY | XCB_KB_AUTO_REPEAT_MODE, values));
    bool done = !xcb_connection_has_error(conn) && error == nullptr;
    free(error);
    xcb_disconnect(conn);
    return done;
}

std::string Down(uint32_t keysym) { return "down " + std::to_string(caller::KeycodeOf(keysym)); }
std::string Up(uint32_t keysym) { return "up " + std::to_string(caller::KeycodeOf(keysym)); }

class Hold : public ServeTest {
protected:
    void SetUp() override
    {
        ServeTest::SetUp();
        ASSERT_TRUE(window.Start({caller::BesideUs("focused_client")}));
        ASSERT_EQ(Escaped(window.ReadLine()), Wire("ready"));
    }

    // The next line of the focused window.
    void Sees(const std::string &line) { EXPECT_EQ(Escaped(window.ReadLine()), Wire(line)); }
    // A press of the hotkey grabs the keyboard; the helper has let go once the focus is back.
    void SeesLetGo()
    {
        Sees("grabbed");
        Sees("ungrabbed");
    }
    // Types each key, down and up, and expects the window to get them all.
    void TypeAndSee(const std::vector<uint32_t> &keysyms)
    {
        for (uint32_t keysym : keysyms)
            ASSERT_TRUE(caller::KeysymsDown({keysym}) && caller::KeysymsUp({keysym}));
        for (uint32_t keysym : keysyms) {
            SCOPED_TRACE(keysym);
            Sees(Down(keysym));
            Sees(Up(keysym));
        }
    }
    // The marker hotkey, id 99: a press and a release of it, read next from
    // both, show that nothing came before them.
    // Its key goes up once the helper has let go: its release then reaches the window too.
    void Mark()
    {
        ASSERT_TRUE(caller::KeysDown(0, kMarkKey));
        Next("press 99");
        SeesLetGo();
        ASSERT_TRUE(caller::KeysUp(0, kMarkKey));
        Next("release 99");
        Sees(Up(XK_F2));
    }

    caller::Helper window;
};

TEST_F(Hold, TypingDuringAHoldReachesTheFocusedWindow)
{
    struct Case {
        const char *what;
        unsigned vk, mods;
        uint32_t key;
    };
    const Case cases[] = {
        {"F9 alone", kHoldKey, 0, XK_F9},
        {"Ctrl+Shift+K: the keys typed come with those modifiers", 'K', MODS_CONTROL | MODS_SHIFT, XK_k},
    };
    Expect(Add(99, kMarkKey, 0), "registered 99");
    int id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ++id;
        ASSERT_TRUE(NoRepeat(caller::KeycodeOf(c.key)));
        Expect(Add(id, c.vk, c.mods), "registered " + std::to_string(id));
        std::vector<uint32_t> modifiers = caller::ModifierKeysyms(c.mods);
        TypeAndSee({XK_a, XK_b});

        ASSERT_TRUE(caller::KeysDown(c.mods, c.vk));
        Next("press " + std::to_string(id));
        for (uint32_t modifier : modifiers)
            Sees(Down(modifier));
        SeesLetGo();
        TypeAndSee(kTyped);
        // Its key's release reaches the window, which had no press of it.
        ASSERT_TRUE(caller::KeysUp(c.mods, c.vk));
        Next("release " + std::to_string(id));
        Sees(Up(c.key));
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
            Sees(Up(*m));

        TypeAndSee({XK_x, XK_y});
        Mark();
    }
}

TEST_F(Hold, TheHotkeysRepeatsNeverReachIt)
{
    Expect(Add(1, kHoldKey, 0), "registered 1");
    Expect(Add(2, kOtherKey, MODS_NOREPEAT), "registered 2");
    Expect(Add(99, kMarkKey, 0), "registered 99");
    // Each repeat grabs the keyboard again, and the helper lets go again;
    // with MOD_NOREPEAT it writes no press for them, and lets go all the same.
    for (unsigned vk : {kHoldKey, kOtherKey}) {
        SCOPED_TRACE(vk);
        uint32_t key = vk == kHoldKey ? XK_F9 : XK_F10;
        ASSERT_TRUE(caller::KeysDown(0, vk));
        if (vk == kHoldKey) {
            for (int i = 0; i < 4; ++i)
                Next("press 1");
        } else {
            Next("press 2");
        }
        for (int i = 0; i < 4; ++i)
            SeesLetGo();
        ASSERT_TRUE(caller::KeysUp(0, vk));
        // The first line after the last repeat is its release.
        std::string line;
        while ((line = Escaped(helper.ReadLine())) == Wire("press 1")) {
        }
        EXPECT_EQ(line, Wire("release " + std::to_string(vk == kHoldKey ? 1 : 2)));
        // Its release reaches the window unless the server took it while a
        // repeat had the keyboard grabbed; its press, never.
        ASSERT_TRUE(caller::KeysymsDown({XK_a}) && caller::KeysymsUp({XK_a}));
        while ((line = Escaped(window.ReadLine())) == Wire("grabbed") || line == Wire("ungrabbed") ||
               line == Wire(Up(key))) {
        }
        EXPECT_EQ(line, Wire(Down(XK_a)));
        Sees(Up(XK_a));
        Mark();
    }
}

TEST_F(Hold, TwoHeldAtOnceEachReleasedOnceWithTypingBetween)
{
    ASSERT_TRUE(NoRepeat(caller::KeycodeOf(XK_F9)) && NoRepeat(caller::KeycodeOf(XK_F10)));
    Expect(Add(1, kHoldKey, 0), "registered 1");
    Expect(Add(2, kOtherKey, MODS_NOREPEAT), "registered 2");
    Expect(Add(99, kMarkKey, 0), "registered 99");
    struct Order {
        const char *what;
        uint32_t firstUp;
    };
    for (const Order &order : {Order{"the first held let go first", XK_F9}, Order{"the last held first", XK_F10}}) {
        SCOPED_TRACE(order.what);
        ASSERT_TRUE(caller::KeysDown(0, kHoldKey));
        Next("press 1");
        SeesLetGo();
        TypeAndSee({XK_a});
        ASSERT_TRUE(caller::KeysDown(0, kOtherKey));
        Next("press 2");
        SeesLetGo();
        TypeAndSee({XK_b});
        uint32_t secondUp = order.firstUp == XK_F9 ? XK_F10 : XK_F9;
        for (uint32_t up : {order.firstUp, secondUp}) {
            ASSERT_TRUE(caller::KeysymsUp({up}));
            Next(up == XK_F9 ? "release 1" : "release 2");
            Sees(Up(up));
            TypeAndSee({XK_c});
        }
        Mark();
    }
}

// setxkbmap on our display; true once the server has the new map.
bool SetLayout(const char *layout)
{
    caller::Helper setxkbmap;
    int status = -1;
    return setxkbmap.Start({"/usr/bin/setxkbmap", layout}) && setxkbmap.WaitExit(status) && status == 0;
}

TEST_F(Hold, AKeymapChangedDuringAHoldKeepsItsReleaseAndTheTyping)
{
    ASSERT_TRUE(SetLayout("us"));
    uint8_t usY = caller::KeycodeOf(XK_y), ctrl = caller::KeycodeOf(XK_Control_L);
    ASSERT_TRUE(NoRepeat(usY));
    Expect(Add(1, 'Y', MODS_CONTROL), "registered 1");
    Expect(Add(99, kMarkKey, 0), "registered 99");
    ASSERT_TRUE(caller::KeycodesDown({ctrl, usY}));
    Next("press 1");
    Sees("down " + std::to_string(ctrl));
    SeesLetGo();
    ASSERT_TRUE(SetLayout("de"));
    // A command's reply: the helper has read the new map.
    Expect("remove 4242\n", "invalid");
    TypeAndSee({XK_a, XK_b, XK_c});
    ASSERT_TRUE(caller::KeycodesUp({usY, ctrl}));
    Next("release 1");
    Sees("up " + std::to_string(usY));
    Sees("up " + std::to_string(ctrl));
    Mark();
    ASSERT_TRUE(SetLayout("us"));
}

TEST(OneKeyHold, TypingDuringAHoldReachesTheFocusedWindowAndEachPressIsOneLine)
{
    caller::Helper window;
    ASSERT_TRUE(window.Start({caller::BesideUs("focused_client")}));
    ASSERT_EQ(Escaped(window.ReadLine()), Wire("ready"));
    ASSERT_TRUE(NoRepeat(caller::KeycodeOf(XK_F9)));
    caller::Helper helper;
    ASSERT_TRUE(helper.StartHelper({std::to_string(kHoldKey), "0"}));
    ASSERT_EQ(Escaped(helper.ReadLine()), Wire(LINE_REGISTERED));
    for (int hold = 0; hold < 3; ++hold) {
        SCOPED_TRACE(hold);
        ASSERT_TRUE(caller::KeysDown(0, kHoldKey));
        EXPECT_EQ(Escaped(helper.ReadLine()), Wire(LINE_PRESS));
        EXPECT_EQ(Escaped(window.ReadLine()), Wire("grabbed"));
        EXPECT_EQ(Escaped(window.ReadLine()), Wire("ungrabbed"));
        for (uint32_t keysym : kTyped)
            ASSERT_TRUE(caller::KeysymsDown({keysym}) && caller::KeysymsUp({keysym}));
        for (uint32_t keysym : kTyped) {
            EXPECT_EQ(Escaped(window.ReadLine()), Wire(Down(keysym)));
            EXPECT_EQ(Escaped(window.ReadLine()), Wire(Up(keysym)));
        }
        ASSERT_TRUE(caller::KeysUp(0, kHoldKey));
        EXPECT_EQ(Escaped(window.ReadLine()), Wire(Up(XK_F9)));
    }
    // The next hold's press was the next line each time: nothing for a release.
    ASSERT_TRUE(helper.Signal(SIGTERM));
    EXPECT_EQ(Escaped(helper.ReadToEnd()), "");
    int status = -1;
    ASSERT_TRUE(helper.WaitExit(status));
    EXPECT_EQ(status, 0);
}

}  // namespace
