// D-Bus alone, the reference for the portal's phases: a program on the bus
// in DBUS_SESSION_BUS_ADDRESS that does with the portal what the helper does
// and nothing more, on the same sd-bus. It asks for a session of its own, so
// that the portal's Activated and Deactivated of it come to it alone,
// addressed as they come to the helper, and writes "press 1" or "release 1"
// for each, as the helper writes its lines. For "bind N" on its input it
// makes a session and binds N shortcuts in it with one BindShortcuts, as the
// helper does for a write of N adds, writes "bound N" once the portal has
// answered, and closes that session.
//   bench_linux_dbus_peer SHORTCUT_ID
// Writes "0" and then its session's handle once it listens; ends when its
// input does.
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include <systemd/sd-bus.h>

namespace {

const char kPortal[] = "org.freedesktop.portal.Desktop", kDesktop[] = "/org/freedesktop/portal/desktop";
const char kShortcuts[] = "org.freedesktop.portal.GlobalShortcuts";

sd_bus *bus;
std::string sender;  // our unique name as a request path has it: ":1.42" is "1_42"
std::string session, shortcut;
int tokens;

// The portal's Response to one request.
struct Answer {
    bool came = false;
    uint32_t code = 2;
    std::string session;  // CreateSession's
    int bound = 0;        // BindShortcuts': the shortcuts it lists
};

// Activated or Deactivated: read as the helper reads them, a line for ours.
int OnSignal(sd_bus_message *m, void *press, sd_bus_error *)
{
    const char *handle = nullptr, *id = nullptr;
    uint64_t stamp = 0;
    if (sd_bus_message_read(m, "ost", &handle, &id, &stamp) < 0 || sd_bus_message_skip(m, "a{sv}") < 0)
        return 0;
    if (session == handle && shortcut == id) {
        fputs(press ? "press 1\n" : "release 1\n", stdout);
        fflush(stdout);
    }
    return 0;
}

// The session's handle, which comes as a string, or the shortcuts bound.
int OnResponse(sd_bus_message *m, void *answer, sd_bus_error *)
{
    Answer &a = *static_cast<Answer *>(answer);
    a.came = true;
    if (sd_bus_message_read(m, "u", &a.code) < 0 || sd_bus_message_enter_container(m, 'a', "{sv}") <= 0)
        return 0;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char *key = nullptr, *handle = nullptr;
        if (sd_bus_message_read(m, "s", &key) < 0)
            return 0;
        if (strcmp(key, "session_handle") == 0) {
            if (sd_bus_message_read(m, "v", "s", &handle) < 0)
                return 0;
            a.session = handle;
        } else if (strcmp(key, "shortcuts") == 0) {
            if (sd_bus_message_enter_container(m, 'v', "a(sa{sv})") <= 0 ||
                sd_bus_message_enter_container(m, 'a', "(sa{sv})") <= 0)
                return 0;
            while (sd_bus_message_enter_container(m, 'r', "sa{sv}") > 0) {
                if (sd_bus_message_skip(m, "sa{sv}") < 0 || sd_bus_message_exit_container(m) < 0)
                    return 0;
                ++a.bound;
            }
            if (sd_bus_message_exit_container(m) < 0 || sd_bus_message_exit_container(m) < 0)
                return 0;
        } else if (sd_bus_message_skip(m, "v") < 0) {
            return 0;
        }
        if (sd_bus_message_exit_container(m) < 0)
            return 0;
    }
    return 0;
}

// The portal's signal `member` of `interface` on `path`, matched as the helper matches them.
std::string Rule(const char *interface, const char *member, const std::string &path)
{
    return std::string("type='signal',sender='") + kPortal + "',interface='" + interface + "',member='" + member +
           "',path='" + path + "'";
}

bool Process()
{
    int r;
    while ((r = sd_bus_process(bus, nullptr)) > 0) {
    }
    return r >= 0;
}

double NowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A call of the portal's that answers with a Response: its request
// subscribed to before the call, as the Request document says, the call
// made, and its Response awaited for up to 10 s.
bool Request(sd_bus_message *call, const std::string &token, Answer &answer)
{
    std::string path = std::string(kDesktop) + "/request/" + sender + "/" + token;
    sd_bus_slot *slot = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    bool ok = sd_bus_add_match(bus, &slot, Rule("org.freedesktop.portal.Request", "Response", path).c_str(), OnResponse,
                               &answer) >= 0 &&
              sd_bus_call(bus, call, 0, &error, nullptr) >= 0;
    sd_bus_error_free(&error);
    double deadline = NowMs() + 10000;
    while (ok && !answer.came) {
        ok = Process() && NowMs() < deadline;
        if (ok && !answer.came)
            ok = sd_bus_wait(bus, 100000) >= 0;
    }
    sd_bus_slot_unref(slot);
    return ok && answer.code == 0;
}

