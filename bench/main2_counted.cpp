// main2.cpp as it ships, with every message its loop fetches and every
// message sent to its thread counted. On the quit it writes the counts after
// its lines: "fetched 0xMSG N", "sent 0xMSG N".
#include <windows.h>
#include <stdio.h>

static BOOL CountedGetMessage(LPMSG msg, HWND hwnd, UINT first, UINT last);
#define GetMessageA CountedGetMessage
#include "main2.cpp"
#undef GetMessageA

namespace {

struct Count {
    UINT message;
    unsigned n;
};
Count fetched[64], sent[64];

void Add(Count *counts, UINT message)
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

void Dump(const char *what, const Count *counts)
{
    char line[64];
    for (int i = 0; i < 64 && counts[i].n; ++i) {
        snprintf(line, sizeof line, "%s 0x%04x %u\n", what, counts[i].message, counts[i].n);
        fputs(line, stdout);
    }
    fflush(stdout);
}

LRESULT CALLBACK CountSent(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HC_ACTION)
        Add(sent, ((const CWPSTRUCT *)lParam)->message);
    return CallNextHookEx(NULL, nCode, wParam, lParam);
}

}  // namespace

static BOOL CountedGetMessage(LPMSG msg, HWND hwnd, UINT first, UINT last)
{
    static bool hooked;
    if (!hooked)
        hooked = SetWindowsHookExA(WH_CALLWNDPROC, CountSent, NULL, GetCurrentThreadId()) != NULL;
    BOOL r = GetMessageA(msg, hwnd, first, last);
    if (r > 0)
        Add(fetched, msg->message);
    else {
        Dump("fetched", fetched);
        Dump("sent", sent);
    }
    return r;
}
