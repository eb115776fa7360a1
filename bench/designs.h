// The designs and the references: how each is started, read, brought to a
// known point and ended.
#pragma once

#include "bench.h"

namespace bench {

// An exe beside us, quoted for a command line; with a key code after it.
std::string Exe(const char *exe);
std::string Command(const char *exe, WORD vk);

// Starts a design and reads its "0" status line, or fails the phase.
void StartOrFail(caller::Helper &h, const std::string &command, DWORD statusMs = caller::kDeadlineMs,
                 const caller::StartOptions &options = {});
void QuitOrFail(caller::Helper &h);

// An answer to a press: "786" CR LF, or from the Node.js peer "786 T" CR LF
// with T the time of its 'press' callback in microseconds of the same clock.
bool IsAnswer(const std::string &line, double *stamp = nullptr);

// A press the design must answer, held down until it does (see designs.cpp).
void SyncPress(caller::Helper &h, WORD vk, const char *when, Sync &s);

// A child's standard input: a pipe we write to, and close to tell it to end.
struct InputPipe {
    HANDLE rd = nullptr, wr = nullptr;
    InputPipe();
    ~InputPipe();
    InputPipe(const InputPipe &) = delete;
    InputPipe &operator=(const InputPipe &) = delete;
    caller::StartOptions Options() const;
    // Once the child has it: only the child may hold the read end.
    void CloseReader();
    void CloseWriter();
};

}  // namespace bench
