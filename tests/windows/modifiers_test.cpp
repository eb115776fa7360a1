// The second argument: the exact combination the caller names, and only it.
#include "edge_common.h"

using caller::Escaped;
using caller::Helper;
using edge::kPress;
using edge::kRefused;
using edge::kZero;
using edge::QuitAndExpectEnd;

namespace {

// Keys of their own, apart from every other test's Ctrl+key.
constexpr WORD kExactKey = 'U', kPairKey = 'V', kTwiceKey = 'W', kAloneKey = VK_F7, kBadKey = 'X';

const std::vector<WORD> kCtrlShift = {VK_CONTROL, VK_SHIFT};

std::string Tail(WORD vk, UINT modifiers) { return std::to_string(vk) + " " + std::to_string(modifiers); }

TEST(Modifiers, ExactCombinationFiresOnlyOnItself)
{
    struct Case {
        const char *what;
        std::vector<WORD> modifiers;
        bool fires;
    };
    const Case cases[] = {
        {"Ctrl+key", {VK_CONTROL}, false},
        {"Shift+key", {VK_SHIFT}, false},
        {"the key alone", {}, false},
        {"Ctrl+Alt+key", {VK_CONTROL, VK_MENU}, false},
        {"Ctrl+Shift+Alt+key", {VK_CONTROL, VK_SHIFT, VK_MENU}, false},
        {"Win+Ctrl+Shift+key", {VK_LWIN, VK_CONTROL, VK_SHIFT}, false},
        {"Shift, then Ctrl, then the key", {VK_SHIFT, VK_CONTROL}, true},
        {"right-hand Ctrl and Shift", {VK_RCONTROL, VK_RSHIFT}, true},
    };
    Helper helper;
    ASSERT_TRUE(helper.StartKey(Tail(kExactKey, MOD_CONTROL | MOD_SHIFT)));
    ASSERT_EQ(Escaped(helper.ReadLine()), kZero);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(caller::Press(c.modifiers, kExactKey));
        if (c.fires) {
            EXPECT_EQ(Escaped(helper.ReadLine()), kPress);
            continue;
        }
        // Input is handled in order: a line for the press above would come
        // before the one for this press of the combination itself.
        ASSERT_TRUE(caller::Press(kCtrlShift, kExactKey));
        EXPECT_EQ(Escaped(helper.ReadLine()), kPress);
    }
    QuitAndExpectEnd(helper, 0);
}

TEST(Modifiers, EachHelperGetsOnlyItsOwnCombination)
{
    // The one-argument start beside the same key with Shift added.
    Helper ctrl, ctrlShift;
    ASSERT_TRUE(ctrl.StartKey(std::to_string(kPairKey)));
    ASSERT_EQ(Escaped(ctrl.ReadLine()), kZero);
    ASSERT_TRUE(ctrlShift.StartKey(Tail(kPairKey, MOD_CONTROL | MOD_SHIFT)));
    ASSERT_EQ(Escaped(ctrlShift.ReadLine()), kZero);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A line that went to the wrong helper comes before that helper's
        // next own line, and is left over when both are ended.
        ASSERT_TRUE(caller::PressCtrl(kPairKey));
        EXPECT_EQ(Escaped(ctrl.ReadLine()), kPress);
        ASSERT_TRUE(caller::Press(kCtrlShift, kPairKey));
        EXPECT_EQ(Escaped(ctrlShift.ReadLine()), kPress);
    }
    QuitAndExpectEnd(ctrl, 0);
    QuitAndExpectEnd(ctrlShift, 0);
}

TEST(Modifiers, SameCombinationTwiceIsRefused)
{
    struct Case {
        const char *what;
        std::string first, second;
    };
    const Case cases[] = {
        {"Alt+Shift twice", Tail(kTwiceKey, MOD_ALT | MOD_SHIFT), Tail(kTwiceKey, MOD_ALT | MOD_SHIFT)},
        {"Ctrl by one argument, then by two", std::to_string(kTwiceKey), Tail(kTwiceKey, MOD_CONTROL)},
        {"the key alone twice", Tail(kTwiceKey, 0), Tail(kTwiceKey, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Helper first, second;
        ASSERT_TRUE(first.StartKey(c.first));
        ASSERT_EQ(Escaped(first.ReadLine()), kZero);
        ASSERT_TRUE(second.StartKey(c.second));
        EXPECT_EQ(Escaped(second.ReadLine()), kRefused);
        QuitAndExpectEnd(second, 0);
        QuitAndExpectEnd(first, 0);
    }
}

TEST(Modifiers, KeyAloneAltAndWin)
{
    struct Case {
        const char *what;
        WORD vk;
        UINT modifiers;
        std::vector<WORD> held;
        std::vector<WORD> notIt;  // held with the key, which must not fire it
    };
    constexpr UINT kAllFour = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;
    const Case cases[] = {
        {"F7 alone, not Ctrl+F7", kAloneKey, 0, {}, {VK_CONTROL}},
        {"Alt+Space, not Space alone", VK_SPACE, MOD_ALT, {VK_MENU}, {}},
        {"Win+J, not J alone", 'J', MOD_WIN, {VK_LWIN}, {}},
        {"right-hand Win+J", 'J', MOD_WIN, {VK_RWIN}, {VK_LWIN, VK_SHIFT}},
        {"all four, not three",
         'Z',
         kAllFour,
         {VK_CONTROL, VK_MENU, VK_SHIFT, VK_LWIN},
         {VK_CONTROL, VK_MENU, VK_SHIFT}},
        {"Shift alone with the repeat bit", VK_F8, MOD_SHIFT | MOD_NOREPEAT, {VK_SHIFT}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Helper helper;
        ASSERT_TRUE(helper.StartKey(Tail(c.vk, c.modifiers)));
        ASSERT_EQ(Escaped(helper.ReadLine()), kZero);
        ASSERT_TRUE(caller::Press(c.notIt, c.vk));
        ASSERT_TRUE(caller::Press(c.held, c.vk));
        EXPECT_EQ(Escaped(helper.ReadLine()), kPress);
        QuitAndExpectEnd(helper, 0);
    }
}

TEST(Modifiers, WrongTailEndsWithTwoWritingNothing)
{
    // 16 is no modifier: Wine would register it, so the helper must refuse it
    // itself. 88 is a second number that the one-argument reading ignored.
    // The serve form takes no argument after its own, and an option it does
    // not know, such as a typo of it, is no key code 0.
    const std::string tails[] = {Tail(kBadKey, 16),
                                 Tail(kBadKey, 88),
                                 std::to_string(kBadKey) + " shift",
                                 std::to_string(kBadKey) + " -2",
                                 Tail(kBadKey, MOD_CONTROL) + " 1",
                                 "--serve 65",
                                 "--serve --serve",
                                 "--servex",
                                 "--help"};
    for (const std::string &tail : tails) {
        SCOPED_TRACE(tail);
        Helper helper;
        ASSERT_TRUE(helper.StartKey(tail));
        EXPECT_EQ(Escaped(helper.ReadToEnd()), "");
        DWORD exitCode = 0;
        ASSERT_TRUE(helper.WaitExit(exitCode));
        EXPECT_EQ(exitCode, 2u);
    }
}

}  // namespace
