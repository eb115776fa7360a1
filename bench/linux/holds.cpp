// Holds as a user makes them: the helper's CPU over holds of a second, left
// alone and typed through, and whether each key typed during them reached
// the focused window (the tests' focused_client, which tells of every key
// it gets) while the hotkey's own key never did.
#include "bench.h"
#include "keys.h"

#include <stdio.h>

#include <set>

using caller::Helper;
using caller::NowUs;

namespace bench {

namespace {

constexpr int kHolds = 10;
constexpr double kHoldLongUs = 1e6;
// Typed during a hold at 100 a second, the first 10 ms after the press line:
// the pace of someone who types while they talk.
constexpr double kHoldTypePaceUs = 10000;
// The key that ends a run of typing: the window's lines up to its press are counted.
constexpr uint32_t kEndKeysym = 0xff0d; /* Return */

// Holds Ctrl+vk for a second each; `typed` keys spread over each, from the
// press line on. The window's lines are read after each hold.
void Hold(Helper &h, unsigned vk, int typed, int &sent)
{
    if (!caller::KeysDown(kCtrl, vk))
        Fail("XTest refused the hotkey's keys");
    double down = NowUs();
    AwaitLine(h, "press 1", "at a hold's press");
    double start = NowUs();
    for (int i = 0; i < typed; ++i) {
        SleepUntil(start + (i + 1) * kHoldTypePaceUs);
        char key = kTypedKeys[sent++ % (sizeof kTypedKeys - 1)];
        if (!caller::Press(0, (unsigned)key))
            Fail("XTest refused a keystroke");
    }
    SleepUntil(down + kHoldLongUs);
    if (!caller::KeysUp(kCtrl, vk))
        Fail("XTest refused the hotkey's keys");
    // Repeats come as presses until the release.
    AwaitLine(h, "release 1", "at a hold's release");
}

// The window's lines up to the end key's press: the presses of the typed
// keys it got, and those of the hotkey's key, which must be none.
void CountWindow(Helper &window, unsigned vk, int &reached, int &ownKey)
{
    if (!caller::KeysymsDown({kEndKeysym}) || !caller::KeysymsUp({kEndKeysym}))
        Fail("XTest refused the end key");
    std::set<unsigned> typed;
    for (const char *key = kTypedKeys; *key; ++key)
        typed.insert(caller::KeycodeOf(KeysymOfVk((unsigned)*key)));
    unsigned end = caller::KeycodeOf(kEndKeysym), own = caller::KeycodeOf(KeysymOfVk(vk));
    std::string line;
    for (;;) {
        if (!NextLine(window, caller::kDeadlineMs, line))
            Fail("the focused window said nothing of the end key within %d s", caller::kDeadlineMs / 1000);
        unsigned code;
        if (sscanf(line.c_str(), "down %u", &code) != 1)
            continue;
        if (code == end)
            return;
        ownKey += code == own;
        reached += typed.count(code) != 0;
    }
}

}  // namespace

void TypingThroughHolds(Results &r)
{
    Helper window;
    if (!window.Start({caller::BesideUs("focused_client")}))
        Fail("could not start focused_client (the linux preset builds it)");
    std::string ready;
    if (!NextLine(window, caller::kDeadlineMs, ready) || ready != "ready")
        Fail("the focused window did not take the focus");
    Helper h;
    StartServeOrFail(h, kHoldKey);
    if (!caller::KeycodeOf(kEndKeysym))
        Fail("no key types Return");
    int holds = r.scale.quick ? 2 : kHolds, sent = 0;

    double c0 = RunMs(h.pid());
    for (int i = 0; i < holds; ++i) {
        Hold(h, kHoldKey, 0, sent);
        Progress(i + 1, 2 * holds);
    }
    r.holds.heldMs = RunMs(h.pid()) - c0;
    int reached = 0, ownKey = 0;
    CountWindow(window, kHoldKey, reached, ownKey);

    int perHold = r.scale.typed / kHolds / 10;  // 100 a hold: 1,000 in all
    double c1 = RunMs(h.pid());
    for (int i = 0; i < holds; ++i) {
        Hold(h, kHoldKey, perHold, sent);
        Progress(holds + i + 1, 2 * holds);
    }
    r.holds.typingMs = RunMs(h.pid()) - c1;
    reached = 0;
    CountWindow(window, kHoldKey, reached, ownKey);
    r.holds.typed = sent;
    r.holds.reached = reached;
    r.holds.ownKey = ownKey;
    r.holds.n = holds;
    EndServeOrFail(h);
}

}  // namespace bench
