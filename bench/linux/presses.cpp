// Press timing: presses at a steady pace, each timed to its answer, for the
// floor (a grab on the bench's own connection), the helper, the two peers
// and the Node.js app on the package.
#include "bench.h"

#include <poll.h>
#include <stdlib.h>

#include <xcb/xcb.h>

using caller::Helper;
using caller::NowUs;

namespace bench {

// An answer that has not come by shortly before the next press is a miss;
// one that comes after that, or a second one, is an extra. A release's
// answer has until just before the next press; one stamped before the key
// went up answers nothing we did.
void TimePresses(unsigned vk, int presses, Latency &l, const Wait &wait, const Releases *releases,
                 const std::function<void()> &between)
{
    std::vector<double> us, toStamp, upUs, upToStamp;
    double start = NowUs() + 100000;
    for (int i = 0; i < presses; ++i) {
        double slot = start + i * kPaceUs;
        SleepUntil(slot);
        double stamp = NAN;
        while (wait(i - 1, 0, stamp))
            ++l.extra;
        stamp = NAN;
        double t0 = NowUs();
        if (!caller::KeysDown(kCtrl, vk))
            Fail("XTest refused the press");
        bool got = wait(i, (int)(kHoldUs / 1000), stamp);
        double t = NowUs() - t0;
        SleepUntil(t0 + kHoldUs);
        double up = NowUs();
        if (!caller::KeysUp(kCtrl, vk))
            Fail("XTest refused the release");
        if (!got) {
            double left = slot + kPaceUs - 15000 - NowUs();
            got = wait(i, left > 0 ? (int)(left / 1000) : 0, stamp);
            t = NowUs() - t0;
        }
        us.push_back(got ? t : NAN);
        toStamp.push_back(got ? stamp - t0 : NAN);
        if (releases) {
            double upStamp = NAN, left = slot + kPaceUs - 3000 - NowUs();
            bool answered = releases->wait(i, left > 0 ? (int)(left / 1000) : 0, upStamp);
            double u = NowUs() - up;
            if (answered && upStamp < up) {
                ++releases->l.early;
                answered = false;
            }
            upUs.push_back(answered ? u : NAN);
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

namespace {

// The next line that begins with `word`, passing over those that begin
// with `other` and counting the rest as wrong: a press wait passes over
// releases, a release wait over presses. When `stamped`, "WORD T" gives T
// as the design's own time stamp; else the time we read it is.
Wait LineOf(Helper &h, Latency &l, const char *word, const char *other, bool stamped = false)
{
    return [&h, &l, word, other, stamped](int, int timeoutMs, double &stamp) {
        double deadline = NowUs() + timeoutMs * 1000.0;
        for (;;) {
            std::string line;
            double left = deadline - NowUs();
            if (!NextLine(h, left > 0 ? (int)(left / 1000) : 0, line))
                return false;
            std::string first = line.substr(0, line.find(' '));
            if (first == word) {
                if (!stamped || !Stamped(line, word, stamp))
                    stamp = NowUs();
                return true;
            }
            if (first != other)
                ++l.wrong;
        }
    };
}

// The floor: Ctrl+key grabbed on the bench's own connection, its events
// read there, with no process and no pipe between.
class Floor {
public:
    explicit Floor(unsigned vk)
    {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_))
            Fail("no X display for the floor");
        key_ = (xcb_keycode_t)atoi(KeycodeArg(vk).c_str());
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        xcb_void_cookie_t grab =
            xcb_grab_key_checked(c_, 1, root_, XCB_MOD_MASK_CONTROL, key_, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *e = xcb_request_check(c_, grab)) {
            free(e);
            Fail("the floor could not grab Ctrl+%c", (char)vk);
        }
    }
    ~Floor() { xcb_disconnect(c_); }
    Floor(const Floor &) = delete;
    Floor &operator=(const Floor &) = delete;

    // The next event of our key of `type` by the deadline.
    Wait EventOf(uint8_t type)
    {
        return [this, type](int, int timeoutMs, double &stamp) {
            double deadline = NowUs() + timeoutMs * 1000.0;
            for (;;) {
                while (xcb_generic_event_t *e = xcb_poll_for_event(c_)) {
                    bool ours = (e->response_type & 0x7f) == type && ((xcb_key_press_event_t *)e)->detail == key_;
                    free(e);
                    if (ours) {
                        stamp = NowUs();
                        return true;
                    }
                }
                if (xcb_connection_has_error(c_))
                    Fail("the floor's connection to the X server failed");
                double left = deadline - NowUs();
                if (left <= 0)
                    return false;
                pollfd p = {xcb_get_file_descriptor(c_), POLLIN, 0};
                poll(&p, 1, (int)(left / 1000) + 1);
            }
        };
    }

private:
    xcb_connection_t *c_;
    xcb_window_t root_;
    xcb_keycode_t key_;
};

// A peer or pipe floor that answers each message with a line.
void RoundTrip(Helper &h, const std::string &message, const std::string &expect, std::vector<double> &us)
{
    double t0 = NowUs();
    std::string line;
    bool ok = h.Write(message) && NextLine(h, caller::kDeadlineMs, line) && line == expect;
    us.push_back(ok ? NowUs() - t0 : NAN);
}

// A peer beside us, given the key codes it watches, timed as the helper is.
void PeerPresses(Results &r, Latency &l, const char *exe, unsigned vk)
{
    Helper h;
    StartOrFail(h, {caller::BesideUs(exe), KeycodeArg(vk), std::to_string(caller::KeycodeOf(0xffe3))});
    SyncPress(h, vk, "after the start");
    TimePresses(vk, r.scale.presses, l, LineOf(h, l, "press", "release"));
    StopOrFail(h);
}

}  // namespace

// The floor's presses and releases, and the pipe floor's round trip in the
// second half of each slot.
void FloorPresses(Results &r)
{
    Floor floor(kFloorKey);
    Helper pipe;
    if (!pipe.Start({caller::BesideUs("bench_linux_pipe_floor")}))
        Fail("could not start bench_linux_pipe_floor");
    std::vector<double> pipeUs;
    Latency press, up;
    Releases releases{up, floor.EventOf(XCB_KEY_RELEASE)};
    TimePresses(kFloorKey, r.scale.presses, press, floor.EventOf(XCB_KEY_PRESS), &releases,
                [&] { RoundTrip(pipe, "x", "press 1", pipeUs); });
    pipe.CloseInput();
    int code;
    pipe.WaitExit(code);
    r.floor = press;
    r.floorUp = up;
    r.pipe.us = pipeUs;
}

// The helper in its serve form, holding one hotkey on our pipe: presses,
// and key up to its release line.
void HelperPresses(Results &r)
{
    Helper h;
    StartServeOrFail(h, kHelperKey);
    SyncPress(h, kHelperKey, "after the start");
    Latency press, up;
    Releases releases{up, LineOf(h, up, "release", "press")};
    TimePresses(kHelperKey, r.scale.presses, press, LineOf(h, press, "press", "release"), &releases);
    EndServeOrFail(h);
    r.helper = press;
    r.helperUp = up;
}

void RecordPresses(Results &r) { PeerPresses(r, r.record, "bench_linux_record_peer", kRecordKey); }
void PollPresses(Results &r) { PeerPresses(r, r.poll, "bench_linux_poll_peer", kPollKey); }

// The Node.js app on the npm package in Debian's node, with the helper
// beside us, and node's own pipe floor (node_echo.js) in the second half of
// each slot. It lets go of its hotkey and ends when its input closes.
void NodePresses(Results &r)
{
    const Options &o = r.options;
    if (o.node.empty() || o.nodePeer.empty() || o.nodeEcho.empty())
        Fail("no node, node_peer.js or node_echo.js given (--node=, --node-peer=, --node-echo=)");
    Helper echo;
    StartOrFail(echo, {o.node, o.nodeEcho}, kNodeStartMs);
    Helper node;
    StartOrFail(node, {o.node, o.nodePeer, caller::HelperPath(), std::to_string(kNodeKey)}, kNodeStartMs);
    SyncPress(node, kNodeKey, "after the start", "786");
    std::vector<double> echoUs;
    Latency press, up;
    Releases releases{up, LineOf(node, up, "release", "786", true)};
    TimePresses(kNodeKey, r.scale.presses, press, LineOf(node, press, "786", "release", true), &releases,
                [&] { RoundTrip(echo, "press 1\n", "press 1", echoUs); });
    node.CloseInput();
    echo.CloseInput();
    int code;
    if (!node.WaitExit(code) || code != 0)
        Fail("node with node_peer.js did not end with status 0 when its input closed");
    echo.WaitExit(code);
    r.node = press;
    r.nodeUp = up;
    r.nodeEcho.us = echoUs;
}

}  // namespace bench
