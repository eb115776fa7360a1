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

int main()
{
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        char *rest;
        WORD vk = (WORD)strtoul(line, &rest, 10);
        // sscanf leaves it as it is when the line has no second number.
        unsigned mods = MOD_CONTROL;
        sscanf(rest, "%u", &mods);
        if (caller::Press(caller::ModifierKeys(mods), vk))
            printf("pressed %.0f\n", caller::NowUs());
        else
            printf("failed %lu\n", GetLastError());
        // A pipe is block-buffered: the test waits for each answer.
        fflush(stdout);
    }
    return 0;
}
