// The keyboard map in force decides which key a VK is, as the first of its
// layouts (XKB's groups) that types the VK's keysym without or with Shift
// has it: on a German keyboard VK 89 (Y) is the key that types y, where the
// US layout has z; under `ru,us` VK 75 (K) is the key that types k in the
// second layout. Beside them: the keypad's digits, a hotkey a new map loses
// and gives back, and keymaps of the test's own (xkbcomp). The X server here
// runs with -noreset, so the layout setxkbmap sets stays.
#include "keyboard.h"
#include "linux_common.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

using namespace linux_tests;

namespace {

constexpr unsigned kY = 'Y', kK = 'K', kMarkKey = 0x71 /* F2 */;

// setxkbmap on our display; true once the server has the new map.
bool SetLayout(const char *layout)
{
    caller::Helper setxkbmap;
    int status = -1;
    return setxkbmap.Start({"/usr/bin/setxkbmap", layout}) && setxkbmap.WaitExit(status) && status == 0;
}

class Layout : public ServeTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SetLayout("us"));
        ServeTest::SetUp();
    }
    // A command whose reply shows the helper has taken in all that came before it.
    void Settled() { Expect("remove 4242\n", "invalid"); }
    void Mark()
    {
        ASSERT_TRUE(caller::Press(0, kMarkKey));
        Next("press 99");
        Next("release 99");
    }
    void PressCodes(const std::vector<uint8_t> &codes)
    {
        ASSERT_TRUE(caller::KeycodesDown(codes));
        ASSERT_TRUE(caller::KeycodesUp(std::vector<uint8_t>(codes.rbegin(), codes.rend())));
    }
    // The keycodes of these modifiers, then `code`.
    std::vector<uint8_t> WithModifiers(unsigned mods, uint8_t code)
    {
        std::vector<uint8_t> codes;
        for (uint32_t keysym : caller::ModifierKeysyms(mods))
            codes.push_back(caller::KeycodeOf(keysym));
        codes.push_back(code);
        return codes;
    }
};

TEST_F(Layout, AVkIsTheKeyThatTypesItsLetter)
{
    uint8_t usY = caller::KeycodeOf(XK_y), ctrl = caller::KeycodeOf(XK_Control_L);
    ASSERT_TRUE(SetLayout("de"));
    ASSERT_NE(caller::KeycodeOf(XK_y), usY) << "the German layout keeps y where it was";
    Expect(Add(1, kY, MODS_CONTROL), "registered 1");
    Expect(Add(2, 'A', MODS_ALT), "registered 2");
    Expect(Add(99, kMarkKey, 0), "registered 99");
    ASSERT_TRUE(caller::Press(MODS_CONTROL, kY));
    Next("press 1");
    Next("release 1");
    // The key the US layout calls y types z here: not ours.
    PressCodes({ctrl, usY});
    Mark();
    // Right Alt is AltGr on this layout, not Alt.
    PressCodes({caller::KeycodeOf(XK_ISO_Level3_Shift), caller::KeycodeOf(XK_a)});
    Mark();
    ASSERT_TRUE(caller::Press(MODS_ALT, 'A'));
    Next("press 2");
    Next("release 2");
}

TEST_F(Layout, EachLayoutGivesTheKeyOfItsFirstGroupThatTypesTheVk)
{
    // The keys by the symbols the US layout gives them, read before any other is set.
    auto us = [](uint32_t keysym) { return caller::KeycodeOf(keysym); };
    struct Case {
        const char *layout;
        unsigned vk, mods;
        uint8_t fires;   // the key that fires the hotkey; 0: refused 256
        uint8_t silent;  // a key that must not, or 0
    };
    const Case cases[] = {
        {"us,ru", 'K', MODS_CONTROL | MODS_SHIFT, us(XK_k), 0},
        // No Latin letter in the first group: the second's.
        {"ru,us", 'K', MODS_CONTROL | MODS_SHIFT, us(XK_k), 0},
        {"gr,us", 'Z', MODS_CONTROL, us(XK_z), 0},
        // Hebrew has a capital Y at the key's second level: y is in the second group.
        {"il,us", kY, MODS_ALT, us(XK_y), 0},
        {"de", kY, MODS_CONTROL, us(XK_z), us(XK_y)},
        {"fr", 'A', MODS_CONTROL, us(XK_q), us(XK_a)},
        {"fr", 'M', MODS_ALT, us(XK_semicolon), us(XK_m)},
        // A digit at the second level, as the French layout has them.
        {"fr", '1', 0, us(XK_1), 0},
        // The first group that has it, though the second has it elsewhere.
        {"fr,us", 'A', MODS_CONTROL, us(XK_q), us(XK_a)},
        // Backslash is at AltGr (the third level) alone: no key of VK_OEM_5.
        {"de", 0xDC, 0, 0, 0},
        {"fr", 0xDC, MODS_CONTROL, 0, 0},
    };
    Expect(Add(99, kMarkKey, 0), "registered 99");
    int id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " VK " + std::to_string(c.vk) + " MODS " + std::to_string(c.mods));
        ASSERT_TRUE(SetLayout(c.layout));
        ++id;
        if (c.fires == 0) {
            Expect(Add(id, c.vk, c.mods), "refused " + std::to_string(id) + " 256");
            continue;
        }
        Expect(Add(id, c.vk, c.mods), "registered " + std::to_string(id));
        PressCodes(WithModifiers(c.mods, c.fires));
        Next("press " + std::to_string(id));
        Next("release " + std::to_string(id));
        if (c.silent != 0) {
            PressCodes(WithModifiers(c.mods, c.silent));
            Mark();
        }
        Expect("remove " + std::to_string(id) + "\n", "removed " + std::to_string(id));
    }
}

