/*
 * Runs a child program over a pair of pipes and plays key strokes into the X server, so that a
 * caller can time one against the other on a single monotonic clock. Output read from the child
 * gathers in one buffer, from which lines are cut, so a read may bring in part of a line or
 * several. Closing the child's input and waiting for its exit is the orderly end; destroying the
 * object kills a child not yet reaped. Key strokes share one X connection, opened at first use
 * together with the keyboard mapping.
 */
#include "caller.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <math.h>

namespace caller {

std::string BesideUs(const std::string &name)
{
    char self[4096];
    // readlink writes no terminating null, so the path is built from the returned length. On
    // failure the bare name is returned, relative to the working directory, as execv searches no
    // PATH.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return name;
    std::string path(self, (size_t)n);
    return path.substr(0, path.rfind('/') + 1) + name;
}

std::string HelperPath() { return BesideUs("main2"); }

std::string Escaped(const std::string &bytes)
{
    std::string out;
    // Unsigned, so that a byte such as 0xe9 prints as \xe9 and not sign-extended. A backslash
    // passes through unchanged, so the result is for reading, not for decoding.
    for (unsigned char c : bytes) {
        char buf[8];
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 32 || c > 126) {
            snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else
            out += (char)c;
    }
    return out;
}

double NowUs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

Helper::~Helper()
{
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        int status;
        WaitExit(status);
    }
    if (input_ >= 0)
        close(input_);
    if (output_ >= 0)
        close(output_);
}

