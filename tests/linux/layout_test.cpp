// The layout in force decides which key a VK is: on a German keyboard VK 89
// (Y) is the key that types y, where the US layout has z. The X server here
// runs with -noreset, so the layout setxkbmap sets stays.
#include "linux_common.h"

#include <stdlib.h>

using namespace linux_tests;

namespace {

constexpr unsigned kY = 'Y', kMarkKey = 0x71 /* F2 */;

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

TEST_F(Layout, AMapChangedWhileItRunsIsGrabbedAgainKeepingAHeldKey)
{
    uint8_t usY = caller::KeycodeOf(XK_y), ctrl = caller::KeycodeOf(XK_Control_L);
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

    // By the new map: y's key is ours, and the old one is not.
    ASSERT_TRUE(caller::Press(MODS_CONTROL, kY));
    Next("press 1");
    Next("release 1");
    PressCodes({ctrl, usY});
    Mark();

    // And back.
    ASSERT_TRUE(SetLayout("us"));
    Settled();
    PressCodes({ctrl, usY});
    Next("press 1");
    Next("release 1");
    ExpectEnd();
}

}  // namespace