TEST_F(Layout, AMapChangedWhileItRunsIsGrabbedAgainKeepingAHeldKey)
{
    uint8_t usY = caller::KeycodeOf(XK_y), usZ = caller::KeycodeOf(XK_z), ctrl = caller::KeycodeOf(XK_Control_L);
    Expect(Add(1, kY, MODS_CONTROL), "registered 1");
    Expect(Add(99, kMarkKey, 0), "registered 99");
    ASSERT_TRUE(caller::Press(MODS_CONTROL, kY));
    Next("press 1");
    Next("release 1");

    // Held through the change: its release still comes, and nothing for the change itself.
    ASSERT_TRUE(caller::KeycodesDown({ctrl, usY}));
    Next("press 1");
    ASSERT_TRUE(SetLayout("de"));
    ASSERT_TRUE(caller::KeycodesUp({usY, ctrl}));
    Next("release 1");
    Settled();

    // By the new map: y's key is ours, and the old one is not, nor held.
    ASSERT_TRUE(caller::Press(MODS_CONTROL, kY));
    Next("press 1");
    Next("release 1");
    PressCodes({ctrl, usY});
    Mark();
    EXPECT_TRUE(caller::CodeFree(usY, XCB_MOD_MASK_CONTROL)) << "the key the old map had is still grabbed";
    EXPECT_FALSE(caller::CodeFree(usZ, XCB_MOD_MASK_CONTROL));

    // A first group with no Latin letters: still the same key, and not lost.
    ASSERT_TRUE(SetLayout("ru,us"));
    Settled();
    PressCodes({ctrl, usY});
    Next("press 1");
    Next("release 1");

    // And back.
    ASSERT_TRUE(SetLayout("us"));
    Settled();
    PressCodes({ctrl, usY});
    Next("press 1");
    Next("release 1");
    EXPECT_TRUE(caller::CodeFree(usZ, XCB_MOD_MASK_CONTROL));
    ExpectEnd();
}

// The modifier bit of Num Lock in the map in force, as the helper reads it; 0 for none.
uint16_t NumLockBit()
{
    Keyboard keyboard = Keyboard();
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(conn))
        ReadKeyboard(conn, &keyboard);
    xcb_disconnect(conn);
    uint16_t bit = keyboard.numLock;
    FreeKeyboard(&keyboard);
    return bit;
}

TEST_F(Layout, AKeypadDigitFiresOnlyWithNumLockOn)
{
    // Windows gives the keypad's digits and decimal point only with Num Lock
    // on (with it off they are Insert, End, Delete...); its operators always.
    struct Case {
        unsigned vk;
        uint32_t keysym;  // what the key types with Num Lock on
        bool needsNumLock;
    };
    const Case cases[] = {
        {0x60, XK_KP_0, true},
        {0x65, XK_KP_5, true},
        {0x6E, XK_KP_Decimal, true},
        {0x6B, XK_KP_Add, false},
    };
    Expect(Add(99, kMarkKey, 0), "registered 99");
    for (const Case &c : cases)
        Expect(Add((int)c.vk, c.vk, 0), "registered " + std::to_string(c.vk));
    const uint8_t numLock = caller::KeycodeOf(XK_Num_Lock), capsLock = caller::KeycodeOf(XK_Caps_Lock);
    struct Locks {
        const char *what;
        std::vector<uint8_t> toggle;  // pressed once before, and again after
        bool numLockOn;
    };
    const Locks states[] = {
        {"no lock", {}, false},
        {"Caps Lock", {capsLock}, false},
        {"Num Lock", {numLock}, true},
        {"Num Lock and Caps Lock", {numLock, capsLock}, true},
    };
    for (const Locks &locks : states) {
        for (uint8_t lock : locks.toggle)
            PressCodes({lock});
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(locks.what) + ", VK " + std::to_string(c.vk));
            PressCodes({caller::KeycodeOf(c.keysym)});
            if (!c.needsNumLock || locks.numLockOn) {
                Next("press " + std::to_string(c.vk));
                Next("release " + std::to_string(c.vk));
            }
            Mark();
        }
        for (uint8_t lock : locks.toggle)
            PressCodes({lock});
    }
}

