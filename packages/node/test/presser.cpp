// Presses keys for the package's tests, which run in node.exe and have no
// SendInput of their own. Reads one virtual-key code per line; for each it
// presses Ctrl+that key and answers "pressed US", US being the time just
// after SendInput returned (QueryPerformanceCounter, in microseconds: the
// clock behind Node's process.hrtime), or "failed ERROR". Ends with its input.
#include "caller.h"

#include <stdio.h>
#include <stdlib.h>

int main()
{
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        WORD vk = (WORD)atoi(line);
        if (caller::PressCtrl(vk))
            printf("pressed %.0f\n", caller::NowUs());
        else
            printf("failed %lu\n", GetLastError());
        // A pipe is block-buffered: the test waits for each answer.
        fflush(stdout);
    }
    return 0;
}
