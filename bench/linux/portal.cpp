// The helper through the desktop's GlobalShortcuts portal, under the
// portal's stand-in on a private bus of its own (tests/linux/portal): its
// press and release lines for the stand-in's Activated and Deactivated, and
// the time to bind 1 and 32 hotkeys written at once, each against the same
// done by bench_linux_dbus_peer, which is D-Bus alone.
#include "bench.h"
#include "portal_bus.h"
#include "protocol.h"

#include <math.h>
#include <time.h>

#include <deque>

#include <nlohmann/json.hpp>
#include <systemd/sd-bus.h>

using caller::Helper;
using caller::NowUs;
using portal::PortalBus;

namespace bench {

namespace {

constexpr char kShortcuts[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char kAppId[] = "org.example.HotkeyBench";
// The reference's shortcut, which it is handed by name; the helper's is
// Ctrl+kHelperKey, which it binds by its preferred trigger.
constexpr char kPeerShortcut[] = "bench";
// The four signals of a slot: the helper's press, the reference's, the
// helper's release, the reference's, each held kHoldUs; the two swap
// places every other slot, so that neither always goes first.
constexpr double kSignalGapUs = 20000;

// The stand-in's time stamps are microseconds of the Unix epoch.
double EpochUs()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

// Our own connection to the bus, handed a copy of each of the stand-in's
// Activated and Deactivated whoever it is addressed to: the time stamp in
// it is the stand-in's clock as it began to send it. A copy is read only
// after the answer it is for, so that it never keeps us from the answer.
class Copies {
public:
    explicit Copies(const std::string &address)
    {
        // AddMatch by hand: sd-bus's own matches know no eavesdrop.
        sd_bus_error error = SD_BUS_ERROR_NULL;
        bool ok = sd_bus_new(&bus_) >= 0 && sd_bus_set_address(bus_, address.c_str()) >= 0 &&
                  sd_bus_set_bus_client(bus_, 1) >= 0 && sd_bus_start(bus_) >= 0 &&
                  sd_bus_add_filter(bus_, nullptr, OnMessage, this) >= 0 &&
                  sd_bus_call_method(
                      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch", &error,
                      nullptr, "s",
                      (std::string("eavesdrop='true',type='signal',interface='") + kShortcuts + "'").c_str()) >= 0;
        std::string why = error.message ? error.message : "";
        sd_bus_error_free(&error);
        if (!ok) {
            bus_ = sd_bus_flush_close_unref(bus_);
            Fail("could not listen to the portal's signals on the private bus: %s", why.c_str());
        }
    }
    ~Copies() { sd_bus_flush_close_unref(bus_); }
    Copies(const Copies &) = delete;
    Copies &operator=(const Copies &) = delete;

    // The time stamp of the next copy, which must be `member` for this session and shortcut.
    double Next(const char *member, const std::string &session, const std::string &id)
    {
        double deadline = NowUs() + caller::kDeadlineMs * 1000.0;
        for (;;) {
            int r;
            while ((r = sd_bus_process(bus_, nullptr)) > 0) {
            }
            if (r < 0)
                Fail("our connection to the private bus failed");
            if (!copies_.empty())
                break;
            double left = deadline - NowUs();
            if (left <= 0 || sd_bus_wait(bus_, (uint64_t)left) < 0)
                Fail("no copy of the stand-in's %s within %d s", member, caller::kDeadlineMs / 1000);
        }
        Copy copy = copies_.front();
        copies_.pop_front();
        if (copy.member != member || copy.session != session || copy.id != id)
            Fail("the stand-in sent %s of %s in %s where %s of %s in %s was asked for", copy.member.c_str(),
                 copy.id.c_str(), copy.session.c_str(), member, id.c_str(), session.c_str());
        return copy.stamp;
    }

private:
    struct Copy {
        std::string member, session, id;
        double stamp;
    };

    static int OnMessage(sd_bus_message *m, void *self, sd_bus_error *)
    {
        bool activated = sd_bus_message_is_signal(m, kShortcuts, "Activated") > 0;
        if (!activated && sd_bus_message_is_signal(m, kShortcuts, "Deactivated") <= 0)
            return 0;
        const char *session = nullptr, *id = nullptr;
        uint64_t stamp = 0;
        if (sd_bus_message_read(m, "ost", &session, &id, &stamp) >= 0)
            static_cast<Copies *>(self)->copies_.push_back(
                {activated ? "Activated" : "Deactivated", session, id, (double)stamp});
        return 0;
    }

    sd_bus *bus_ = nullptr;
    std::deque<Copy> copies_;
};

// A private bus with the stand-in on it, answering every bind at once.
struct Bus {
    PortalBus bus{PORTAL_STAND_IN_DIR, PortalBus::Start::Directly};
    Bus()
    {
        if (!bus.ok())
            Fail("no private bus with the portal's stand-in: %s", bus.error().c_str());
    }
    std::string Control(const std::string &line)
    {
        std::string reply = bus.control(line);
        if (!bus.ok())
            Fail("the stand-in: %s", bus.error().c_str());
        return reply;
    }
    void ControlOk(const std::string &line)
    {
        std::string reply = Control(line);
        if (reply != "ok")
            Fail("the stand-in answered \"%s\" to \"%s\"", reply.c_str(), line.c_str());
    }
    // The environment of a program of ours on this bus.
    caller::StartOptions Environment() const
    {
        caller::StartOptions options;
        options.environment = {"DBUS_SESSION_BUS_ADDRESS=" + bus.address(), BACKEND_VARIABLE "=" BACKEND_PORTAL};
        return options;
    }
};

// main2 --serve through the portal, as the package starts it with an app id.
void StartPortalOrFail(Helper &h, const Bus &bus)
{
    if (!h.StartHelper({SERVE_ARGUMENT, APP_ID_ARGUMENT, kAppId}, bus.Environment()))
        Fail("could not start %s", caller::HelperPath().c_str());
}

// The reference beside us on the bus, once it listens; its session's handle.
std::string StartPeerOrFail(Helper &peer, const Bus &bus)
{
    StartOrFail(peer, {caller::BesideUs("bench_linux_dbus_peer"), kPeerShortcut}, caller::kDeadlineMs,
                bus.Environment());
    std::string session;
    if (!NextLine(peer, caller::kDeadlineMs, session))
        Fail("bench_linux_dbus_peer wrote no session handle");
    return session;
}

// Closes its input, which must end it with status 0.
void EndPeerOrFail(Helper &peer)
{
    peer.CloseInput();
    int code;
    if (!peer.WaitExit(code) || code != 0)
        Fail("bench_linux_dbus_peer did not end with status 0 when its input closed");
}

// The handle of the open session the stand-in has `shortcut` bound in.
std::string SessionOf(Bus &bus, const std::string &shortcut)
{
    nlohmann::json sessions = nlohmann::json::parse(bus.Control("sessions"), nullptr, false);
    if (sessions.is_array())
        for (const nlohmann::json &s : sessions)
            if (s.value("closed", nlohmann::json()).is_null())
                for (const nlohmann::json &bound : s.value("shortcuts", nlohmann::json::array()))
                    if (bound.value("id", "") == shortcut)
                        return s.value("handle", "");
    Fail("the stand-in has no open session with %s bound", shortcut.c_str());
}

// One receiver of the stand-in's signals, a line for each.
struct Receiver {
    Helper &h;
    std::string session, shortcut;
    Signalled &timed;
};

// One signal asked of the stand-in for `to`, timed to its line: from the
// stand-in's own time stamp of it, and from our writing the control line.
// Its line must come by `untilUs`, else it is missed; one that comes later,
// or a second, is an extra.
void TimeSignal(Bus &bus, Copies &copies, Receiver &to, bool press, double untilUs)
{
    Latency &l = press ? to.timed.press : to.timed.release;
    std::vector<double> &asked = press ? to.timed.pressAskedUs : to.timed.releaseAskedUs;
    std::string line;
    while (NextLine(to.h, 0, line))
        ++l.extra;
    const char *member = press ? "Activated" : "Deactivated", *answer = press ? "press 1" : "release 1";
    double t0 = NowUs();
    bus.ControlOk(Fmt("%s %s %s", press ? "activate" : "deactivate", to.session.c_str(), to.shortcut.c_str()));
    bool got = false;
    for (;;) {
        double left = untilUs - NowUs();
        if (!NextLine(to.h, left > 0 ? (int)(left / 1000) : 0, line))
            break;
        got = line == answer;
        if (got)
            break;
        ++l.wrong;
    }
    double t = NowUs(), epoch = EpochUs();
    double stamp = copies.Next(member, to.session, to.shortcut);
    l.us.push_back(got ? epoch - stamp : NAN);
    asked.push_back(got ? t - t0 : NAN);
}

// One write of n adds, timed from the write to the last "registered"; then
// their removes, which close their session.
double HelperBind(Helper &h, int n)
{
    std::string adds, removes;
    std::vector<std::string> registered, removed;
    for (int i = 0; i < n; ++i) {
        adds += HotkeyAdd(i);
        removes += Fmt("remove %d\n", i + 1);
        registered.push_back(Fmt("registered %d", i + 1));
        removed.push_back(Fmt("removed %d", i + 1));
    }
    double t0 = NowUs();
    if (!h.Write(adds))
        Fail("could not write to main2 --serve");
    AwaitLines(h, registered, Fmt("for one of %d adds written at once", n).c_str());
    double ms = (NowUs() - t0) / 1000;
    if (!h.Write(removes))
        Fail("could not write to main2 --serve");
    AwaitLines(h, removed, "for its removes");
    return ms;
}

// The reference's bind of n, timed the same way; it closes the session itself.
double PeerBind(Helper &peer, int n)
{
    double t0 = NowUs();
    std::string line;
    if (!peer.Write(Fmt("bind %d\n", n)) || !NextLine(peer, caller::kDeadlineMs, line) || line != Fmt("bound %d", n))
        Fail("bench_linux_dbus_peer wrote \"%s\" for binding %d", caller::Escaped(line).c_str(), n);
    return (NowUs() - t0) / 1000;
}

}  // namespace

// The helper holding Ctrl+L and the reference with a session of its own,
// on one bus: each slot has a press and a release of each, the helper's
// first in even slots. Both are timed from the stand-in's time stamp, so
// the stand-in's reading of our control line is in neither.
void PortalPresses(Results &r)
{
    Bus bus;
    Helper h, peer;
    StartPortalOrFail(h, bus);
    if (!h.Write(Fmt("add 1 %u %u\n", kHelperKey, kCtrl)))
        Fail("could not write to main2 --serve");
    AwaitLines(h, {"registered 1"}, "for its add through the portal");
    std::string trigger = Fmt("CTRL+%c", kHelperKey - 'A' + 'a');
    Receiver helper{h, SessionOf(bus, trigger), trigger, r.portal};
    Receiver reference{peer, StartPeerOrFail(peer, bus), kPeerShortcut, r.dbus};
    Copies copies(bus.bus.address());

    int n = r.scale.presses;
    double start = NowUs() + 100000;
    for (int i = 0; i < n; ++i) {
        double slot = start + i * kPaceUs;
        Receiver &first = i % 2 ? reference : helper, &second = i % 2 ? helper : reference;
        SleepUntil(slot);
        TimeSignal(bus, copies, first, true, slot + kSignalGapUs - 1000);
        SleepUntil(slot + kSignalGapUs);
        TimeSignal(bus, copies, second, true, slot + kHoldUs - 1000);
        SleepUntil(slot + kHoldUs);
        TimeSignal(bus, copies, first, false, slot + kSignalGapUs + kHoldUs - 1000);
        SleepUntil(slot + kSignalGapUs + kHoldUs);
        TimeSignal(bus, copies, second, false, slot + kPaceUs - 1000);
        Progress(i + 1, n);
    }
    EndServeOrFail(h);
    EndPeerOrFail(peer);
}

// 1 and 32 hotkeys written at once, in one helper, and the same binds by
// the reference, in turns: each makes a session and binds it, one
// CreateSession and one BindShortcuts, as the first write of a helper
// does. After each, its session is closed, and the next waits until the
// stand-in has had that close. The first of each is a warm-up.
void PortalBinds(Results &r)
{
    Bus bus;
    Helper h, peer;
    StartPortalOrFail(h, bus);
    StartPeerOrFail(peer, bus);
    int closes = 0;
    std::vector<int> written;  // the shortcuts of each bind, in order
    for (int i = -1; i < r.scale.binds; ++i) {
        for (int k = 0; k < 4; ++k) {
            // In turns: the helper's 1 and kPortalBindN, then the reference's, each round starting one later.
            int turn = i < 0 ? k : (i + k) % 4, n = turn % 2 ? kPortalBindN : 1;
            bool helper = turn < 2;
            double ms = helper ? HelperBind(h, n) : PeerBind(peer, n);
            Binds &b = helper ? r.binds : r.dbusBinds;
            if (i >= 0)
                (n == 1 ? b.oneMs : b.allMs).push_back(ms);
            written.push_back(n);
            bus.ControlOk(Fmt("wait Close %d %d", ++closes, caller::kDeadlineMs / 2));
        }
        if (i >= 0)
            Progress(i + 1, r.scale.binds);
    }
    EndServeOrFail(h);
    EndPeerOrFail(peer);
    // Each was bound in one BindShortcuts of all its shortcuts.
    std::vector<int> bound;
    nlohmann::json calls = nlohmann::json::parse(bus.Control("calls"), nullptr, false);
    if (calls.is_array())
        for (const nlohmann::json &call : calls)
            if (call.value("method", "") == "BindShortcuts" && call["args"].is_array() && call["args"].size() > 1)
                bound.push_back((int)call["args"][1].size());
    if (bound != written)
        Fail("the stand-in had %d BindShortcuts for %d binds, or not of their shortcuts alone", (int)bound.size(),
             (int)written.size());
}

}  // namespace bench
