// main2 --serve: one process holds every hotkey of its caller.
//
// A reader thread takes commands from standard input and queues each, by
// value, as an APC to the window's thread, which registers, keeps the table
// and writes every line, so nothing is shared and replies keep the order of
// the commands. Queuing to a thread takes a handle to it that only this
// process holds: no other program on the desktop can hand us a command, as
// any could send our window a message. A key that was pressed is watched
// with GetAsyncKeyState until it is up, on a timer that runs only while such
// a key is held: no hook, no raw input, and no wake-up while nothing is held.
#include "serve.h"

#include "command.h"
#include "output.h"
#include "protocol.h"

static const UINT_PTR kReleaseTimer = 1;
static const UINT kPollMs = 10;
// Commands queued and not yet run: a caller that writes faster than it reads
// the replies is held back here, at the reader, instead of filling memory.
static const LONG kQueued = 64;
// The messages one turn of the loop takes before the commands queued
// meanwhile run: anyone on the desktop may post to our window, and a steady
// stream of that must not keep the commands waiting.
static const int kTurn = 64;

struct Hotkey {
    WORD id;
    BYTE vk;
    bool down;  // pressed, and its key not yet seen up
};

static Hotkey hotkeys[COMMAND_MAX_ID];
static int nHotkeys;
static int nDown;
static bool timerOn;

// Set before the reader starts, and only read after.
static HWND hwndServe;
static HANDLE hWindowThread;  // the window's thread, for the reader to queue to
static DWORD windowThreadId;
static HANDLE hRoom;  // a semaphore: free places in the queue

static int Find(int id)
{
    for (int i = 0; i < nHotkeys; i++)
        if (hotkeys[i].id == id)
            return i;
    return -1;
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
        WriteRefused(id, GetLastError());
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
    // them can be taken for the next owner of the id. Only those posted until
    // now: the system posts none for the id from here on, and those that
    // others post meanwhile must not hold the reply back.
    DWORD now = GetTickCount();
    MSG msg;
    while (PeekMessageA(&msg, hwnd, WM_HOTKEY, WM_HOTKEY, PM_REMOVE)) {
        Pressed(hwnd, (int)msg.wParam);
        if ((LONG)(msg.time - now) > 0)
            break;
    }
    // Dropped while held: its release is never reported.
    if (hotkeys[i].down)
        Release(hwnd, &hotkeys[i]);
    hotkeys[i] = hotkeys[--nHotkeys];
    WriteEvent(WORD_REMOVED, id);
}

// GetAsyncKeyState also answers 0 when it cannot read the key: another
// desktop has the keyboard (the lock screen, a UAC prompt), or the desktop
// denies us the keys of the process in front. That ends the hold too: for a
// push-to-talk user, a talk cut short is better than a microphone left open
// for as long as we are blind, which may be until they come back.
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

// A command travels packed by value, so a queued one never points anywhere.
static ULONG_PTR Pack(const Command *command)
{
    return (ULONG_PTR)command->kind | (ULONG_PTR)command->id << 8 | (ULONG_PTR)command->vk << 24 |
           (ULONG_PTR)command->mods << 32;
}

// Runs on the window's thread, in its wait.
static void CALLBACK RunCommand(ULONG_PTR packed)
{
    Command command;
    command.kind = (int)(packed & 0xFF);
    command.id = (unsigned)(packed >> 8) & 0xFFFF;
    command.vk = (unsigned)(packed >> 24) & 0xFF;
    command.mods = (unsigned)(packed >> 32) & 0xFFFF;
    if (command.kind == COMMAND_ADD)
        Add(hwndServe, &command);
    else if (command.kind == COMMAND_REMOVE)
        Remove(hwndServe, &command);
    else if (command.kind == COMMAND_CONFIGURE)
        WriteLine(LINE_UNCONFIGURABLE_NOT_PORTAL);  // RegisterHotKey's hotkeys are in no settings of Windows
    else
        WriteLine(WORD_INVALID "\n");
    ReleaseSemaphore(hRoom, 1, NULL);
}

// Our caller closed its end, or died: every hotkey goes with us, once each
// command before the end has been answered. Let go of here, not left to the
// system's clean-up, they are free by the time anyone sees us end.
static void CALLBACK EndOfInput(ULONG_PTR unused)
{
    (void)unused;
    while (nHotkeys > 0)
        UnregisterHotKey(hwndServe, hotkeys[--nHotkeys].id);
    if (timerOn)
        KillTimer(hwndServe, kReleaseTimer);
    timerOn = false;
    nDown = 0;
    PostQuitMessage(0);
    ReleaseSemaphore(hRoom, 1, NULL);
}

// Hands `func` to the window's thread, in turn; on failure ends the helper
// with 1, since a command that is never run would leave its caller waiting.
static bool Queue(PAPCFUNC func, ULONG_PTR data)
{
    if (WaitForSingleObject(hRoom, INFINITE) == WAIT_OBJECT_0 && QueueUserAPC(func, hWindowThread, data))
        return true;
    PostThreadMessageA(windowThreadId, WM_QUIT, 1, 0);
    return false;
}

// The reader thread: only reads, and queues each command as it ends.
static DWORD WINAPI ReadCommands(LPVOID param)
{
    (void)param;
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
            if (ReadCommandByte(&reader, (unsigned char)buf[i], &command) && !Queue(RunCommand, Pack(&command)))
                return 1;
        }
    }
    // A last line without its LF is a command like the others, answered before the end.
    Command command;
    if (FinishCommandInput(&reader, &command) && !Queue(RunCommand, Pack(&command)))
        return 1;
    Queue(EndOfInput, 0);
    return 0;
}

int Serve(HWND hwnd)
{
    hwndServe = hwnd;
    windowThreadId = GetCurrentThreadId();
    hWindowThread = OpenThread(THREAD_SET_CONTEXT, FALSE, windowThreadId);
    hRoom = CreateSemaphoreA(NULL, kQueued, kQueued, NULL);
    if (hWindowThread == NULL || hRoom == NULL)
        return 1;
    HANDLE hThread = CreateThread(NULL, 0, ReadCommands, NULL, 0, NULL);
    if (hThread == NULL)
        return 1;
    CloseHandle(hThread);

    MSG msg;
    for (;;) {
        // Commands first: those queued run here, before the messages that
        // wait beside them, so a remove meets the presses still queued.
        SleepEx(0, TRUE);
        // A held key's look is due before the posted messages: the system
        // makes WM_TIMER only once none of those waits, and while they keep
        // coming its release would never be written.
        if (timerOn && PeekMessageA(&msg, hwndServe, WM_TIMER, WM_TIMER, PM_REMOVE))
            DispatchMessageA(&msg);
        for (int n = 0; n < kTurn && PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE); n++) {
            if (msg.message == WM_QUIT)
                return (int)msg.wParam;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Wakes for a message or a queued command; nothing else. Messages
        // left over from the turn wake it at once.
        if (MsgWaitForMultipleObjectsEx(0, NULL, INFINITE, QS_ALLINPUT, MWMO_ALERTABLE | MWMO_INPUTAVAILABLE) ==
            WAIT_FAILED)
            return 1;
    }
}