// A new session, its handle in `handle`.
bool CreateSession(std::string &handle)
{
    std::string token = "bench_peer_" + std::to_string(++tokens);
    sd_bus_message *m = nullptr;
    Answer answer;
    bool ok = sd_bus_message_new_method_call(bus, &m, kPortal, kDesktop, kShortcuts, "CreateSession") >= 0 &&
              sd_bus_message_append(m, "a{sv}", 2, "handle_token", "s", token.c_str(), "session_handle_token", "s",
                                    token.c_str()) >= 0 &&
              Request(m, token, answer);
    sd_bus_message_unref(m);
    handle = answer.session;
    return ok && !handle.empty();
}

// n shortcuts bound in `in` with one BindShortcuts, each with a description
// and a preferred trigger, as the helper sends its own; how many the
// answer lists in `bound`.
bool Bind(const std::string &in, int n, int &bound)
{
    std::string token = "bench_peer_" + std::to_string(++tokens);
    sd_bus_message *m = nullptr;
    bool ok = sd_bus_message_new_method_call(bus, &m, kPortal, kDesktop, kShortcuts, "BindShortcuts") >= 0 &&
              sd_bus_message_append(m, "o", in.c_str()) >= 0 && sd_bus_message_open_container(m, 'a', "(sa{sv})") >= 0;
    for (int i = 1; i <= n && ok; ++i) {
        std::string id = "BENCH+" + std::to_string(i);
        ok = sd_bus_message_open_container(m, 'r', "sa{sv}") >= 0 && sd_bus_message_append(m, "s", id.c_str()) >= 0 &&
             sd_bus_message_append(m, "a{sv}", 2, "description", "s", id.c_str(), "preferred_trigger", "s",
                                   id.c_str()) >= 0 &&
             sd_bus_message_close_container(m) >= 0;
    }
    Answer answer;
    ok = ok && sd_bus_message_close_container(m) >= 0 && sd_bus_message_append(m, "s", "") >= 0 &&
         sd_bus_message_append(m, "a{sv}", 1, "handle_token", "s", token.c_str()) >= 0 && Request(m, token, answer);
    sd_bus_message_unref(m);
    bound = answer.bound;
    return ok;
}

// "bind N": a session, N shortcuts bound in it, "bound N", and the session closed.
bool BindCommand(const char *line)
{
    int n = atoi(line + 5), bound = 0;
    std::string in;
    bool ok = n > 0 && CreateSession(in) && Bind(in, n, bound) && bound == n;
    printf(ok ? "bound %d\n" : "failed %d\n", n);
    fflush(stdout);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (!in.empty() && sd_bus_call_method(bus, kPortal, in.c_str(), "org.freedesktop.portal.Session", "Close", &error,
                                          nullptr, "") < 0)
        ok = false;
    sd_bus_error_free(&error);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    shortcut = argv[1];
    const char *unique = nullptr;
    if (sd_bus_open_user(&bus) < 0 || sd_bus_get_unique_name(bus, &unique) < 0)
        return 1;
    // The request paths' element for us, as the portal's Request document spells it.
    sender = unique + 1;
    for (char &c : sender)
        c = c == '.' ? '_' : c;
    if (sd_bus_add_match(bus, nullptr, Rule(kShortcuts, "Activated", kDesktop).c_str(), OnSignal, (void *)1) < 0 ||
        sd_bus_add_match(bus, nullptr, Rule(kShortcuts, "Deactivated", kDesktop).c_str(), OnSignal, nullptr) < 0 ||
        !CreateSession(session))
        return 1;
    printf("0\n%s\n", session.c_str());
    fflush(stdout);

    std::string input;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sd_bus_get_fd(bus), POLLIN, 0}};
    for (;;) {
        if (!Process())
            return 1;
        fds[1].events = (short)sd_bus_get_events(bus);
        if (poll(fds, 2, -1) < 0)
            return 1;
        if (fds[0].revents == 0)
            continue;
        char buf[256];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0)
            break;
        input.append(buf, (size_t)n);
        for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
            std::string line = input.substr(0, end);
            if (line.compare(0, 5, "bind ") != 0 || !BindCommand(line.c_str()))
                return 1;
        }
    }
    sd_bus_flush_close_unref(bus);
    return 0;
}
