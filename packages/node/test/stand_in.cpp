// Plays main2.exe --serve where the real one cannot be made to fail on a
// working desktop, or to split its lines. It serves add and remove until the
// end of its input, then ends with 0; the key code of an add picks how it
// answers that one:
//   1  writes "-2" and ends with 1 (window class refused)
//   2  writes nothing and ends with 1 (window refused)
//   3  writes nothing and never ends, whatever comes on its input (hung)
//   4  answers, then writes a press and a release of it, every CR and LF in
//      a write of its own
//   5  answers, then ends with 3 (a helper that goes while its hotkeys are in use)
//   6  writes "0" and ignores its input, as a 2.x helper given --serve would
//   8  answers; at the end of its input it waits a second before it ends (a helper slow to go)
//   9  answers "invalid", as main2.exe does to a command it cannot take
//   any other: answers "registered"
#include <windows.h>

#include <stdio.h>

namespace {

void Write(const char *bytes)
{
    DWORD n;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, lstrlenA(bytes), &n, nullptr);
}

void Line(const char *word, unsigned id)
{
    char line[32];
    wsprintfA(line, "%s %u\r\n", word, id);
    Write(line);
}

// A line in pieces with a pause between them, so that a reader gets them in reads of their own.
void SplitLine(const char *word, unsigned id)
{
    char head[32];
    wsprintfA(head, "%s %u\r", word, id);
    Write(head);
    Sleep(100);
    Write("\n");
    Sleep(100);
}

}  // namespace

int main()
{
    char line[128];
    bool slow = false;
    while (fgets(line, sizeof line, stdin)) {
        unsigned id = 0, vk = 0, mods = 0;
        if (sscanf(line, "remove %u", &id) == 1) {
            Line("removed", id);
            continue;
        }
        if (sscanf(line, "add %u %u %u", &id, &vk, &mods) != 3) {
            Write("invalid\r\n");
            continue;
        }
        switch (vk) {
        case 1:
            Write("-2\r\n");
            return 1;
        case 2:
            return 1;
        case 6:
            Write("0\r\n");
            Sleep(INFINITE);
            break;
        case 3:
            Sleep(INFINITE);
            break;
        case 4:
            SplitLine("registered", id);
            SplitLine("press", id);
            SplitLine("release", id);
            break;
        case 5:
            Line("registered", id);
            return 3;
        case 9:
            Write("invalid\r\n");
            break;
        case 8:
            slow = true;
            Line("registered", id);
            break;
        default:
            Line("registered", id);
        }
    }
    if (slow)
        Sleep(1000);
    return 0;
}
