// Presses keys for the package's tests, which have no way of their own to
// send real key events (SendInput on Windows, XTest on Linux). Reads one
// line per action:
//   VK [MODS]       presses that combination, down and up: "pressed US"
//   down VK MODS    holds it down: "down US"
//   up VK MODS      lets it go, the key first: "up US"
//   grab VK MODS    Linux: grabs that combination as another X client, on
//                   the keys the map in force gives it, and holds it
//                   whatever map comes later: "grabbed US"
//   let go          Linux: lets go of every grab it holds: "let go US"
// VK is the virtual-key code, MODS the MOD_ bits of the modifiers held with
// it (Ctrl alone without them, 0 for the key alone). US is the time just
// after the keys were sent, in microseconds of the clock behind Node's
// process.hrtime (QueryPerformanceCounter, CLOCK_MONOTONIC); "failed ERROR"
// when they could not be. Ends with its input.
#include "caller.h"

#include <errno.h>
#include <memory>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

#ifdef _WIN32
// Windows holds the modifiers by their keys; the error is the system's.
bool Send(char action, unsigned mods, unsigned vk)
{
    std::vector<WORD> modifiers = caller::ModifierKeys(mods);
    return action == 'p'   ? caller::Press(modifiers, (WORD)vk)
           : action == 'd' ? caller::KeysDown(modifiers, (WORD)vk)
                           : caller::KeysUp(modifiers, (WORD)vk);
}
unsigned long LastError() { return GetLastError(); }
#else
// XTest, on the display DISPLAY names, through the program's own key table.
bool Send(char action, unsigned mods, unsigned vk)
{
    return action == 'p'   ? caller::Press(mods, vk)
           : action == 'd' ? caller::KeysDown(mods, vk)
                           : caller::KeysUp(mods, vk);
}
unsigned long LastError() { return (unsigned long)errno; }

// An X client of its own beside the helper's, holding what it grabbed until "let go".
std::unique_ptr<caller::OtherClient> other;
#endif

}  // namespace

int main()
{
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        const char *word = "pressed";
        char *rest = line;
#ifndef _WIN32
        if (strcmp(line, "let go\n") == 0) {
            // Its destructor waits until the server has let go.
            other.reset();
            printf("let go %.0f\n", caller::NowUs());
            fflush(stdout);
            continue;
        }
        if (strncmp(line, "grab ", 5) == 0) {
            unsigned vk = 0, mods = 0;
            if (!other)
                other.reset(new caller::OtherClient());
            if (sscanf(line + 5, "%u %u", &vk, &mods) == 2 && other->Grab(vk, mods))
                printf("grabbed %.0f\n", caller::NowUs());
            else
                printf("failed %lu\n", LastError());
            fflush(stdout);
            continue;
        }
#endif
        if (strncmp(line, "down ", 5) == 0 || strncmp(line, "up ", 3) == 0) {
            word = line[0] == 'd' ? "down" : "up";
            rest = strchr(line, ' ');
        }
        unsigned vk = (unsigned)strtoul(rest, &rest, 10);
        // sscanf leaves it as it is when the line has no second number.
        unsigned mods = 2;  // MOD_CONTROL
        sscanf(rest, "%u", &mods);
        if (Send(word[0], mods, vk))
            printf("%s %.0f\n", word, caller::NowUs());
        else
            printf("failed %lu\n", LastError());
        // A pipe is block-buffered: the test waits for each answer.
        fflush(stdout);
    }
    return 0;
}
