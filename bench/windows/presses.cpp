#include "presses.h"

#include "protocol.h"

#include "designs.h"
#include "usage.h"

using caller::Helper;
using caller::NowUs;

namespace bench {

Wait LineOf(Helper &h, Latency &l)
{
    return [&h, &l](int, DWORD timeoutMs, double &stamp) {
        std::string line = NextLine(h, timeoutMs);
        if (line.empty())
            return false;
        if (!IsAnswer(line, &stamp))
            ++l.wrong;
        return true;
    };
}

Wait ReleaseLineOf(Helper &h, Latency &l)
{
    return [&h, &l](int, DWORD timeoutMs, double &stamp) {
        DWORD deadline = GetTickCount() + timeoutMs;
        for (;;) {
            LONG left = (LONG)(deadline - GetTickCount());
            std::string line = h.ReadLine(left > 0 ? (DWORD)left : 0);
            if (line.empty())
                return false;
            if (IsRelease(line, &stamp))
                return true;
            ++l.wrong;
        }
    };
}

// An answer that has not come by shortly before the next press is a miss;
// one that comes after that, or a second one, is an extra. A release's
// answer has until just before the next press.
void TimePresses(const std::vector<Keys> &turns, int presses, Latency &l, const Wait &wait,
                 const std::function<void()> &between, const Releases *releases)
{
    std::vector<double> us, toStamp, upUs, upToStamp;
    double start = NowUs() + 100000;
    for (int i = 0; i < presses; ++i) {
        const Keys &keys = turns[i % turns.size()];
        double slot = start + i * kPaceUs;
        SleepUntil(slot);
        double stamp = NAN;
        while (wait(i - 1, 0, stamp))
            ++l.extra;
        stamp = NAN;
        double t0 = NowUs();
        if (!caller::KeysDown(keys.modifiers, keys.vk))
            Fail("SendInput refused the press");
        bool got = wait(i, (DWORD)(kHoldUs / 1000), stamp);
        double t = NowUs() - t0;
        SleepUntil(t0 + kHoldUs);
        double up = NowUs();
        caller::KeysUp(keys.modifiers, keys.vk);
        if (!got) {
            double left = slot + kPaceUs - 15000 - NowUs();
            got = wait(i, left > 0 ? (DWORD)(left / 1000) : 0, stamp);
            t = NowUs() - t0;
        }
        us.push_back(got ? t : NAN);
        toStamp.push_back(got ? stamp - t0 : NAN);
        if (releases) {
            double upStamp = NAN, left = slot + kPaceUs - 3000 - NowUs();
            bool answered = releases->wait(i, left > 0 ? (DWORD)(left / 1000) : 0, upStamp);
            // A release stamped before the key went up answers nothing we did.
            if (answered && upStamp < up) {
                ++releases->l.early;
                answered = false;
            }
            upUs.push_back(answered ? NowUs() - up : NAN);
            upToStamp.push_back(answered ? upStamp - up : NAN);
        }
        if (between)
            between();
        Progress(i + 1, presses);
    }
    l.us = us;
    l.toStampUs = toStamp;
    if (releases) {
        releases->l.us = upUs;
        releases->l.toStampUs = upToStamp;
    }
}

void TimePresses(WORD vk, int presses, Latency &l, const Wait &wait, const std::function<void()> &between,
                 const Releases *releases)
{
    TimePresses({{{VK_CONTROL}, vk}}, presses, l, wait, between, releases);
}

// The floor, a hotkey on our own window, and the pipe floor's round trip in
// the second half of each of its slots.
void FloorPresses(Results &r)
{
    HWND hwnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd || !RegisterHotKey(hwnd, 1, MOD_CONTROL, kFloorKey))
        Fail("could not register the floor's hotkey (error %lu)", GetLastError());
    struct Cleanup {
        HWND hwnd;
        ~Cleanup()
        {
            UnregisterHotKey(hwnd, 1);
            DestroyWindow(hwnd);
        }
    } cleanup{hwnd};
    Echo pipeFloor;
    pipeFloor.Start(Exe("bench_pipe_floor.exe"), false, false);
    std::vector<double> pipe;
    TimePresses(
        kFloorKey, r.scale.presses, r.floor,
        [&](int, DWORD ms, double &) {
            MSG m;
            // Whether the hotkey message was queued by the time SendInput returned.
            if (ms && PeekMessageA(&m, nullptr, WM_HOTKEY, WM_HOTKEY, PM_NOREMOVE))
                ++r.floorQueuedAtReturn;
            return caller::WaitThreadMessage(WM_HOTKEY, m, ms);
        },
        [&] { pipeFloor.RoundTrip("x", LINE_PRESS "\r\n", pipe); });
    r.pipe.us = pipe;
    pipeFloor.End();
}

