// The designs and the references: how each is started, read, brought to a
// known point and ended.
#pragma once

#include "bench.h"

#include <memory>

namespace bench {

constexpr char kHelperExe[] = "main2.exe", kHookExe[] = "bench_hook_peer.exe", kPollExe[] = "bench_poll_peer.exe";
constexpr char kEmptyExe[] = "bench_empty.exe", kCountedExe[] = "bench_main2_counted.exe";

// An exe beside us, quoted for a command line; with a key code after it.
std::string Exe(const char *exe);
std::string Command(const char *exe, WORD vk);

// Starts a design and reads its "0" status line, or fails the phase naming
// it by `name`, or by its command.
void StartOrFail(caller::Helper &h, const std::string &command, DWORD statusMs = caller::kDeadlineMs,
                 const caller::StartOptions &options = {}, const char *name = nullptr);
void QuitOrFail(caller::Helper &h);

// main2.exe --serve (or `exe`, another build of it) holding Ctrl+vk as
// hotkey 1, once it has said so; it answers a press with "press 1". Ended by
// closing its input, as the package ends it, which must end it with status
// 0; what it wrote last is returned (the counted copy's counts).
void StartServeOrFail(caller::Helper &h, WORD vk, const char *exe = kHelperExe);
std::string EndServeOrFail(caller::Helper &h);

// node.exe quoted for a command line, told to run under Wine (see
// NodePresses), or the phase fails when it was not given or is not there.
std::string NodeOrFail(const Options &o);

// An answer to a press: "786" CR LF, from the serve form "press 1" CR LF,
// or from the Node.js peer "786 T" CR LF with T the time of its 'press'
// callback in microseconds of the same clock.
bool IsAnswer(const std::string &line, double *stamp = nullptr);
// "release T" CR LF from the Node.js peer's 'release' callback, T as above.
bool IsRelease(const std::string &line, double *stamp);

// The design's next line by the deadline, or empty, passing over the lines
// that say a key went up ("release ..."), which no timing here waits for.
std::string NextLine(caller::Helper &h, DWORD timeoutMs);
// Reads lines until one that begins with `line`, or fails the phase at the
// deadline: a key's release, before a span that its polling must not reach.
void AwaitLine(caller::Helper &h, const std::string &line, const char *when);

// A press the design must answer, held down until it does (see designs.cpp);
// `isAnswer` tells its answer from any other line, which fails the phase.
void SyncPress(caller::Helper &h, const Keys &keys, const char *when, Sync &s,
               const std::function<bool(const std::string &)> &isAnswer);
// Ctrl+vk, answered by "786".
void SyncPress(caller::Helper &h, WORD vk, const char *when, Sync &s);

// A child's standard input: a pipe we write to, and close to tell it to end.
// `overlappedReader` gives the child an end it can read overlapped, as libuv
// reads the pipes of the children it starts.
struct InputPipe {
    HANDLE rd = nullptr, wr = nullptr;
    explicit InputPipe(bool overlappedReader = false);
    ~InputPipe();
    InputPipe(const InputPipe &) = delete;
    InputPipe &operator=(const InputPipe &) = delete;
    caller::StartOptions Options() const;
    // Once the child has it: only the child may hold the read end.
    void CloseReader();
    void CloseWriter();
};

// Closes a Node.js app's input, which ends it, and fails the phase unless it
// then ends with status 0; `when` says after what.
void EndNodeOrFail(caller::Helper &node, InputPipe &in, const char *when);

// A reference that answers each message on its standard input with a line:
// what a round trip of the pipe costs, with no key and no hotkey in it.
class Echo {
public:
    // `status`: the child writes "0" once it listens, and gets statusMs for it.
    void Start(const std::string &command, bool overlappedReader, bool status, DWORD statusMs = caller::kDeadlineMs);
    // One round trip, timed into `us`: NaN if `expect` did not come back.
    void RoundTrip(const std::string &message, const std::string &expect, std::vector<double> &us);
    // Closes its input, which ends it.
    void End();

private:
    std::unique_ptr<InputPipe> in_;
    caller::Helper child_;
};

}  // namespace bench
