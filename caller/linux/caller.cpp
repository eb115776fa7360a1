/*
 * Starts a program on pipes, reads its output against deadlines and presses keys through XTest, as
 * a user of the helper would. Helper owns the child and our pipe ends: Fill moves bytes from the
 * pipe to unread_, and the reading methods serve from there. Key calls share one connection, whose
 * keyboard map is read again before use, and turn a combination into keysyms, then keycodes, then
 * events. That connection and map have no lock, so key calls must not overlap. OtherClient has a
 * connection of its own, so its grabs compete with the helper's.
 */
#include "caller.h"

#include "keyboard.h"
#include "keys.h"
#include "protocol.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#define XK_MISCELLANY
#include <X11/keysymdef.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace caller {

namespace {

double NowMs() { return NowUs() / 1000.0; }

// Whole milliseconds left, rounded up: 0.4 ms gives 1, so a poll near the deadline still sleeps
// instead of spinning on 0. Zero means the deadline has passed.
int Remaining(double deadline)
{
    double left = deadline - NowMs();
    return left > 0 ? (int)left + 1 : 0;
}

// The environment a child gets: ours, with `changes` applied.
std::vector<std::string> Environment(const std::vector<std::string> &changes)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.push_back(*e);
    for (const std::string &change : changes) {
        // The name keeps its "=", so that "PATH=" does not match "PATHEXT=...". Old entries go
        // first, so a variable is never there twice.
        std::string name = change.substr(0, change.find('=') + 1);
        for (auto it = env.begin(); it != env.end();)
            it = it->compare(0, name.size(), name) == 0 ? env.erase(it) : it + 1;
        // "DISPLAY=:1" is longer than its name part "DISPLAY=" and is added; "DISPLAY=" alone is
        // not, which leaves the variable removed.
        if (change.size() > name.size())
            env.push_back(change);
    }
    return env;
}

// The connection the keys go through, and the keyboard as it is when they go.
xcb_connection_t *keys;
Keyboard keyboard;

bool KeysConnection()
{
    if (keys == nullptr) {
        keys = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, and that object must be released too.
        // Resetting keys lets the next call try again.
        if (xcb_connection_has_error(keys)) {
            xcb_disconnect(keys);
            keys = nullptr;
            return false;
        }
    }
    // Read again each time: a test may have changed the layout.
    return ReadKeyboard(keys, &keyboard);
}

bool SendCodes(uint8_t type, const std::vector<uint8_t> &codes)
{
    if (!KeysConnection())
        return false;
    for (uint8_t code : codes)
        xcb_test_fake_input(keys, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip: the server has handled them before we say they went.
    xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(keys, xcb_get_input_focus(keys), nullptr);
    // The server takes one connection's requests in order, so an answer to this one means the key
    // events before it were processed. No answer means the connection broke.
    bool sent = focus != nullptr;
    free(focus);
    return sent;
}

bool Send(uint8_t type, const std::vector<uint32_t> &keysyms)
{
    // Every keysym is resolved before any event goes out: one that the map lacks fails the call
    // with no key left held down.
    std::vector<uint8_t> codes;
    for (uint32_t keysym : keysyms) {
        uint8_t code = KeycodeOf(keysym);
        if (code == 0)
            return false;
        codes.push_back(code);
    }
    return SendCodes(type, codes);
}

std::vector<uint32_t> KeysOf(unsigned mods, unsigned vk)
{
    std::vector<uint32_t> keysyms = ModifierKeysyms(mods);
    keysyms.push_back(KeysymOfVk(vk));
    return keysyms;
}

}  // namespace

std::string BesideUs(const std::string &name)
{
    char path[PATH_MAX];
    // readlink writes no terminator, so the length comes from its result. If it fails, the path is
    // empty and the bare name comes back, since npos + 1 is 0.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string s(path, n > 0 ? (size_t)n : 0);
    return s.substr(0, s.find_last_of('/') + 1) + name;
}

std::string HelperPath() { return BesideUs("main2"); }

double NowUs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