namespace {

using Step = std::function<void(Helper &)>;

// One design's presses of Ctrl+vk: started, brought into its loop, timed
// (with `released`, its releases too), ended.
void DesignPresses(Design &d, WORD vk, int presses, const Step &start, const Step &end = QuitOrFail,
                   const std::function<void()> &between = nullptr, Latency *released = nullptr)
{
    Helper h;
    start(h);
    SyncPress(h, vk, "after the start", d.sync);
    Latency press, release;
    Releases releases{release, ReleaseLineOf(h, release)};
    TimePresses(vk, presses, press, LineOf(h, press), between, released ? &releases : nullptr);
    d.memory = MemoryOf(h.process());
    end(h);
    d.press = press;
    if (released)
        *released = release;
}

// An exe that takes the key code, says "0" once it holds Ctrl+vk, and ends on a quit.
void OneKeyPresses(Results &r, Design &d, const char *exe, WORD vk)
{
    DesignPresses(d, vk, r.scale.presses, [&](Helper &h) { StartOrFail(h, Command(exe, vk)); });
}

}  // namespace

void HelperPresses(Results &r) { OneKeyPresses(r, r.helper, kHelperExe, kHelperKey); }
void HookPresses(Results &r) { OneKeyPresses(r, r.hook, kHookExe, kHookKey); }
void PollPresses(Results &r) { OneKeyPresses(r, r.poll, kPollExe, kPollKey); }

// The helper as the package runs it: the serve form, one hotkey, on a pipe
// that the bench writes its command to.
void ServePresses(Results &r)
{
    DesignPresses(
        r.serve, kServeKey, r.scale.presses, [](Helper &h) { StartServeOrFail(h, kServeKey); }, EndServeOrFail);
}

// The Node.js app on the npm package: the real node.exe, with the helper
// beside us. Under Wine node.exe needs a pipe for its output (it cannot write
// to a console it inherits). It has no message loop to post a quit to: it
// lets go of the hotkey and ends when its input closes. Node's own pipe
// floor, a node.exe that echoes lines, runs its round trips in the second
// half of each slot, after the release of each press has reached its
// 'release' callback.
void NodePresses(Results &r)
{
    const Options &o = r.options;
    std::string node = NodeOrFail(o);
    if (o.nodePeer.empty() || o.nodeEcho.empty())
        Fail("no node_peer.js or node_echo.js given (--node-peer=, --node-echo=)");
    Echo echo;
    echo.Start(node + " " + caller::Quoted(o.nodeEcho), true, true, kNodeStartMs);
    std::vector<double> echoUs;
    std::string command = node + " " + caller::Quoted(o.nodePeer) + " " + caller::Quoted(caller::HelperPath()) + " " +
                          std::to_string(kNodeKey);
    InputPipe in;
    DesignPresses(
        r.node, kNodeKey, r.scale.presses, [&](Helper &h) { StartOrFail(h, command, kNodeStartMs, in.Options()); },
        [&in](Helper &h) {
            in.CloseReader();
            EndNodeOrFail(h, in, "after its presses");
        },
        [&] { echo.RoundTrip(LINE_PRESS "\r\n", LINE_PRESS "\r\n", echoUs); }, &r.release);
    echo.End();
    r.nodeEcho.us = echoUs;
}

}  // namespace bench
