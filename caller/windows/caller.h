// The caller's side of the helper, shared by the platform tests, the client
// tests, the demo and the benchmarks: start it on a pipe, press keys, post
// messages, and read what it writes, always with a deadline.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace caller {

// How long any single wait may take before a test gives up.
constexpr DWORD kDeadlineMs = 10000;

// A file in the running program's own directory.
std::string BesideUs(const std::string &name);
// main2.exe, taken from beside the running program.
std::string HelperPath();

// "path" quoted, the way a caller puts a program on a command line.
std::string Quoted(const std::string &path);

struct StartOptions {
    WORD showWindow = SW_SHOWNORMAL;
    bool useShowWindow = false;
    bool redirectStdout = true;  // false: no pipe at all, the helper's output goes nowhere
    DWORD creationFlags = 0;
    bool invalidStdHandles = false;  // all three standard handles INVALID_HANDLE_VALUE, no pipe
    DWORD pipeBuffer = 4096;         // the pipe's buffer, each way: small makes a slow reader felt sooner
    HANDLE stdInput = nullptr;       // given to the child as its standard input (must be inheritable)
    bool inputPipe = false;          // its standard input a pipe that Write() feeds, instead of stdInput
    bool outputNoWait = false;       // the helper's end of its output pipe in PIPE_NOWAIT mode, as a caller may set it
};

class Helper {
public:
    Helper() = default;
    Helper(const Helper &) = delete;
    Helper &operator=(const Helper &) = delete;
    // Terminates the helper if it is still running, so a failed test leaves nothing behind.
    ~Helper();

    // Starts `commandLine` (the program's path and its arguments as a caller
    // writes them); its standard output is a pipe that only this side reads.
    bool Start(const std::string &commandLine, const StartOptions &options = {});
    // Shorthand: the helper beside us with the key code tail.
    bool StartKey(const std::string &tail, const StartOptions &options = {});

    // Bytes up to and including the next "\n", or whatever came by the
    // deadline or the end of the stream.
    std::string ReadLine(DWORD timeoutMs = kDeadlineMs);
    // Everything until the helper closes its end, or until the deadline.
    std::string ReadToEnd(DWORD timeoutMs = kDeadlineMs);
    // True once the writer has closed the pipe and every byte has been read.
    bool AtEnd() const { return eof_ && unread_.empty(); }

    // The helper's top-level window of class MAIN2_CLASS on its main thread.
    HWND Window(DWORD timeoutMs = kDeadlineMs) const;
    bool PostQuit(WPARAM code) const;

    // Exit status once it has ended, or false if it is still running at the deadline.
    bool WaitExit(DWORD &exitCode, DWORD timeoutMs = kDeadlineMs) const;
    bool Running() const;

    // Returns once the helper has handled a message sent to its window: it is
    // then in its message loop, with the combination registered or refused.
    bool WaitIdle(DWORD timeoutMs = kDeadlineMs) const;

    HANDLE process() const { return pi_.hProcess; }
    DWORD processId() const { return pi_.dwProcessId; }
    DWORD threadId() const { return pi_.dwThreadId; }

    // Bytes the helper has written that this side has not taken yet.
    DWORD BytesWaiting() const;

    // Stops reading: the pipe's far end then fills and the helper's writes block.
    void CloseReader();

    // Writes to the helper's standard input (started with inputPipe); false once it has gone.
    bool Write(const std::string &bytes);
    // Closes our end of its standard input: the helper reads its end.
    void CloseInput();

private:
    // Waits for more bytes; false at the deadline or the end of the stream.
    bool Fill(DWORD deadline);

    PROCESS_INFORMATION pi_{};
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    HANDLE input_ = INVALID_HANDLE_VALUE;
    HANDLE event_ = nullptr;
    OVERLAPPED ov_{};
    bool pending_ = false;
    bool eof_ = false;
    char buf_[4096];
    std::string unread_;
};

// Keys pressed and released in order through SendInput, modifiers first:
// Press({VK_CONTROL}, 'A') is one press of Ctrl+A.
bool Press(const std::vector<WORD> &modifiers, WORD vk, int times = 1);
inline bool PressCtrl(WORD vk, int times = 1) { return Press({VK_CONTROL}, vk, times); }
// The keys a user holds for the MOD_ bits of a combination: Ctrl, Alt, Shift
// and the left Windows key, in that order.
std::vector<WORD> ModifierKeys(UINT modifiers);

// Holds Ctrl+vk on this thread for as long as it lives (when `take`), so that
// a helper started meanwhile is refused, and the presses come to this thread.
class HeldHotkey {
public:
    explicit HeldHotkey(UINT vk, int id = 1, bool take = true)
        : id_(id), held_(take && RegisterHotKey(nullptr, id, MOD_CONTROL, vk))
    {
    }
    ~HeldHotkey()
    {
        if (held_)
            UnregisterHotKey(nullptr, id_);
    }
    HeldHotkey(const HeldHotkey &) = delete;
    HeldHotkey &operator=(const HeldHotkey &) = delete;
    bool held() const { return held_; }

private:
    int id_;
    bool held_;
};

// Whether the combination can be registered right now (tried, and let go at once).
bool CombinationFree(UINT vk, UINT modifiers = MOD_CONTROL);
// Polls until Ctrl+vk can be registered, or the deadline.
bool WaitCombinationFree(UINT vk, DWORD timeoutMs = kDeadlineMs);

// Waits for a message on this thread's queue that matches `message`.
bool WaitThreadMessage(UINT message, MSG &msg, DWORD timeoutMs = kDeadlineMs);

// "0\r\n" shown as 0\r\n, for messages that must show every byte.
std::string Escaped(const std::string &bytes);

// Microseconds from QueryPerformanceCounter: a steady clock for timings.
double NowUs();
// For the benchmarks: presses held down as long as a user's.
// The modifiers, then the key, go down in one SendInput; KeysUp lets them go in reverse.
bool KeysDown(const std::vector<WORD> &modifiers, WORD vk);
bool KeysUp(const std::vector<WORD> &modifiers, WORD vk);

}  // namespace caller
