#include "portal_bus.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this.
extern char **environ;

namespace portal {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left for poll, never below 0, because poll takes a negative timeout as waiting for
// ever.
int ms_left(Clock::time_point end)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

void pause_ms(long ms)
{
    // tv_nsec must stay below one second, hence the split: 1500 ms becomes 1 s and 500000000 ns.
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// False when the file cannot be opened. An empty file counts as read, with empty text, since only
// the output stream is marked failed then.
bool read_file(const std::string &path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return static_cast<bool>(in);
}

bool write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Flushed before the state is tested, as a failed write may show only once the buffer goes
    // out.
    return static_cast<bool>(out.flush());
}

void replace_all(std::string &text, const std::string &from, const std::string &to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text does not loop. The searched text must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Starts argv[0] from PATH; fd_3, when given, becomes the child's descriptor 3.
pid_t spawn(const std::vector<std::string> &argv, char **envp, int fd_3)
{
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy at 3 is made without close-on-exec, so it survives into the new program while the
    // O_CLOEXEC original closes.
    if (fd_3 >= 0)
        posix_spawn_file_actions_adddup2(&actions, fd_3, 3);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Ends a child: SIGTERM, then SIGKILL if it has not gone within the deadline.
void end(pid_t pid, int deadline_ms)
{
    // Not started, or already reaped. Passed on to kill, 0 would signal our own process group and
    // -1 every process we may signal.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    auto until = Clock::now() + std::chrono::milliseconds(deadline_ms);
    // Returns 0 only while the child runs; the call that sees it gone also reaps it, so no zombie
    // stays.
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() >= until) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        pause_ms(5);
    }
}

}  // namespace

PortalBus::PortalBus(const std::string &dir, Start start, const std::vector<std::string> &args, int deadline_ms)
{
    launch(dir, start, args, deadline_ms);
}

void PortalBus::launch(const std::string &dir, Start start, const std::vector<std::string> &args, int deadline_ms)
{
    auto end_at = Clock::now() + std::chrono::milliseconds(deadline_ms);
    char folder[] = "/tmp/portal-bus-XXXXXX";
    if (!mkdtemp(folder))
        return fail(std::string("mkdtemp: ") + std::strerror(errno));
    // Set only once the folder exists, since the destructor removes whatever this names.
    dir_ = folder;
    control_path_ = dir_ + "/control.sock";
    std::string stand_in = dir + "/portal_stand_in.py";

    std::string conf;
    if (!read_file(dir + "/session.conf", conf) || !write_file(dir_ + "/session.conf", conf) ||
        mkdir((dir_ + "/services").c_str(), 0700) != 0)
        return fail("cannot lay out the bus's folder " + dir_ + " from " + dir);
    if (start == Start::ByActivation) {
        std::string service, extra;
        if (!read_file(dir + "/org.freedesktop.portal.Desktop.service.in", service))
            return fail("no service file template in " + dir);
        for (const auto &a : args) {
            // Each argument is put in single quotes, inside which a single quote cannot be
            // escaped. {"--run", "answer always 1"} becomes '--run' 'answer always 1'.
            if (a.find('\'') != std::string::npos)
                return fail("a stand-in argument with a single quote: " + a);
            extra += (extra.empty() ? "'" : " '") + a + "'";
        }
        replace_all(service, "@PYTHON@", "/usr/bin/python3");
        replace_all(service, "@STAND_IN@", stand_in);
        replace_all(service, "@CONTROL@", control_path_);
        replace_all(service, "@ARGS@", extra);
        if (!write_file(dir_ + "/services/org.freedesktop.portal.Desktop.service", service))
            return fail("cannot write the service file");
    }

    // The daemon prints its address once it listens, on a pipe of its own:
    // its standard output stays the test's, and so do its services'.
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return fail(std::string("pipe: ") + std::strerror(errno));
    // --nofork keeps the daemon in the process spawned here, so the pid is the one to signal
    // later. Descriptor 3 is the write end that spawn puts there.
    daemon_ = spawn({"dbus-daemon", "--config-file=" + dir_ + "/session.conf", "--nofork", "--print-address=3"},
                    environ, out[1]);
    // With our copy closed, a daemon that dies early shows as end of file at once instead of using
    // up the deadline.
    close(out[1]);
    if (daemon_ < 0) {
        close(out[0]);
        return fail("cannot start dbus-daemon");
    }
    std::string printed;
    while (printed.find('\n') == std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        char buf[512];
        // Timeout, error and end of file all become n <= 0 and leave the loop; the test for a line
        // end after it tells success from failure. The address may arrive in pieces.
        ssize_t n = poll(&p, 1, ms_left(end_at)) == 1 ? read(out[0], buf, sizeof buf) : 0;
        if (n <= 0)
            break;
        printed.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (printed.find('\n') == std::string::npos)
        return fail("dbus-daemon printed no address within the deadline");
    address_ = printed.substr(0, printed.find('\n'));

    if (start == Start::Directly) {
        std::vector<std::string> env_strings;
        // The inherited address is dropped, 25 being the length of the name with its '=', because
        // with two entries of one name a lookup may find the old one.
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0)
                env_strings.push_back(*e);
        env_strings.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
        // Pointers are taken only when the list is complete: another push_back could move the
        // strings and leave them dangling.
        std::vector<char *> envp;
        for (auto &s : env_strings)
            envp.push_back(&s[0]);
        envp.push_back(nullptr);
        std::vector<std::string> argv{"/usr/bin/python3", stand_in, "--control", control_path_};
        argv.insert(argv.end(), args.begin(), args.end());
        stand_in_ = spawn(argv, envp.data(), -1);
        if (stand_in_ < 0)
            return fail("cannot start the stand-in");
        if (!connect_control(ms_left(end_at)))
            return;
    }
}

