// Presses keys for the package's tests, which run in node.exe and have no
// SendInput of their own. Reads one line per action:
//   VK [MODS]       presses that combination, down and up: "pressed US"
//   down VK MODS    holds it down: "down US"
//   up VK MODS      lets it go, the key first: "up US"
// VK is the virtual-key code, MODS the MOD_ bits of the modifiers held with
// it (Ctrl alone without them, 0 for the key alone). US is the time just
// after SendInput returned (QueryPerformanceCounter, in microseconds: the
// clock behind Node's process.hrtime); "failed ERROR" when it failed. Ends
// with its input.
#include "caller.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main()
{
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        const char *word = "pressed";
        char *rest = line;
        if (strncmp(line, "down ", 5) == 0 || strncmp(line, "up ", 3) == 0) {
            word = line[0] == 'd' ? "down" : "up";
            rest = strchr(line, ' ');
        }
        WORD vk = (WORD)strtoul(rest, &rest, 10);
        // sscanf leaves it as it is when the line has no second number.
        unsigned mods = MOD_CONTROL;
        sscanf(rest, "%u", &mods);
        std::vector<WORD> modifiers = caller::ModifierKeys(mods);
        bool sent = word[0] == 'p'   ? caller::Press(modifiers, vk)
                    : word[0] == 'd' ? caller::KeysDown(modifiers, vk)
                                     : caller::KeysUp(modifiers, vk);
        if (sent)
            printf("%s %.0f\n", word, caller::NowUs());
        else
            printf("failed %lu\n", GetLastError());
        // A pipe is block-buffered: the test waits for each answer.
        fflush(stdout);
    }
    return 0;
}
