// The test side of the stand-in: choose what each call answers, run WinMain
// with standard output on a pipe, and read back the calls and the bytes.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fake {

// One answer of GetMessageA: its result, and the message it stores first (if
// any); or something that happens while the loop waits, after which the wait
// goes on with the next step. The serve form's loop reads the same script:
// the messages before the first "meanwhile" are its queue, which PeekMessageA
// hands out, and each of its waits runs the "meanwhile" steps at the front; a
// failing step there fails the wait.
struct Step {
    BOOL result;
    bool store;
    MSG msg;
    std::function<void()> meanwhile;
};
Step Message(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
Step Quit(WPARAM code);
Step Fail();                      // -1, storing nothing
Step FailStoring(WPARAM wParam);  // -1, after leaving wParam in the record
Step Meanwhile(std::function<void()> action);
// The thread CreateThread was asked for, run to its end while the loop waits:
// what it queues to the window's thread runs inside that wait, as on Windows.
Step RunReader();

// One answer of ReadFile: the bytes of a successful read ("" is a zero-byte
// one), or a failure with its error; or, as above, something that happens
// while the reader waits.
struct Chunk {
    BOOL ok;
    std::string bytes;  // a read that asks for fewer gets the front, the rest stays
    DWORD error;
    std::function<void()> meanwhile;
};
Chunk Read(const std::string &bytes);
Chunk ReadFails(DWORD error);
Chunk WhileReaderWaits(std::function<void()> action);

// Hands `message` to the window's procedure, as the loop does with one it
// fetched; for a test that plays the window's thread while the reader waits.
LRESULT Deliver(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Everything that has reached the reader at the other end of standard output so far.
std::string Output();

struct CreateWindowArgs {
    DWORD exStyle;
    std::string className, windowName;
    DWORD style;
    int x, y, width, height;
    HWND parent;
    HMENU menu;
    HINSTANCE instance;
    LPVOID param;
};

struct HotKeyArgs {
    HWND hwnd;
    int id;
    UINT modifiers;
    UINT vk;
};

struct GetMessageArgs {
    HWND filter;
    UINT min, max;
};

struct DefCall {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
};

struct TimerArgs {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
};

struct QueuedCall {
    PAPCFUNC func;
    HANDLE thread;
    ULONG_PTR data;
};

struct ThreadMessage {
    DWORD threadId;
    UINT message;
    WPARAM wParam;
};

struct WaitArgs {
    DWORD count, milliseconds, wakeMask, flags;
};

struct SleepArgs {
    DWORD milliseconds;
    BOOL alertable;
};

struct ReadArgs {
    HANDLE handle;
    DWORD size;
    LPOVERLAPPED overlapped;
};

struct ThreadArgs {
    LPSECURITY_ATTRIBUTES attributes;
    SIZE_T stackSize;
    LPTHREAD_START_ROUTINE start;
    LPVOID param;
    DWORD flags;
    LPDWORD threadId;
};

struct World {
    // Answers, chosen by the test.
    ATOM classAtom = 0xC0DE;
    HWND window = reinterpret_cast<HWND>(0x4A11);
    BOOL hotKeyResult = 1;
    std::deque<Step> script;
    bool overran = false;  // GetMessageA called after the script ran out, with no quit posted
    // Ids RegisterHotKey refuses once, with the error GetLastError then gives.
    std::map<int, DWORD> refuseHotKey;
    int timersToRefuse = 0;  // SetTimer fails this many times, then succeeds
    SHORT keyState[256] = {};
    DWORD tickCount = 0;  // what GetTickCount answers
    HANDLE stdInput = reinterpret_cast<HANDLE>(0x5D1);
    DWORD fileType = FILE_TYPE_PIPE;
    std::deque<Chunk> input;
    bool inputOverran = false;                               // ReadFile called after the input ran out
    HANDLE thread = reinterpret_cast<HANDLE>(0x7EAD);        // null refuses the thread
    DWORD threadId = 0x71D;                                  // the thread WinMain runs on
    HANDLE openedThread = reinterpret_cast<HANDLE>(0x0BE7);  // what OpenThread gives; null refuses it
    HANDLE semaphore = reinterpret_cast<HANDLE>(0x5E4A);     // null refuses it
    int queuesToRefuse = 0;                                  // QueueUserAPC fails this many times, then succeeds
    // Standard output: the C runtime's mode of it, and what each WriteFile
    // takes, at most (0: a full pipe in PIPE_NOWAIT mode), then all; false fails it.
    int stdoutMode = 0x8000;  // _O_BINARY, as Node.js hands it over
    std::deque<DWORD> writesTaken;
    bool writesFail = false;

    // What the program did.
    std::vector<std::string> calls;
    std::vector<std::string> resourceNames;  // cursor and icon ids, "module:id"
    std::vector<HICON> iconsHandedOut;
    HCURSOR cursorHandedOut = nullptr;
    WNDCLASSEXA registered{};
    std::string registeredName;
    std::vector<CreateWindowArgs> created;
    std::vector<std::pair<HWND, int>> shown;
    std::vector<HotKeyArgs> hotKeys;
    std::vector<GetMessageArgs> fetches;
    std::vector<WaitArgs> waits;
    std::vector<SleepArgs> sleeps;
    std::vector<UINT> translated, dispatched;
    std::vector<LRESULT> dispatchResults;
    std::vector<DefCall> defCalls;
    DWORD lastError = 0;
    std::vector<std::pair<HWND, int>> unregistered;
    std::vector<TimerArgs> timersSet;  // every SetTimer, refused or not
    std::vector<std::pair<HWND, UINT_PTR>> timersKilled;
    std::set<UINT_PTR> liveTimers;
    // A SetTimer of a live timer (which restarts it) or a KillTimer of none.
    int timerMisuses = 0;
    std::vector<int> keysPolled;
    std::vector<int> quitsPosted;
    bool quitPending = false;        // posted, and not yet fetched
    std::vector<QueuedCall> queued;  // every QueueUserAPC, refused or not
    std::vector<ThreadMessage> threadMessages;
    std::vector<DWORD> openedThreads;  // the ids OpenThread was asked for, with THREAD_SET_CONTEXT alone
    LONG semaphoreCount = 0, semaphoreMax = 0;
    // A wait on an empty semaphore (it would block for ever here), or a
    // release past its maximum.
    int semaphoreMisuses = 0;
    std::vector<DWORD> stdHandlesAsked;
    std::vector<HANDLE> fileTypesAsked;
    std::vector<ReadArgs> reads;
    std::vector<DWORD> writes;  // the size each WriteFile was given; these and Sleep(1) are not in `calls`
    int naps = 0;               // Sleep calls
    std::vector<ThreadArgs> threads;
    std::vector<HANDLE> closed;
    std::vector<DWORD> readerExits;  // what each RunReader's thread returned

    // Standard output as the reader at the other end of the pipe had it:
    // when each GetMessageA or wait began, when each dispatched call
    // returned, and when each queued call had run.
    std::vector<std::string> outputAtFetch, outputAfterDispatch, outputAfterQueued;
};

extern World world;

// The quit code GetMessageA hands out once the script has run out.
constexpr WPARAM kOverrun = 0xDEAD;

// Clears the world: default answers, nothing recorded.
void Reset();

struct Run {
    int exitStatus;
    std::string output;     // what had reached the reader when WinMain returned
    std::string unflushed;  // what was still in the stream's buffer then
};
// Calls WinMain with `tail` as the command-line tail, its standard output a
// block-buffered pipe, as under Windows when a caller reads it.
Run RunWinMain(const char *tail, int nCmdShow = SW_SHOWNORMAL);
// Runs `code` with standard output on that pipe; exitStatus is 0.
Run RunWithOutput(const std::function<void()> &code);

// The instance handle RunWinMain passes.
HINSTANCE Instance();

}  // namespace fake