PortalBus::~PortalBus()
{
    if (control_ >= 0) {
        // A quit, and its end of the socket closing as it goes.
        const char quit[] = "quit\n";
        if (send(control_, quit, sizeof quit - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof quit - 1)) {
            auto until = Clock::now() + std::chrono::seconds(5);
            char buf[256];
            pollfd p{control_, POLLIN, 0};
            while (poll(&p, 1, ms_left(until)) == 1 && read(control_, buf, sizeof buf) > 0) {
            }
        }
        close(control_);
    }
    end(stand_in_, 5000);
    end(daemon_, 5000);  // a stand-in the bus started goes with its bus
    if (!dir_.empty()) {
        // rmdir takes only empty folders, so files go before their folder and services before its
        // parent. Removing a file that was never made fails harmlessly.
        unlink(control_path_.c_str());
        unlink((dir_ + "/services/org.freedesktop.portal.Desktop.service").c_str());
        rmdir((dir_ + "/services").c_str());
        unlink((dir_ + "/session.conf").c_str());
        rmdir(dir_.c_str());
    }
}

void PortalBus::fail(const std::string &what)
{
    // The first failure is kept, as later ones often follow from it. Nothing clears it, so ok()
    // stays false even if a later call succeeds.
    if (error_.empty())
        error_ = what;
}

bool PortalBus::connect_control(int timeout_ms)
{
    auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its NUL: Linux has 108 bytes here, so 107 characters fit and 108 do
    // not.
    if (control_path_.size() >= sizeof addr.sun_path) {
        fail("the control socket's path is too long: " + control_path_);
        return false;
    }
    std::memcpy(addr.sun_path, control_path_.c_str(), control_path_.size() + 1);
    // The path appears only once the stand-in listens there (it renames the
    // socket into place), and that is after it owns the name.
    for (;;) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            fail(std::string("socket: ") + std::strerror(errno));
            return false;
        }
        if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
            control_ = fd;
            return true;
        }
        // Saved before close, which may change errno.
        int why = errno;
        close(fd);
        // These two mean that nobody listens yet and are tried again with a new socket; waiting
        // would not cure any other error.
        if (why != ENOENT && why != ECONNREFUSED) {
            fail("cannot connect to " + control_path_ + ": " + std::strerror(why));
            return false;
        }
        if (stand_in_ > 0 && waitpid(stand_in_, nullptr, WNOHANG) == stand_in_) {
            stand_in_ = -1;
            fail("the stand-in ended before it listened on " + control_path_);
            return false;
        }
        // Tested after an attempt, so even a timeout of 0 tries once.
        if (Clock::now() >= until) {
            fail("no stand-in listened on " + control_path_ + " within the deadline");
            return false;
        }
        pause_ms(5);
    }
}

std::string PortalBus::control(const std::string &line, int timeout_ms)
{
    // Taken before connecting, so the connection and the reply share one timeout.
    auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    if (control_ < 0 && !connect_control(timeout_ms))
        return "";
    std::string out = line + "\n";
    if (send(control_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) {
        fail("cannot send to the stand-in: " + line);
        return "";
    }
    while (pending_.find('\n') == std::string::npos) {
        pollfd p{control_, POLLIN, 0};
        char buf[4096];
        ssize_t n = poll(&p, 1, ms_left(until)) == 1 ? read(control_, buf, sizeof buf) : 0;
        if (n <= 0) {
            fail("no reply from the stand-in to: " + line);
            return "";
        }
        pending_.append(buf, static_cast<size_t>(n));
    }
    std::string reply = pending_.substr(0, pending_.find('\n'));
    // The line end goes too: "ok\nrest" returns "ok", erases 3 characters and leaves "rest" for
    // the next call.
    pending_.erase(0, reply.size() + 1);
    return reply;
}

}  // namespace portal
