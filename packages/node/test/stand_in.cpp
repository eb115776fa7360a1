// Plays main2 --serve where the real one cannot be made to fail on a
// working desktop, or to split its lines. It serves add and remove until the
// end of its input, then ends with 0; the key code of an add picks how it
// answers that one:
//   1  writes "-2" and ends with 1 (window class refused; on Linux, no X display)
//   2  writes nothing and ends with 1 (window refused)
//   3  writes nothing and never ends, whatever comes on its input (hung)
//   4  answers, then writes a press and a release of it, every CR and LF in
//      a write of its own
//   5  answers, then ends with 3 (a helper that goes while its hotkeys are in use)
//   6  writes "0" and ignores its input, as a 2.x helper given --serve would
//   8  answers; at the end of its input it waits a second before it ends (a helper slow to go)
//   9  answers "invalid", as main2 does to a command it cannot take
//   10 writes more than a pipe holds on its standard error first: lines,
//      one with the X11-under-Wayland words after a blank, a line of 100,000
//      bytes with them inside it, then twice a line that begins with them;
//      then answers
//   12 answers, then, for the add before it: an event word no helper has
//      yet, a trigger, a lost and a regained of an id not in use, and then a
//      trigger of that add's id
//   13 refuses it 10, and only 300 ms later writes on its standard error
//      that it went through X11 grabs under Wayland, as a helper whose
//      lines on its two pipes are read in another order may seem to
//   14 writes "-2", then on its standard error why X would not let it in,
//      and ends with 1
//   any other: answers "registered"
// Its lines end in CR LF, as the Windows program's may.
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <stdio.h>
#include <string.h>

namespace {

// Each a write of its own, unbuffered, as the program writes its lines.
void WriteTo(int fd, const char *bytes)
{
#ifdef _WIN32
    DWORD n;
    WriteFile(GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), bytes, lstrlenA(bytes), &n, nullptr);
#else
    if (write(fd, bytes, strlen(bytes)) < 0)
        _exit(4);
#endif
}

void Write(const char *bytes) { WriteTo(1, bytes); }

// What a helper may write on its standard error, none of it a reply.
void Chatter()
{
    WriteTo(2, "main2: a line of its own\n");
    WriteTo(2, " x11-under-wayland: not at the start of its line\n");
    char run[1001];
    memset(run, 'x', 1000);
    run[1000] = '\0';
    for (int i = 0; i < 100; i++)
        WriteTo(2, run);
    WriteTo(2, "x11-under-wayland: inside a long line\n");
    for (int i = 0; i < 2; i++)
        WriteTo(2, "x11-under-wayland: at the start of a line\n");
}

void Pause(unsigned ms)
{
#ifdef _WIN32
    Sleep(ms);
#else
    usleep(ms * 1000);
#endif
}

// Hung: never answers and never ends, whatever comes.
[[noreturn]] void Hang()
{
    for (;;)
        Pause(60000);
}

void Line(const char *word, unsigned id, const char *rest = "")
{
    char line[128];
    snprintf(line, sizeof line, "%s %u%s\r\n", word, id, rest);
    Write(line);
}

// What no helper writes yet, and lines of an id not in use, then a trigger of id's.
void Happenings(unsigned id)
{
    const struct {
        const char *word;
        unsigned id;
        const char *rest;
    } events[] = {
        {"frobbed", id, " 1"},   {"trigger", 49151, " F1"},      {"lost", 49151, " 256"},
        {"regained", 49151, ""}, {"trigger", id, " Strg+Alt+P"},
    };
    for (const auto &event : events)
        Line(event.word, event.id, event.rest);
}

// A line in pieces with a pause between them, so that a reader gets them in reads of their own.
void SplitLine(const char *word, unsigned id)
{
    char head[32];
    snprintf(head, sizeof head, "%s %u\r", word, id);
    Write(head);
    Pause(100);
    Write("\n");
    Pause(100);
}

}  // namespace

int main()
{
    char line[128];
    bool slow = false;
    unsigned before = 0;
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
            Hang();
        case 3:
            Hang();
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
        case 10:
            Chatter();
            Line("registered", id);
            break;
        case 8:
            slow = true;
            Line("registered", id);
            break;
        case 12:
            Line("registered", id);
            Happenings(before);
            break;
        case 14:
            Write("-2\r\n");
            Pause(100);
            WriteTo(2, "no-display: the X server at :143 refused the connection: Authorization required\n");
            return 1;
        case 13:
            Line("refused", id, " 10");
            Pause(300);
            WriteTo(2, "x11-under-wayland: the hotkeys are X11 grabs\n");
            break;
        default:
            Line("registered", id);
        }
        before = id;
    }
    if (slow)
        Pause(1000);
    return 0;
}
