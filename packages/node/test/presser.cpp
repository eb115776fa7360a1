// Presses keys for the package's tests, which run in node.exe and have no
// SendInput of their own. Reads one line per press, "VK" or "VK MODS": the
// virtual-key code, and the MOD_ bits of the modifiers to hold with it (Ctrl
// alone without them, 0 for the key alone). For each it presses that
// combination and answers "pressed US", US being the time just after
// SendInput returned (QueryPerformanceCounter, in microseconds: the clock
// behind Node's process.hrtime), or "failed ERROR". Ends with its input.
#include "caller.h"

#include <stdio.h>
#include <stdlib.h>

#include <vector>

int main()
{
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        char *rest;
        WORD vk = (WORD)strtoul(line, &rest, 10);
        unsigned long mods = MOD_CONTROL;
        if (sscanf(rest, "%lu", &mods) != 1)
            mods = MOD_CONTROL;
        // The keys a user holds for each MOD_ bit, in the order the package names them.
        std::vector<WORD> held;
        if (mods & MOD_CONTROL)
            held.push_back(VK_CONTROL);
        if (mods & MOD_ALT)
            held.push_back(VK_MENU);
        if (mods & MOD_SHIFT)
            held.push_back(VK_SHIFT);
        if (mods & MOD_WIN)
            held.push_back(VK_LWIN);
        if (caller::Press(held, vk))
            printf("pressed %.0f\n", caller::NowUs());
        else
            printf("failed %lu\n", GetLastError());
        // A pipe is block-buffered: the test waits for each answer.
        fflush(stdout);
    }
    return 0;
}
