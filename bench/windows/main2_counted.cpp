// main2.cpp and serve.cpp as they ship, with everything that wakes the
// window's thread counted: every message its loops fetch (GetMessageA in the
// one-key form, PeekMessageA in the serve form), every message sent to it,
// and what ended each of the serve form's waits, a message or queued
// commands. When its loop ends it writes the counts after its lines:
// "fetched 0xMSG N", "sent 0xMSG N", "woke message N", "woke command N".
#include <windows.h>
#include <stdio.h>

static BOOL CountedGetMessage(LPMSG msg, HWND hwnd, UINT first, UINT last);
static BOOL CountedPeekMessage(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove);
static DWORD CountedSleepEx(DWORD ms, BOOL alertable);
static DWORD CountedMsgWait(DWORD n, const HANDLE *handles, DWORD ms, DWORD wake, DWORD flags);
#define GetMessageA CountedGetMessage
#define PeekMessageA CountedPeekMessage
#define SleepEx CountedSleepEx
#define MsgWaitForMultipleObjectsEx CountedMsgWait
#include "main2.cpp"
#include "serve.cpp"
#undef GetMessageA
#undef PeekMessageA
#undef SleepEx
#undef MsgWaitForMultipleObjectsEx

namespace {

struct Count {
    UINT message;
    unsigned n;
};
Count fetched[64], sent[64];
// The serve form's waits that ended for a message, and those that ran
// queued commands (APCs), its SleepEx(0) included when it ran any.
unsigned wokeForMessage, wokeForCommand;

void CountOne(Count *counts, UINT message)
{
    for (int i = 0; i < 64; ++i) {
        if (counts[i].n == 0)
            counts[i].message = message;
        if (counts[i].message == message) {
            ++counts[i].n;
            return;
        }
    }
}

void DumpCounts(const char *what, const Count *counts)
{
    char line[64];
    for (int i = 0; i < 64 && counts[i].n; ++i) {
        snprintf(line, sizeof line, "%s 0x%04x %u\n", what, counts[i].message, counts[i].n);
        fputs(line, stdout);
    }
    fflush(stdout);
}

void DumpAll(bool serve)
{
    DumpCounts("fetched", fetched);
    DumpCounts("sent", sent);
    if (serve)
        printf("woke message %u\nwoke command %u\n", wokeForMessage, wokeForCommand);
    fflush(stdout);
}

LRESULT CALLBACK CountSent(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HC_ACTION)
        CountOne(sent, ((const CWPSTRUCT *)lParam)->message);
    return CallNextHookEx(NULL, nCode, wParam, lParam);
}

// On the window's thread, before its loop first fetches or waits.
void HookSent()
{
    static bool hooked;
    if (!hooked)
        hooked = SetWindowsHookExA(WH_CALLWNDPROC, CountSent, NULL, GetCurrentThreadId()) != NULL;
}

}  // namespace

static BOOL CountedGetMessage(LPMSG msg, HWND hwnd, UINT first, UINT last)
{
    HookSent();
    BOOL r = GetMessageA(msg, hwnd, first, last);
    if (r > 0)
        CountOne(fetched, msg->message);
    else
        DumpAll(false);
    return r;
}

static BOOL CountedPeekMessage(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove)
{
    HookSent();
    BOOL r = PeekMessageA(msg, hwnd, first, last, remove);
    if (r && (remove & PM_REMOVE)) {
        CountOne(fetched, msg->message);
        // The serve form's loop ends at the quit it fetches.
        if (msg->message == WM_QUIT)
            DumpAll(true);
    }
    return r;
}

static DWORD CountedSleepEx(DWORD ms, BOOL alertable)
{
    DWORD r = SleepEx(ms, alertable);
    if (r == WAIT_IO_COMPLETION)
        ++wokeForCommand;
    return r;
}

static DWORD CountedMsgWait(DWORD n, const HANDLE *handles, DWORD ms, DWORD wake, DWORD flags)
{
    HookSent();
    DWORD r = MsgWaitForMultipleObjectsEx(n, handles, ms, wake, flags);
    if (r == WAIT_IO_COMPLETION)
        ++wokeForCommand;
    else if (r == WAIT_OBJECT_0 + n)
        ++wokeForMessage;
    return r;
}
