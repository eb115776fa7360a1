/*
 * Starts the processes under measurement, brings them to a known state and ends them again. A
 * child counts as started once its first line says so, SyncPress then proves that it answers its
 * key, and it is ended by a quit message or by closing its input, after which its output is
 * drained and its exit awaited. What goes wrong on the way mostly ends in Fail, and the code after
 * such a call relies on Fail not returning. InputPipe owns the two ends of a child's standard
 * input, and Echo uses one to time round trips.
 */
#include "designs.h"

#include "protocol.h"

#include <stdlib.h>

#include <algorithm>

using caller::Helper;
using caller::NowUs;

namespace bench {

std::string Exe(const char *exe) { return caller::Quoted(caller::BesideUs(exe)); }
std::string Command(const char *exe, WORD vk) { return Exe(exe) + " " + std::to_string(vk); }

void StartOrFail(Helper &h, const std::string &command, DWORD statusMs, const caller::StartOptions &options,
                 const char *name)
{
    // The name only serves the messages, for commands too long to be read in one.
    if (!name)
        name = command.c_str();
    if (!h.Start(command, options))
        Fail("could not start %s (error %lu)", name, GetLastError());
    std::string status = h.ReadLine(statusMs);
    // An empty status can mean a slow child or one that has ended. The extra second tells them
    // apart, so that the exit status is reported where there is one.
    DWORD code;
    if (status.empty() && h.WaitExit(code, 1000))
        Fail("%s ended with status %lu before its status line", name, code);
    if (status != "0\r\n")
        Fail("%s wrote \"%s\" for its status", name, caller::Escaped(status).c_str());
}

void QuitOrFail(Helper &h)
{
    DWORD code;
    // The output is read to its end before the wait, so that the child can finish writing. If the
    // quit cannot be posted, neither is tried.
    if (!h.PostQuit(0) || (h.ReadToEnd(), !h.WaitExit(code)))
        Fail("did not end on a quit");
}

void StartServeOrFail(Helper &h, WORD vk, const char *exe)
{
    caller::StartOptions options;
    options.inputPipe = true;
    if (!h.Start(Exe(exe) + " " SERVE_ARGUMENT, options))
        Fail("could not start %s --serve (error %lu)", exe, GetLastError());
    // Stays empty if the write fails, so the one check below covers that as well as a missing or
    // wrong reply. The 1 sent is the id that the press and release lines carry; for VK_F19 the
    // numbers after it are 130 and 2.
    std::string line;
    if (h.Write(Fmt(WORD_ADD " 1 %u %u\n", vk, MOD_CONTROL)))
        line = h.ReadLine();
    if (line != WORD_REGISTERED " 1\r\n")
        Fail("main2.exe --serve wrote \"%s\" for adding Ctrl+%u", caller::Escaped(line).c_str(), vk);
}

std::string EndServeOrFail(Helper &h)
{
    // This is what tells the serve form to end, so it must come before the read, which waits for
    // the end of the output.
    h.CloseInput();
    std::string rest = h.ReadToEnd();
    DWORD code;
    if (!h.WaitExit(code))
        Fail("main2.exe --serve did not end when its input closed");
    if (code != 0)
        Fail("main2.exe --serve ended with status %lu when its input closed: \"%s\"", code,
             caller::Escaped(rest).c_str());
    // For the counted copy this holds the counts, which the caller keeps as the tail.
    return rest;
}

std::string NodeOrFail(const Options &o)
{
    if (o.node.empty())
        Fail("no node.exe given (--node=)");
    if (GetFileAttributesA(o.node.c_str()) == INVALID_FILE_ATTRIBUTES)
        Fail("no %s: scripts/install-deps.sh puts it there", o.node.c_str());
    // Wine's Windows version is older than node accepts; harmless on Windows itself.
    SetEnvironmentVariableA("NODE_SKIP_PLATFORM_CHECK", "1");
    return caller::Quoted(o.node);
}

// Takes the serve form's press line, LINE_PRESS alone, or LINE_PRESS with a space and a number.
// The stamp is written only in the last case, so a caller that wants one must set a value
// beforehand.
bool IsAnswer(const std::string &line, double *stamp)
{
    if (line == WORD_PRESS " 1\r\n")
        return true;
    const size_t n = sizeof LINE_PRESS - 1;
    if (line.compare(0, n, LINE_PRESS) != 0 || line.size() < n + 2 || line.compare(line.size() - 2, 2, "\r\n") != 0)
        return false;
    if (line.size() == n + 2)
        return true;
    char *end;
    double t = strtod(line.c_str() + n + 1, &end);
    // The number must run right up to the line end, so trailing text makes the line no answer.
    if (line[n] != ' ' || end != line.c_str() + line.size() - 2)
        return false;
    if (stamp)
        *stamp = t;
    return true;
}

bool IsRelease(const std::string &line, double *stamp)
{
    // The terminating zero counted by sizeof stands in for the space: "release" gives 8, the
    // length of "release ". The least size, n + 3, leaves one character for the number before the
    // line end.
    const size_t n = sizeof WORD_RELEASE;
    if (line.compare(0, n, WORD_RELEASE " ") != 0 || line.size() < n + 3 ||
        line.compare(line.size() - 2, 2, "\r\n") != 0)
        return false;
    char *end;
    double t = strtod(line.c_str() + n, &end);
    if (end != line.c_str() + line.size() - 2)
        return false;
    *stamp = t;
    return true;
}

std::string NextLine(Helper &h, DWORD timeoutMs)
{
    // One deadline for the whole call, so skipped release lines do not prolong it. The signed
    // difference holds when the tick count wraps: a deadline of 5 seen at 0xFFFFFFFB leaves 10 ms.
    DWORD deadline = GetTickCount() + timeoutMs;
    for (;;) {
        LONG left = (LONG)(deadline - GetTickCount());
        std::string line = h.ReadLine(left > 0 ? (DWORD)left : 0);
        if (line.compare(0, 8, "release ") != 0)
            return line;
    }
}

void AwaitLine(Helper &h, const std::string &line, const char *when)
{
    DWORD deadline = GetTickCount() + caller::kDeadlineMs;
    for (;;) {
        LONG left = (LONG)(deadline - GetTickCount());
        std::string got = h.ReadLine(left > 0 ? (DWORD)left : 0);
        // Only the start has to match, and other lines that arrive first are dropped.
        if (got.compare(0, line.size(), line) == 0)
            return;
        if (got.empty())
            Fail("no \"%s\" line %s within %lu s", line.c_str(), when, caller::kDeadlineMs / 1000);
    }
}

// Once the press is answered, the design is in its loop and has handled
// every key sent before. The keys stay down until the answer comes, so that
// a design that only looks now and then still sees them; a hook that was not
// yet pumping its queue can lose the key going down, so every kSyncHoldMs
// they are let go and pressed again.
void SyncPress(Helper &h, const Keys &keys, const char *when, Sync &s,
               const std::function<bool(const std::string &)> &isAnswer)
{
    double t0 = NowUs();
    for (int press = 0;; ++press) {
        // In milliseconds. It also shortens the last hold, so that the presses together stay
        // within the deadline: 30 s allows about 15 holds of 2 s.
        double left = t0 / 1000 + kSyncDeadlineMs - NowUs() / 1000;
        if (left <= 0)
            Fail("no answer to the press %s within %lu s, held down %d times for %lu s", when, kSyncDeadlineMs / 1000,
                 press, kSyncHoldMs / 1000);
        if (!caller::KeysDown(keys.modifiers, keys.vk))
            Fail("SendInput refused the press");
        std::string line = NextLine(h, (DWORD)std::min<double>(kSyncHoldMs, left));
        // Let go before the line is judged, so that a failure below does not leave Ctrl down for
        // the whole desktop.
        caller::KeysUp(keys.modifiers, keys.vk);
        if (isAnswer(line)) {
            double ms = (NowUs() - t0) / 1000;
            // NAN stands for no wait yet and needs its own case, since std::max with NAN first
            // would return NAN for good.
            s.longestMs = isnan(s.longestMs) ? ms : std::max(s.longestMs, ms);
            // The count starts at 0, so an answer during the third hold adds 2.
            s.extraPresses += press;
            return;
        }
        if (!line.empty())
            Fail("\"%s\" for the press %s", caller::Escaped(line).c_str(), when);
        // An empty line is either a hold that ran out, which is tried again, or the end of the
        // output, where another press would be pointless.
        if (h.AtEnd())
            Fail("the design ended before it answered the press %s", when);
    }
}

void SyncPress(Helper &h, WORD vk, const char *when, Sync &s)
{
    SyncPress(h, {{VK_CONTROL}, vk}, when, s, [](const std::string &line) { return IsAnswer(line); });
}

InputPipe::InputPipe(bool overlappedReader)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    if (!overlappedReader) {
        if (!CreatePipe(&rd, &wr, &sa, 0))
            Fail("no pipe");
        // The child must not inherit the write end: with a copy of its own it would never see its
        // input close.
        SetHandleInformation(wr, HANDLE_FLAG_INHERIT, 0);
        return;
    }
    // CreatePipe's handles cannot do overlapped reads, so that case takes a named pipe. The
    // process id and the serial keep the names apart.
    static LONG serial;
    std::string name =
        Fmt("\\\\.\\pipe\\hotkey-bench-input-%lu-%ld", GetCurrentProcessId(), InterlockedIncrement(&serial));
    wr = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                          PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    if (wr == INVALID_HANDLE_VALUE) {
        // The closing methods test for null, so the invalid handle value must not stay here.
        wr = nullptr;
        Fail("no pipe (error %lu)", GetLastError());
    }
    rd = CreateFileA(name.c_str(), GENERIC_READ, 0, &sa, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (rd == INVALID_HANDLE_VALUE) {
        rd = nullptr;
        Fail("no pipe (error %lu)", GetLastError());
    }
}

InputPipe::~InputPipe()
{
    CloseReader();
    CloseWriter();
}

caller::StartOptions InputPipe::Options() const
{
    // The handle is only lent and still belongs to the pipe, so the child must be started before
    // CloseReader.
    caller::StartOptions opt;
    opt.stdInput = rd;
    return opt;
}

void InputPipe::CloseReader()
{
    if (rd)
        CloseHandle(rd);
    rd = nullptr;
}

void InputPipe::CloseWriter()
{
    if (wr)
        CloseHandle(wr);
    wr = nullptr;
}

void EndNodeOrFail(caller::Helper &node, InputPipe &in, const char *when)
{
    in.CloseWriter();
    std::string rest = node.ReadToEnd();
    DWORD code;
    if (!node.WaitExit(code))
        Fail("node did not end when its input closed %s", when);
    if (code != 0)
        Fail("node ended with status %lu %s: \"%s\"", code, when, caller::Escaped(rest).c_str());
}

void Echo::Start(const std::string &command, bool overlappedReader, bool status, DWORD statusMs)
{
    in_.reset(new InputPipe(overlappedReader));
    if (status)
        StartOrFail(child_, command, statusMs, in_->Options());
    else if (!child_.Start(command, in_->Options()))
        Fail("could not start %s (error %lu)", command.c_str(), GetLastError());
    // The child has its own copy by now. Were ours kept open, a write after the child's end would
    // not fail.
    in_->CloseReader();
}

void Echo::RoundTrip(const std::string &message, const std::string &expect, std::vector<double> &us)
{
    DWORD n;
    double t0 = NowUs();
    std::string line;
    if (WriteFile(in_->wr, message.data(), (DWORD)message.size(), &n, nullptr) && n == message.size())
        line = child_.ReadLine();
    // Each call adds one sample, NAN for a failed write or a wrong reply, so a failure stays
    // visible among the times.
    us.push_back(line == expect ? NowUs() - t0 : NAN);
}

void Echo::End()
{
    in_->CloseWriter();
    child_.ReadToEnd();
    DWORD code;
    child_.WaitExit(code);
}

}  // namespace bench