// True means that the fork succeeded, not that the program runs: a failed execv shows up later as
// exit status 127.
bool Helper::Start(const std::vector<std::string> &argv)
{
    int in[2], out[2];
    // Close-on-exec keeps these ends out of other children, where a stray copy of a write end
    // would hold back end of file. dup2 clears the flag on descriptors 0 and 1.
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0)
            _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (pid_ < 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    input_ = in[1];
    output_ = out[0];
    // Writing to a child that has gone then fails with EPIPE instead of ending this process.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

// True when bytes came or a signal interrupted the call; false on timeout, end of file or error.
// Only end of file sets eof_.
bool Helper::Fill(int timeoutMs)
{
    if (eof_ || output_ < 0)
        return false;
    pollfd p = {output_, POLLIN, 0};
    int ready = poll(&p, 1, timeoutMs);
    if (ready <= 0)
        return ready < 0 && errno == EINTR;
    char buf[4096];
    ssize_t n = read(output_, buf, sizeof buf);
    if (n < 0)
        return errno == EINTR;
    if (n == 0)
        eof_ = true;
    unread_.append(buf, (size_t)n);
    return n > 0;
}

// The line keeps its newline; text returned without one means that the time ran out or the output
// ended first.
std::string Helper::ReadLine(int timeoutMs)
{
    double deadline = NowUs() + timeoutMs * 1000.0;
    size_t lf;
    while ((lf = unread_.find('\n')) == std::string::npos) {
        double left = deadline - NowUs();
        // Rounded up, so that 0.4 ms left polls for 1 ms instead of spinning on a zero timeout.
        if (left <= 0 || !Fill((int)ceil(left / 1000)))
            if (eof_ || NowUs() >= deadline)
                break;
    }
    size_t n = lf == std::string::npos ? unread_.size() : lf + 1;
    std::string line = unread_.substr(0, n);
    unread_.erase(0, n);
    return line;
}

std::string Helper::ReadToEnd(int timeoutMs)
{
    double deadline = NowUs() + timeoutMs * 1000.0;
    while (!eof_ && NowUs() < deadline)
        Fill((int)ceil((deadline - NowUs()) / 1000));
    std::string all = unread_;
    unread_.clear();
    return all;
}

// A pipe may take only part of the bytes, hence the loop. After CloseInput only an empty write
// succeeds.
bool Helper::Write(const std::string &bytes)
{
    size_t done = 0;
    while (input_ >= 0 && done < bytes.size()) {
        ssize_t n = write(input_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return done == bytes.size();
}

void Helper::CloseInput()
{
    if (input_ >= 0)
        close(input_);
    input_ = -1;
}

bool Helper::WaitExit(int &status, int timeoutMs)
{
    double deadline = NowUs() + timeoutMs * 1000.0;
    while (!reaped_) {
        int s;
        pid_t r = waitpid(pid_, &s, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            // A death by signal is reported as a shell does: SIGKILL, 9, gives 137. The status is
            // kept, since a child can be reaped only once.
            status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        } else if ((r < 0 && errno != EINTR) || NowUs() >= deadline)
            return false;
        else
            usleep(1000);
    }
    status = status_;
    return true;
}

// Refused once reaped, as the system may have given the pid to another process.
bool Helper::Signal(int signal) { return pid_ > 0 && !reaped_ && kill(pid_, signal) == 0; }

namespace {

struct Keyboard {
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    xcb_keycode_t min = 0;
    int perCode = 0;
    std::vector<xcb_keysym_t> syms;
};

// Tried once per process: a failure is remembered too, and a later change of layout is not seen.
Keyboard *Open()
{
    static Keyboard k;
    static bool tried;
    if (tried)
        return k.c ? &k : nullptr;
    tried = true;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    const xcb_setup_t *setup = xcb_get_setup(c);
    int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, (uint8_t)count), nullptr);
    if (!map) {
        xcb_disconnect(c);
        return nullptr;
    }
    k.c = c;
    k.root = xcb_setup_roots_iterator(setup).data->root;
    k.min = setup->min_keycode;
    k.perCode = map->keysyms_per_keycode;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
    k.syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
    free(map);
    return &k;
}

bool Keys(const std::vector<uint8_t> &codes, uint8_t type)
{
    Keyboard *k = Open();
    if (!k)
        return false;
    for (uint8_t code : codes)
        xcb_test_fake_input(k->c, type, code, XCB_CURRENT_TIME, k->root, 0, 0, 0);
    // The server handles a connection's requests in order, so this reply shows that it has
    // processed the fake input before it.
    xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(k->c, xcb_get_input_focus(k->c), nullptr);
    free(r);
    return r != nullptr;
}

// Modifiers come first and the key last, so they are already held when it goes down. Bits of mods:
// 1 Alt, 2 Control, 4 Shift.
std::vector<uint8_t> Combination(unsigned mods, unsigned vk)
{
    std::vector<uint8_t> codes;
    if (mods & 2)
        codes.push_back(KeycodeOf(0xffe3));  // Control_L
    if (mods & 1)
        codes.push_back(KeycodeOf(0xffe9));  // Alt_L
    if (mods & 4)
        codes.push_back(KeycodeOf(0xffe1));  // Shift_L
    codes.push_back(KeycodeOf(vk >= 'A' && vk <= 'Z' ? vk - 'A' + 'a' : vk));
    return codes;
}

}  // namespace

uint8_t KeycodeOf(uint32_t keysym)
{
    // Only the first keysym of each key code is compared, hence the lower-case letters from
    // Combination. With min 8 and 7 keysyms per code, a match at index 210 is code 38. 0 means not
    // found.
    Keyboard *k = Open();
    for (size_t i = 0; k && k->perCode && i < k->syms.size(); i += k->perCode)
        if (k->syms[i] == keysym)
            return (uint8_t)(k->min + i / k->perCode);
    return 0;
}

bool KeycodesDown(const std::vector<uint8_t> &codes) { return Keys(codes, XCB_KEY_PRESS); }

bool KeycodesUp(const std::vector<uint8_t> &codes)
{
    // Reversed, so that the key goes up before its modifiers.
    return Keys(std::vector<uint8_t>(codes.rbegin(), codes.rend()), XCB_KEY_RELEASE);
}

bool KeysDown(unsigned mods, unsigned vk) { return KeycodesDown(Combination(mods, vk)); }
bool KeysUp(unsigned mods, unsigned vk) { return KeycodesUp(Combination(mods, vk)); }

bool Press(unsigned mods, unsigned vk, int times)
{
    for (int i = 0; i < times; ++i)
        if (!KeysDown(mods, vk) || !KeysUp(mods, vk))
            return false;
    return true;
}

}  // namespace caller
