// main2 --serve: one process holds every hotkey of its caller.
//
// A reader thread takes commands from standard input and hands each to the
// window's thread, which registers, keeps the table and writes every line,
// so nothing is shared and replies keep the order of the commands. A key
// that was pressed is watched with GetAsyncKeyState until it is up, on a
// timer that runs only while such a key is held: no hook, no raw input, and
// no wake-up at all while nothing is held.
#include "serve.h"

#include "command.h"
#include "protocol.h"

// Sent by the reader: a command packed by value (no pointer crosses threads),
// and the end of its input.
#define WM_SERVE_COMMAND (WM_APP + 0)
#define WM_SERVE_END (WM_APP + 1)

static const UINT_PTR kReleaseTimer = 1;
static const UINT kPollMs = 10;

struct Hotkey {
    WORD id;
    BYTE vk;
    bool down;  // pressed, and its key not yet seen up
};

static Hotkey hotkeys[COMMAND_MAX_ID];
static int nHotkeys;
static int nDown;
static bool timerOn;

static int Find(int id)
{
    for (int i = 0; i < nHotkeys; i++)
        if (hotkeys[i].id == id)
            return i;
    return -1;
}

static void WriteEvent(const char *word, int id)
{
    char line[32];
    wsprintfA(line, "%s %d\n", word, id);
    WriteLine(line);
}

static void Release(HWND hwnd, Hotkey *hotkey)
{
    hotkey->down = false;
    // The last key up: stop polling, so an idle helper never wakes.
    if (--nDown == 0 && timerOn) {
        KillTimer(hwnd, kReleaseTimer);
        timerOn = false;
    }
}

static void Pressed(HWND hwnd, int id)
{
    WriteEvent(WORD_PRESS, id);
    // A repeat, or an id we do not hold (posted from outside), starts no new hold.
    int i = Find(id);
    if (i >= 0 && !hotkeys[i].down) {
        hotkeys[i].down = true;
        nDown++;
    }
    // Should the timer be refused, the next press, of any held key, tries
    // again; the release waits until then.
    if (nDown > 0 && !timerOn)
        timerOn = SetTimer(hwnd, kReleaseTimer, kPollMs, NULL) != 0;
}

static void Add(HWND hwnd, const Command *command)
{
    int id = (int)command->id;
    if (Find(id) >= 0 || nHotkeys == COMMAND_MAX_ID) {
        WriteLine(WORD_INVALID "\n");
        return;
    }
    if (!RegisterHotKey(hwnd, id, command->mods, command->vk)) {
        char line[48];
        wsprintfA(line, WORD_REFUSED " %d %lu\n", id, GetLastError());
        WriteLine(line);
        return;
    }
    Hotkey *hotkey = &hotkeys[nHotkeys++];
    hotkey->id = (WORD)id;
    hotkey->vk = (BYTE)command->vk;
    hotkey->down = false;
    WriteEvent(WORD_REGISTERED, id);
}

static void Remove(HWND hwnd, const Command *command)
{
    int id = (int)command->id;
    int i = Find(id);
    if (i < 0) {
        WriteLine(WORD_INVALID "\n");
        return;
    }
    // Ours by the table, so this only fails if the window has gone; the id is
    // free for the caller either way.
    UnregisterHotKey(hwnd, id);
    // Presses already in the queue come out before the reply, so that none of
    // them can be taken for the next owner of the id.
    MSG msg;
    while (PeekMessageA(&msg, hwnd, WM_HOTKEY, WM_HOTKEY, PM_REMOVE))
        Pressed(hwnd, (int)msg.wParam);
    // Dropped while held: its release is never reported.
    if (hotkeys[i].down)
        Release(hwnd, &hotkeys[i]);
    hotkeys[i] = hotkeys[--nHotkeys];
    WriteEvent(WORD_REMOVED, id);
}

static void PollKeys(HWND hwnd)
{
    for (int i = 0; i < nHotkeys; i++) {
        if (hotkeys[i].down && !(GetAsyncKeyState((int)hotkeys[i].vk) & 0x8000)) {
            int id = hotkeys[i].id;
            Release(hwnd, &hotkeys[i]);
            WriteEvent(WORD_RELEASE, id);
        }
    }
}

LRESULT CALLBACK ServeProc(HWND hwnd, UINT Message, WPARAM wParam, LPARAM lParam)
{
    switch (Message) {
    case WM_SERVE_COMMAND: {
        Command command;
        command.kind = (int)(wParam & 0xFF);
        command.id = (unsigned)(wParam >> 8) & 0xFFFF;
        command.vk = (unsigned)lParam & 0xFF;
        command.mods = (unsigned)(lParam >> 8) & 0xFFFF;
        if (command.kind == COMMAND_ADD)
            Add(hwnd, &command);
        else if (command.kind == COMMAND_REMOVE)
            Remove(hwnd, &command);
        else
            WriteLine(WORD_INVALID "\n");
        return 0;
    }
    case WM_SERVE_END:
        // Our caller closed its end, or died: every hotkey goes with us.
        PostQuitMessage(0);
        return 0;
    case WM_HOTKEY:
        // Any WM_HOTKEY counts, whoever posted it, as in the one-key form.
        Pressed(hwnd, (int)wParam);
        break;
    case WM_TIMER:
        if (wParam == kReleaseTimer) {
            PollKeys(hwnd);
            return 0;
        }
        break;
    }
    return DefWindowProcA(hwnd, Message, wParam, lParam);
}

// The reader thread: only reads, and blocks in SendMessage until the window's
// thread has answered each command, so a caller that writes faster than
// the replies are read is held back instead of overflowing the queue.
static DWORD WINAPI ReadCommands(LPVOID param)
{
    HWND hwnd = (HWND)param;
    HANDLE hInput = GetStdHandle(STD_INPUT_HANDLE);
    // A zero-byte write reaches a pipe's reader as a zero-byte read; only a
    // file reads as nothing at its end.
    bool pipe = GetFileType(hInput) == FILE_TYPE_PIPE;
    CommandReader reader;
    ResetCommandReader(&reader);
    char buf[4096];
    DWORD n;
    while (ReadFile(hInput, buf, sizeof buf, &n, NULL) && (n > 0 || pipe)) {
        for (DWORD i = 0; i < n; i++) {
            Command command;
            if (ReadCommandByte(&reader, (unsigned char)buf[i], &command))
                SendMessageA(hwnd, WM_SERVE_COMMAND, (WPARAM)command.kind | (WPARAM)command.id << 8,
                             (LPARAM)command.vk | (LPARAM)command.mods << 8);
        }
    }
    SendMessageA(hwnd, WM_SERVE_END, 0, 0);
    return 0;
}

bool StartServing(HWND hwnd)
{
    HANDLE hThread = CreateThread(NULL, 0, ReadCommands, hwnd, 0, NULL);
    if (hThread == NULL)
        return false;
    CloseHandle(hThread);
    return true;
}