TEST_F(Layout, AHotkeyANewMapHasNoKeyForIsLostUntilAMapHasItBack)
{
    const uint8_t k = caller::KeycodeOf(XK_k);
    const std::vector<uint8_t> ctrlShiftK = WithModifiers(MODS_CONTROL | MODS_SHIFT, k);
    Expect(Add(1, kK, MODS_CONTROL | MODS_SHIFT), "registered 1");
    Expect(Add(2, 'Q', MODS_CONTROL), "registered 2");
    Expect(Add(99, kMarkKey, 0), "registered 99");

    // Russian alone has no k, nor q: each is told once, and its key is let go of.
    ASSERT_TRUE(SetLayout("ru"));
    Next("lost 1 256");
    Next("lost 2 256");
    Settled();
    PressCodes(ctrlShiftK);
    Mark();
    EXPECT_TRUE(caller::CodeFree(k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
    // Still in use, and nothing more while no map has it.
    Expect(Add(1, 'J', 0), "invalid");
    ASSERT_TRUE(SetLayout("ru"));
    Settled();

    ASSERT_TRUE(SetLayout("ru,us"));
    Next("regained 1");
    Next("regained 2");
    PressCodes(ctrlShiftK);
    Next("press 1");
    Next("release 1");

    // Lost again, then removed while lost: nothing of it after.
    ASSERT_TRUE(SetLayout("ru"));
    Next("lost 1 256");
    Next("lost 2 256");
    Expect("remove 1\n", "removed 1");
    ASSERT_TRUE(SetLayout("us"));
    Next("regained 2");
    Settled();
    PressCodes(ctrlShiftK);
    Mark();
    ExpectEnd();
}

TEST_F(Layout, AHotkeyWhoseNewKeyAnotherClientHoldsIsLostTen)
{
    const uint8_t usY = caller::KeycodeOf(XK_y), usZ = caller::KeycodeOf(XK_z);
    Expect(Add(1, kY, MODS_CONTROL), "registered 1");
    Expect(Add(99, kMarkKey, 0), "registered 99");
    {
        // Under the German layout y is the key that types z here.
        caller::OtherClient other;
        ASSERT_TRUE(other.GrabCode(usZ, XCB_MOD_MASK_CONTROL));
        ASSERT_TRUE(SetLayout("de"));
        Next("lost 1 10");
        Settled();
        EXPECT_TRUE(caller::CodeFree(usY, XCB_MOD_MASK_CONTROL)) << "the old key is still grabbed";
        // Free now, but a hotkey is grabbed again only by a new map.
    }
    ASSERT_TRUE(SetLayout("us"));
    Next("regained 1");
    ASSERT_TRUE(caller::Press(MODS_CONTROL, kY));
    Next("press 1");
    Next("release 1");
    ASSERT_TRUE(SetLayout("de"));
    Settled();
    ASSERT_TRUE(caller::Press(MODS_CONTROL, kY));
    Next("press 1");
    Next("release 1");
}

TEST_F(Layout, ARefusalLetsGoOfTheLockStatesItHadTaken)
{
    // Another client holds only Ctrl+K with Num Lock on: the helper's grabs
    // of the other lock states succeed before that one is refused, and must
    // be let go of before the refusal is told.
    const uint16_t numLock = NumLockBit();
    ASSERT_NE(numLock, 0);
    const uint8_t k = caller::KeycodeOf(XK_k);
    caller::OtherClient other;
    ASSERT_TRUE(other.GrabCode(k, XCB_MOD_MASK_CONTROL | numLock));
    Expect(Add(1, kK, MODS_CONTROL), "refused 1 10");
    for (int locks : {0, (int)XCB_MOD_MASK_LOCK, XCB_MOD_MASK_LOCK | numLock}) {
        SCOPED_TRACE("lock bits " + std::to_string(locks));
        EXPECT_TRUE(caller::CodeFree(k, (uint16_t)(XCB_MOD_MASK_CONTROL | locks)));
    }
}

// The one-key form's caller reads its status and presses alone: a lost
// hotkey is told on its standard error, and nothing changes on its output.
TEST(LayoutOneKey, ALostHotkeyIsToldOnStandardErrorAlone)
{
    ASSERT_TRUE(SetLayout("us"));
    int errors[2];
    ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
    caller::StartOptions options;
    options.stdError = errors[1];
    caller::Helper helper;
    bool started = helper.StartHelper({"75", "6"}, options);
    close(errors[1]);
    ASSERT_TRUE(started);
    ASSERT_EQ(Escaped(helper.ReadLine()), Wire(LINE_REGISTERED));
    // A line of its standard error, or what came by the deadline.
    auto errorLine = [&errors] {
        std::string line;
        char c;
        struct pollfd fd = {errors[0], POLLIN, 0};
        while (poll(&fd, 1, caller::kDeadlineMs) == 1 && read(errors[0], &c, 1) == 1) {
            line += c;
            if (c == '\n')
                break;
        }
        return line;
    };
    ASSERT_TRUE(SetLayout("ru"));
    EXPECT_EQ(Escaped(errorLine()), Wire("lost 1 256"));
    ASSERT_TRUE(SetLayout("us"));
    EXPECT_EQ(Escaped(errorLine()), Wire("regained 1"));
    ASSERT_TRUE(caller::Press(MODS_CONTROL | MODS_SHIFT, kK));
    EXPECT_EQ(Escaped(helper.ReadLine()), Wire(LINE_PRESS));
    ASSERT_TRUE(helper.Signal(SIGTERM));
    EXPECT_EQ(Escaped(helper.ReadToEnd()), "");
    int status = -1;
    ASSERT_TRUE(helper.WaitExit(status));
    EXPECT_EQ(status, 0);
    close(errors[0]);
}

// A keymap of the test's own, loaded with xkbcomp: F13 on the highest
// keycode there is, and Control on a right Control key alone.
TEST(LayoutOwnKeymap, TheHighestKeycodeAndAControlOnTheRightAlone)
{
    const char keymap[] = R"(xkb_keymap {
    xkb_keycodes "own" { minimum = 8; maximum = 255; <AC01> = 38; <FK02> = 68; <RCTL> = 105; <I255> = 255; };
    xkb_types "own" { include "complete" };
    xkb_compat "own" { include "complete" };
    xkb_symbols "own" {
        key <AC01> { [ a, A ] };
        key <FK02> { [ F2 ] };
        key <RCTL> { [ Control_R ] };
        key <I255> { [ F13 ] };
        modifier_map Control { <RCTL> };
    };
};
)";
    char path[] = "/tmp/keymap-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    bool written = write(fd, keymap, sizeof keymap - 1) == (ssize_t)(sizeof keymap - 1);
    close(fd);
    caller::Helper xkbcomp;
    int status = -1;
    bool loaded = written && xkbcomp.Start({"/usr/bin/xkbcomp", "-w", "0", path, getenv("DISPLAY")}) &&
                  xkbcomp.WaitExit(status) && status == 0;
    unlink(path);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(caller::KeycodeOf(XK_F13), 255);
    ASSERT_EQ(caller::KeycodeOf(XK_Control_L), 0);

    caller::Helper helper;
    ASSERT_TRUE(helper.StartHelper({SERVE_ARGUMENT}));
    for (const std::string &line : {Add(1, 0x7C /* F13 */, 0), Add(2, 'A', MODS_CONTROL), Add(99, kMarkKey, 0)}) {
        ASSERT_TRUE(helper.Write(line));
        EXPECT_EQ(Escaped(helper.ReadLine()), Wire("registered " + line.substr(4, line.find(' ', 4) - 4)));
    }
    ASSERT_TRUE(caller::KeycodesDown({255}) && caller::KeycodesUp({255}));
    EXPECT_EQ(Escaped(helper.ReadLine()), Wire("press 1"));
    EXPECT_EQ(Escaped(helper.ReadLine()), Wire("release 1"));
    ASSERT_TRUE(caller::KeycodesDown({105, 38}) && caller::KeycodesUp({38, 105}));
    EXPECT_EQ(Escaped(helper.ReadLine()), Wire("press 2"));
    EXPECT_EQ(Escaped(helper.ReadLine()), Wire("release 2"));
    // The key alone is another combination.
    ASSERT_TRUE(caller::KeycodesDown({38}) && caller::KeycodesUp({38}));
    ASSERT_TRUE(caller::Press(0, kMarkKey));
    EXPECT_EQ(Escaped(helper.ReadLine()), Wire("press 99"));
}

}  // namespace