Helper::~Helper()
{
    // Running also collects a child that has already ended, so the kill cannot reach another
    // process that was given the same id. WaitExit then reaps the killed child, which would
    // otherwise stay a zombie.
    if (pid_ > 0 && Running()) {
        kill(pid_, SIGKILL);
        int status;
        WaitExit(status);
    }
    CloseInput();
    if (output_ >= 0)
        close(output_);
}

bool Helper::StartHelper(const std::vector<std::string> &args, const StartOptions &options)
{
    std::vector<std::string> argv = {HelperPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Start(argv, options);
}

bool Helper::Start(const std::vector<std::string> &argv, const StartOptions &options)
{
    // Every descriptor of ours is close-on-exec: the helper gets its two ends alone.
    int out[2], in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0)
        return false;
    if (options.inputPipe && options.stdInput < 0 && pipe2(in, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    // F_SETPIPE_SZ returns the size really set, which may be larger than asked. WaitOutputFull
    // needs it and gives up at once when it is 0, the value kept for a pipe of default size.
    outputSize_ = options.outputPipeSize > 0 ? fcntl(out[0], F_SETPIPE_SZ, options.outputPipeSize) : 0;
    // On its end alone: ours is another open file, and stays blocking.
    if (options.outputNonBlocking && fcntl(out[1], F_SETFL, O_NONBLOCK) != 0) {
        for (int fd : {out[0], out[1], in[0], in[1]})
            if (fd >= 0)
                close(fd);
        return false;
    }
    // A descriptor from the caller wins over the pipe, and stays the caller's to close. With
    // neither, this is -1 and the child opens /dev/null.
    int childInput = options.stdInput >= 0 ? options.stdInput : in[0];
    std::vector<std::string> env = Environment(options.environment);
    // These arrays point into argv and env, which outlive the fork. They are built before it so
    // that the child allocates nothing: in a program with threads, the heap's lock could be held
    // at that moment.
    std::vector<char *> args, envp;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        int input = childInput >= 0 ? childInput : open("/dev/null", O_RDONLY);
        // The copies dup2 makes are not close-on-exec, so they survive execve while the originals
        // close.
        if (dup2(input, STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 ||
            (options.stdError >= 0 && dup2(options.stdError, STDERR_FILENO) < 0))
            _exit(127);
        execve(args[0], args.data(), envp.data());
        // Reached only if execve failed. Start has then already returned true in the parent, and
        // the failure shows as exit status 127. _exit skips our exit handlers and the stdio
        // buffers copied by fork.
        _exit(127);
    }
    // Our copy of the write end must go, or the read end would never report the end of the stream.
    close(out[1]);
    if (in[0] >= 0)
        close(in[0]);
    output_ = out[0];
    input_ = in[1];
    if (pid_ < 0) {
        CloseInput();
        return false;
    }
    return true;
}

// One poll and at most one read. True means that bytes were added to unread_; false means a
// timeout, a failed poll or the end, and only the end sets eof_. A closed pipe also counts as
// ready, and read then returns 0.
bool Helper::Fill(int timeoutMs)
{
    if (eof_ || output_ < 0)
        return false;
    struct pollfd fd = {output_, POLLIN, 0};
    int ready = poll(&fd, 1, timeoutMs);
    if (ready <= 0)
        return false;
    char buf[4096];
    ssize_t n = read(output_, buf, sizeof buf);
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    unread_.append(buf, (size_t)n);
    return true;
}

std::string Helper::ReadLine(int timeoutMs)
{
    // One deadline covers all the Fills, so a writer that trickles bytes cannot stretch the wait.
    double deadline = NowMs() + timeoutMs;
    size_t nl;
    while ((nl = unread_.find('\n')) == std::string::npos && Fill(Remaining(deadline))) {
    }
    // With "0\n1\n" in unread_, nl is 1 and take is 2: "0\n" is returned and "1\n" stays for the
    // next call. Without a newline the partial line is taken out as well.
    size_t take = nl == std::string::npos ? unread_.size() : nl + 1;
    std::string line = unread_.substr(0, take);
    unread_.erase(0, take);
    return line;
}

std::string Helper::ReadToEnd(int timeoutMs)
{
    double deadline = NowMs() + timeoutMs;
    while (Fill(Remaining(deadline))) {
    }
    std::string all = unread_;
    unread_.clear();
    return all;
}

// This empties the pipe into unread_, which makes room in it: a writer blocked on a full pipe can
// go on after this call.
size_t Helper::BytesWaiting()
{
    while (Fill(0)) {
    }
    return unread_.size();
}

bool Helper::WaitOutputFull(int lineSize, int timeoutMs)
{
    double deadline = NowMs() + timeoutMs;
    for (;;) {
        int queued = 0;
        if (outputSize_ <= 0 || ioctl(output_, FIONREAD, &queued) != 0)
            return false;
        // With a size of 4096 and 4095 bytes queued, 1 byte of room is left, too little for a line
        // of 2. Nothing is read here, because reading would make room again.
        if (outputSize_ - queued < lineSize)
            return true;
        if (Remaining(deadline) == 0)
            return false;
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

bool Helper::Write(const std::string &bytes)
{
    // A pipe may take only part of the bytes, so the rest is offered again from done onwards; a
    // signal that interrupts the write is no failure.
    size_t done = 0;
    while (input_ >= 0 && done < bytes.size()) {
        ssize_t n = write(input_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return input_ >= 0;
}

void Helper::CloseInput()
{
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
}

bool Helper::WaitExit(int &status, int timeoutMs)
{
    double deadline = NowMs() + timeoutMs;
    while (!reaped_) {
        int raw;
        pid_t done = waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            // The status is kept because waitpid hands it out once; later calls answer from
            // status_. A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        // Nobody tells us when a child ends: look again shortly, until the deadline.
        if (done < 0 || Remaining(deadline) == 0)
            return false;
        struct timespec pause = {0, 2000000};
        nanosleep(&pause, nullptr);
    }
    status = status_;
    return true;
}

// A timeout of 0 makes a single check. If the child has ended, that check reaps it, and its status
// stays available from WaitExit.
bool Helper::Running()
{
    int status;
    return pid_ > 0 && !WaitExit(status, 0);
}

// Once the child is reaped its id may belong to another process, so nothing is sent any more.
bool Helper::Signal(int signal) { return pid_ > 0 && !reaped_ && kill(pid_, signal) == 0; }

// 0 is free to mean failure, since X keycodes start at 8. It covers a lost connection as well as a
// keysym that the map lacks.
uint8_t KeycodeOf(uint32_t keysym)
{
    xcb_keycode_t codes[KEYBOARD_MAX_CODES];
    return KeysConnection() && KeycodesOf(&keyboard, keysym, codes) > 0 ? codes[0] : 0;
}

bool KeycodesDown(const std::vector<uint8_t> &codes) { return SendCodes(XCB_KEY_PRESS, codes); }

bool KeycodesUp(const std::vector<uint8_t> &codes) { return SendCodes(XCB_KEY_RELEASE, codes); }

bool KeysymsDown(const std::vector<uint32_t> &keysyms) { return Send(XCB_KEY_PRESS, keysyms); }

bool KeysymsUp(const std::vector<uint32_t> &keysyms) { return Send(XCB_KEY_RELEASE, keysyms); }

std::vector<uint32_t> ModifierKeysyms(unsigned mods)
{
    std::vector<uint32_t> keysyms;
    if (mods & MODS_CONTROL)
        keysyms.push_back(XK_Control_L);
    if (mods & MODS_ALT)
        keysyms.push_back(XK_Alt_L);
    if (mods & MODS_SHIFT)
        keysyms.push_back(XK_Shift_L);
    if (mods & MODS_WIN)
        keysyms.push_back(XK_Super_L);
    return keysyms;
}

// Num Lock on, as a user has it to type the keypad's digits (Windows gives
// their VKs only so): pressed once if it is off.
bool NumLockOn()
{
    if (!KeysConnection())
        return false;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(keys)).data->root;
    xcb_query_pointer_reply_t *pointer = xcb_query_pointer_reply(keys, xcb_query_pointer(keys, root), nullptr);
    // A mask of 0 means that the map ties no modifier to Num Lock; there is then nothing to test,
    // and it counts as on. The key toggles, so pressing it while on would turn it off.
    bool on = pointer != nullptr && (keyboard.numLock == 0 || (pointer->mask & keyboard.numLock) != 0);
    bool answered = pointer != nullptr;
    free(pointer);
    return answered && (on || (KeysymsDown({XK_Num_Lock}) && KeysymsUp({XK_Num_Lock})));
}

bool KeysDown(unsigned mods, unsigned vk)
{
    return (!OnlyWithNumLock(vk) || NumLockOn()) && KeysymsDown(KeysOf(mods, vk));
}

bool KeysUp(unsigned mods, unsigned vk)
{
    std::vector<uint32_t> keysyms = KeysOf(mods, vk);
    // Reversed, so the key goes up before its modifiers: Ctrl, Shift, A down becomes A, Shift,
    // Ctrl up.
    return KeysymsUp(std::vector<uint32_t>(keysyms.rbegin(), keysyms.rend()));
}

bool Press(unsigned mods, unsigned vk, int times)
{
    for (int i = 0; i < times; ++i)
        if (!KeysDown(mods, vk) || !KeysUp(mods, vk))
            return false;
    return true;
}

OtherClient::OtherClient() : conn_(xcb_connect(nullptr, nullptr)) {}

OtherClient::~OtherClient()
{
    // A disconnect has no answer: the server may still hold this client's
    // grabs when the helper's grab of the same combination comes on its own
    // connection, and refuse it. Let go of them, and wait until the server has.
    if (!xcb_connection_has_error(conn_)) {
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        xcb_ungrab_key(conn_, XCB_GRAB_ANY, root, XCB_MOD_MASK_ANY);
        free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    }
    xcb_disconnect(conn_);
}

bool OtherClient::Grab(unsigned vk, unsigned mods)
{
    // Zeroed first, because the connection test can fail before ReadKeyboard runs, and
    // FreeKeyboard is called on that path too.
    Keyboard map = Keyboard();
    uint16_t mask = 0;
    xcb_keycode_t codes[KEYBOARD_MAX_CODES];
    if (xcb_connection_has_error(conn_) || !ReadKeyboard(conn_, &map) || !ModifierMask(&map, mods, &mask) ||
        KeycodesOf(&map, KeysymOfVk(vk), codes) == 0) {
        FreeKeyboard(&map);
        return false;
    }
    FreeKeyboard(&map);
    return GrabCode(codes[0], mask);
}

bool OtherClient::GrabCode(uint8_t code, uint16_t modifiers)
{
    if (xcb_connection_has_error(conn_))
        return false;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    // The checked form waits for the server's verdict; a combination that another client has
    // grabbed comes back as an error.
    xcb_generic_error_t *error = xcb_request_check(
        conn_, xcb_grab_key_checked(conn_, 0, root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    free(error);
    return error == nullptr;
}

// The result is fixed before `other` is destroyed, and its destructor waits for the ungrab, so the
// combination is free again on return. False can also mean no connection or no key for the VK.
bool CombinationFree(unsigned vk, unsigned mods)
{
    OtherClient other;
    return other.Grab(vk, mods);
}

bool CodeFree(uint8_t code, uint16_t modifiers)
{
    OtherClient other;
    return other.GrabCode(code, modifiers);
}

bool WaitCombinationFree(unsigned vk, unsigned mods, int timeoutMs)
{
    double deadline = NowMs() + timeoutMs;
    // At least one attempt is made, even with a timeout of 0, and each opens a new connection.
    while (!CombinationFree(vk, mods)) {
        if (Remaining(deadline) == 0)
            return false;
        struct timespec pause = {0, 5000000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

}  // namespace caller
