// The designs: how each is started, read, brought to a known point and ended.
#include "bench.h"

#include <math.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

using caller::Helper;
using caller::NowUs;

namespace bench {

// Wraps a Helper's pipe in steps that either reach a known point or end the phase through Fail.
// NextLine underlies the line reads: it strips the line ending and takes text without a newline as
// no line, leaving the caller's string as it was. A design is started, its first line checked, and
// only then is a key pressed until its answer comes.
bool NextLine(Helper &h, int timeoutMs, std::string &line)
{
    std::string raw = h.ReadLine(timeoutMs);
    size_t end = raw.size();
    if (end == 0 || raw[end - 1] != '\n')
        return false;
    end -= end > 1 && raw[end - 2] == '\r' ? 2 : 1;
    line = raw.substr(0, end);
    return true;
}

void AwaitLine(Helper &h, const std::string &line, const char *when)
{
    double deadline = NowUs() + caller::kDeadlineMs * 1000.0;
    std::string got;
    while (NowUs() < deadline)
        if (NextLine(h, (int)((deadline - NowUs()) / 1000) + 1, got) && got == line)
            return;
    Fail("no \"%s\" line %s within %d s", line.c_str(), when, caller::kDeadlineMs / 1000);
}

void StartOrFail(Helper &h, const std::vector<std::string> &argv, int statusMs, const caller::StartOptions &options)
{
    if (!h.Start(argv, options))
        Fail("could not start %s", argv[0].c_str());
    std::string status;
    int code;
    // The wait for an exit comes only when no line did, to put the exit code in the message. If
    // the program still runs after that second, the empty status fails the next check.
    if (!NextLine(h, statusMs, status) && h.WaitExit(code, 1000))
        Fail("%s ended with status %d before its status line", argv[0].c_str(), code);
    if (status != "0")
        Fail("%s wrote \"%s\" for its status", argv[0].c_str(), caller::Escaped(status).c_str());
}

void StopOrFail(Helper &h)
{
    int code;
    if (!h.Signal(SIGTERM) || !h.WaitExit(code))
        Fail("did not end on SIGTERM");
}

// Lines until each of `lines`, in order, or the phase fails at the deadline.
void AwaitLines(Helper &h, const std::vector<std::string> &lines, const char *when)
{
    for (const std::string &line : lines) {
        std::string got;
        // The portal's trigger lines are events beside the replies, as a caller skips them.
        bool read;
        do
            read = NextLine(h, caller::kDeadlineMs, got);
        while (read && got.rfind(WORD_TRIGGER " ", 0) == 0);
        // Unlike AwaitLine, this accepts no stray lines except triggers: the first other line must
        // be the one due.
        if (!read || got != line)
            Fail("main2 --serve wrote \"%s\" %s where \"%s\" was due", caller::Escaped(got).c_str(), when,
                 line.c_str());
    }
}

std::string HelperOrFail()
{
    std::string helper = caller::HelperPath();
    if (access(helper.c_str(), X_OK) != 0)
        Fail("no %s: the Linux program is not built (cmake --build --preset linux)", helper.c_str());
    return helper;
}

void StartServeOrFail(Helper &h, unsigned vk)
{
    std::string helper = HelperOrFail();
    if (!h.Start({helper, "--serve"}))
        Fail("could not start %s --serve", helper.c_str());
    std::string line;
    // A failed write or read leaves the line empty, so the one comparison below catches both as
    // well as a wrong reply.
    if (h.Write(Fmt("add 1 %u %u\n", vk, kCtrl)))
        NextLine(h, caller::kDeadlineMs, line);
    if (line != "registered 1")
        Fail("main2 --serve wrote \"%s\" for adding Ctrl+%c", caller::Escaped(line).c_str(), (char)vk);
}

void EndServeOrFail(Helper &h)
{
    h.CloseInput();
    // Output is drained before the wait, since a helper blocked on a full pipe could not exit; the
    // text also serves the message.
    std::string rest = h.ReadToEnd();
    int code;
    if (!h.WaitExit(code))
        Fail("main2 --serve did not end when its input closed");
    if (code != 0)
        Fail("main2 --serve ended with status %d when its input closed: \"%s\"", code, caller::Escaped(rest).c_str());
}

// Held down until answered; let go and pressed again every kSyncHoldMs, in
// case the design was not yet looking when it went down.
void SyncPress(Helper &h, unsigned vk, const char *when, const std::string &answer)
{
    double t0 = NowUs();
    for (int press = 0;; ++press) {
        double left = t0 / 1000 + kSyncDeadlineMs - NowUs() / 1000;
        if (left <= 0)
            Fail("no answer to the press %s within %d s, held down %d times", when, kSyncDeadlineMs / 1000, press);
        if (!caller::KeysDown(kCtrl, vk))
            Fail("XTest refused the press");
        // The last hold is cut to the time left, so it cannot run past the overall deadline.
        double until = NowUs() + fmin(kSyncHoldMs, left) * 1000;
        std::string line;
        bool answered = false;
        while (!answered && NowUs() < until && NextLine(h, (int)((until - NowUs()) / 1000) + 1, line))
            answered = line.compare(0, answer.size(), answer) == 0;
        // The keys go up before the answer is looked at, so neither the return nor the next press
        // finds them still down.
        caller::KeysUp(kCtrl, vk);
        if (answered)
            return;
        if (h.AtEnd())
            Fail("the design ended before it answered the press %s", when);
    }
}

bool Stamped(const std::string &line, const char *word, double &stamp)
{
    size_t n = strlen(word);
    // The word must be followed by a space and at least one more character: "press 12" passes for
    // "press", while "pressed 12" and "press " do not.
    if (line.compare(0, n, word) != 0 || line.size() < n + 2 || line[n] != ' ')
        return false;
    char *end;
    stamp = strtod(line.c_str() + n + 1, &end);
    // The number must reach the end of the line. The stamp is overwritten even when this returns
    // false.
    return *end == '\0';
}

std::string KeycodeArg(unsigned vk)
{
    // The letter is looked up in lower case: 'A' (65) becomes 'a' (97). A keycode of 0 means that
    // no key types it.
    unsigned code = caller::KeycodeOf(vk - 'A' + 'a');
    if (!code)
        Fail("no key types %c on this keyboard map", (char)vk);
    return std::to_string(code);
}

}  // namespace bench
