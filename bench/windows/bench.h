// What every phase shares: the pace of presses, the keys, how a phase
// reports progress or fails, and the phases themselves.
#pragma once

#include "caller.h"
#include "results.h"

#include <functional>
#include <string>
#include <vector>

namespace bench {

// Presses and other keys come at the pace of frame.h. A hotkey held down
// for a second, as a user holds one for a while, each hold a while after
// the release before it.
constexpr double kHeldUs = 1e6, kHoldGapUs = 100000;
// A synchronising press is held until it is answered; a design that has not
// answered it by then is taken to answer nothing.
constexpr DWORD kSyncHoldMs = 2000, kSyncDeadlineMs = 30000;
// node.exe starts slowly on a cold machine.
constexpr DWORD kNodeStartMs = 60000;

// A key per use, each pressed with Ctrl, so that a process left over from
// one part cannot answer another; the serve form's are keys that no test
// and no other phase uses.
constexpr WORD kFloorKey = 'K', kHelperKey = 'L', kServeKey = VK_F19, kHookKey = 'M', kPollKey = 'N', kNodeKey = 'O';
constexpr WORD kStartKey = 'P', kCountedKey = 'J';
constexpr WORD kIdleHelperKey = 'Q', kIdleServeKey = VK_F20, kIdleHookKey = 'R', kIdlePollKey = 'S';
constexpr WORD kHeldKey = VK_F21, kCountedServeKey = VK_F22;

// A combination as SendInput presses it: the modifier keys, then the key.
struct Keys {
    std::vector<WORD> modifiers;
    WORD vk;
};

using Phase = PhaseOf<Results>;

// ---- time and platform

// Sleeps to a point on the schedule, handing on whatever reaches this
// thread's queue meanwhile except the floor's hotkey messages.
void SleepUntil(double us);

// "Wine 8.0" under Wine, else "Windows".
std::string Platform();

// ---- the phases, each in the file its concern names

// cost.cpp
void CheckProcessTimes(Results &r);
void HelperCost(Results &r);
void ServeCost(Results &r);
void HookCost(Results &r);
void PollCost(Results &r);
void CountedCost(Results &r);
void ServeHeld(Results &r);
void CountedServe(Results &r);
// presses.cpp
void FloorPresses(Results &r);
void HelperPresses(Results &r);
void ServePresses(Results &r);
void HookPresses(Results &r);
void PollPresses(Results &r);
void NodePresses(Results &r);
// startup.cpp
void StartUps(Results &r);
void Sizes(Results &r);
// hotkeys.cpp
void HotkeysRegister(Results &r);
void HotkeysPresses(Results &r);

}  // namespace bench
