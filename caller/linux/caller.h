// The caller's side of the Linux helper, shared by the platform tests, the
// package's presser and the benchmarks: start it on pipes, press keys
// through XTest on the display in DISPLAY, and read what it writes, always
// with a deadline.
#pragma once

#include <stdint.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <string>
#include <vector>

namespace caller {

// How long any single wait may take before a caller gives up.
constexpr int kDeadlineMs = 10000;

// A file in the running program's own directory.
std::string BesideUs(const std::string &name);
// main2, taken from beside the running program.
std::string HelperPath();

// "0\n" shown as 0\n, for messages that must show every byte.
std::string Escaped(const std::string &bytes);

// Microseconds of CLOCK_MONOTONIC, the clock behind Node's process.hrtime.
double NowUs();

struct StartOptions {
    bool inputPipe = true;                 // false: its standard input is /dev/null, closed at once
    int stdInput = -1;                     // a descriptor to give it as its standard input instead
    std::vector<std::string> environment;  // NAME=VALUE added to ours; NAME= alone takes NAME away
    int outputPipeSize = 0;                // the size of its output pipe, where not the system's
    bool outputNonBlocking = false;        // its output pipe non-blocking, as some callers hand it over
    int stdError = -1;                     // a descriptor for its standard error, else ours
};

class Helper {
public:
    Helper() = default;
    Helper(const Helper &) = delete;
    Helper &operator=(const Helper &) = delete;
    // Kills the helper if it still runs, so a failed test leaves nothing behind.
    ~Helper();

    // Starts `argv` (argv[0] the program); its standard output is a pipe only we read.
    bool Start(const std::vector<std::string> &argv, const StartOptions &options = {});
    // The helper beside us with these arguments.
    bool StartHelper(const std::vector<std::string> &args, const StartOptions &options = {});

    // Bytes up to and including the next "\n", or whatever came by the deadline or the end.
    std::string ReadLine(int timeoutMs = kDeadlineMs);
    // Everything until the helper closes its end, or until the deadline.
    std::string ReadToEnd(int timeoutMs = kDeadlineMs);
    // True once the writer has closed the pipe and every byte has been read.
    bool AtEnd() const { return eof_ && unread_.empty(); }
    // Bytes that have come and not been read yet, without waiting.
    size_t BytesWaiting();
    // Waits, without reading, until its output pipe has less room than a
    // line of `lineSize` bytes, so that a write of one blocks.
    bool WaitOutputFull(int lineSize, int timeoutMs = kDeadlineMs);

    // Writes to its standard input; false once it has gone.
    bool Write(const std::string &bytes);
    void CloseInput();

    // Its exit status (128 + the signal when one ended it) once it has
    // ended, or false if it still runs at the deadline.
    bool WaitExit(int &status, int timeoutMs = kDeadlineMs);
    bool Running();
    bool Signal(int signal);
    pid_t pid() const { return pid_; }

private:
    bool Fill(int timeoutMs);

    pid_t pid_ = -1;
    int output_ = -1, input_ = -1, outputSize_ = 0;
    bool eof_ = false, reaped_ = false;
    int status_ = 0;
    std::string unread_;
};

// Keys through XTest, by keysym on the keyboard map in force: each goes down
// in order, and the call returns once the server has handled them.
bool KeysymsDown(const std::vector<uint32_t> &keysyms);
bool KeysymsUp(const std::vector<uint32_t> &keysyms);
// The same by keycode, whatever the map says they type.
bool KeycodesDown(const std::vector<uint8_t> &codes);
bool KeycodesUp(const std::vector<uint8_t> &codes);
// The first keycode that types `keysym` on the map in force, or 0.
uint8_t KeycodeOf(uint32_t keysym);

// The keysyms a user holds for the MOD_ bits of a combination: Ctrl, Alt,
// Shift and the left Super key, in that order.
std::vector<uint32_t> ModifierKeysyms(unsigned mods);
// The modifiers of `mods`, then the key VK names, down; KeysUp lets them go,
// the key first. A keypad digit's VK turns Num Lock on first, if it is off.
bool KeysDown(unsigned mods, unsigned vk);
bool KeysUp(unsigned mods, unsigned vk);
// One press of the combination: down and up, `times` times.
bool Press(unsigned mods, unsigned vk, int times = 1);

// Another X client: it holds a grab of the combination for as long as it
// lives, so that the helper's grab is refused; once it is destroyed the
// server has let go of the grab.
class OtherClient {
public:
    OtherClient();
    ~OtherClient();
    OtherClient(const OtherClient &) = delete;
    OtherClient &operator=(const OtherClient &) = delete;
    // Grabs VK with exactly the modifiers of `mods`; false if refused.
    bool Grab(unsigned vk, unsigned mods);
    // Grabs a keycode with exactly these modifier bits, whatever the map says it types.
    bool GrabCode(uint8_t code, uint16_t modifiers);

private:
    xcb_connection_t *conn_;
};

// Whether another client could grab the combination right now (tried, and let go at once).
bool CombinationFree(unsigned vk, unsigned mods);
// The same for a keycode with exactly these modifier bits.
bool CodeFree(uint8_t code, uint16_t modifiers);
// Polls until it is free, or the deadline: a helper that ended may take a moment to leave the server.
bool WaitCombinationFree(unsigned vk, unsigned mods, int timeoutMs = kDeadlineMs);

}  // namespace caller
