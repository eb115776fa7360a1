// The stand-in's Win32 calls: each records what it was given and answers
// what the test chose.
#include "fake_win32.h"

#include <io.h>

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

namespace fake {

// Scripted replacements for the Win32 calls, run on the host in a single thread and sharing this
// one object. A test resets it, sets the answers it wants, and runs the program's code through
// RunWinMain or RunWithOutput, which put a pipe in place of descriptor 1. The message calls then
// consume world.script from the front and ReadFile consumes world.input, running the test's own
// actions at the points where the program would be waiting. Reset must come before the set-up,
// since it throws the whole state away.
World world;

namespace {

// Holds -1 outside a run, when Drain reads nothing and just returns what the last run received.
int readFd = -1;
std::string received;

// Everything the reader end has got so far; never waits.
const std::string &Drain()
{
    // The read end is non-blocking, so an empty pipe fails the read and ends the loop. The result
    // is cumulative: each snapshot taken during a run holds all the output since the run began,
    // not just what is new.
    char buf[4096];
    ssize_t n;
    while (readFd >= 0 && (n = read(readFd, buf, sizeof buf)) > 0)
        received.append(buf, (size_t)n);
    return received;
}

// The id is printed as a number and never read as text, because predefined resources are small
// integers cast to a pointer. Module 0 with id 32512 gives "0:32512".
std::string Resource(HINSTANCE module, LPCSTR id)
{
    return std::to_string(reinterpret_cast<uintptr_t>(module)) + ":" + std::to_string(reinterpret_cast<uintptr_t>(id));
}

// Leaves a pattern where WinMain's locals will be, so that one used before it
// is set shows as garbage instead of a lucky zero.
__attribute__((noinline)) void DirtyStack()
{
    // volatile keeps the compiler from dropping writes that nothing reads, and noinline gives the
    // array a frame of its own, which is released before WinMain's frame takes the same stack.
    volatile unsigned char junk[16384];
    for (size_t i = 0; i < sizeof junk; ++i)
        junk[i] = 0xA5;
}

// What the window's class procedure answers, as Windows routes a message to it.
LRESULT ToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A message for another window, or one that arrives before a class is registered, is answered
    // with 0 and reaches no procedure.
    if (hwnd != world.window || !world.registered.lpfnWndProc)
        return 0;
    return world.registered.lpfnWndProc(hwnd, message, wParam, lParam);
}

}  // namespace

Step Message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Step s{1, true, MSG{}, {}};
    s.msg.hwnd = hwnd;
    s.msg.message = message;
    s.msg.wParam = wParam;
    s.msg.lParam = lParam;
    return s;
}

// The result 0 is what GetMessageA hands back for a quit. PeekMessageA recognises a scripted quit
// by this 0 together with WM_QUIT, so both must be set.
Step Quit(WPARAM code)
{
    Step s = Message(nullptr, WM_QUIT, code);
    s.result = 0;
    return s;
}

// Fails without storing, so the caller's MSG keeps whatever it held before the call.
Step Fail() { return Step{-1, false, MSG{}, {}}; }

// Fails too, but still overwrites the caller's MSG, with message 0 and the given wParam.
Step FailStoring(WPARAM wParam)
{
    Step s = Message(nullptr, 0, wParam);
    s.result = -1;
    return s;
}

// Such a step is never handed out as a message: the waiting calls run it and go on, while
// PeekMessageA stops in front of it, as at something that has not happened yet.
Step Meanwhile(std::function<void()> action)
{
    Step s{0, false, MSG{}, {}};
    s.meanwhile = std::move(action);
    return s;
}

Step RunReader()
{
    return Meanwhile([] {
        if (world.threads.empty())
            return;
        ThreadArgs thread = world.threads.front();
        world.readerExits.push_back(thread.start(thread.param));
    });
}

// One chunk serves at least one ReadFile, and two chunks are never joined in one read. Empty bytes
// make a read that succeeds with 0 bytes, which is how Windows reports the end of a file.
Chunk Read(const std::string &bytes) { return Chunk{1, bytes, 0, {}}; }

Chunk ReadFails(DWORD error) { return Chunk{0, "", error, {}}; }

// ReadFile looks for an action before it looks at the success flag, so the 0 here is not taken for
// a failed read.
Chunk WhileReaderWaits(std::function<void()> action) { return Chunk{0, "", 0, std::move(action)}; }

// Calls the window procedure directly: the message passes through neither the script nor the list
// of dispatched messages.
LRESULT Deliver(UINT message, WPARAM wParam, LPARAM lParam) { return ToWindow(world.window, message, wParam, lParam); }

std::string Output() { return Drain(); }

void Reset() { world = World(); }

HINSTANCE Instance() { return reinterpret_cast<HINSTANCE>(0x400000); }

Run RunWinMain(const char *tail, int nCmdShow)
{
    // WinMain takes a writable command line, so it gets a copy. With an empty tail, &cmdLine[0]
    // still points at a terminating NUL.
    std::string cmdLine(tail);
    int exitStatus = 0;
    Run run = RunWithOutput([&] {
        DirtyStack();
        exitStatus = WinMain(Instance(), reinterpret_cast<HINSTANCE>(0xBAD), &cmdLine[0], nCmdShow);
    });
    run.exitStatus = exitStatus;
    return run;
}

Run RunWithOutput(const std::function<void()> &code)
{
    // Text buffered before the run must go to the real standard output now, or it would be flushed
    // into the pipe and counted as the program's.
    fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0)
        return Run{-12345, "pipe failed", ""};
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    int saved = dup(1);
    dup2(fds[1], 1);
    close(fds[1]);
    readFd = fds[0];
    received.clear();

    Run run{0, "", ""};
    code();
    // Taken before the flush, so text the program left in stdio's buffer is missing here. The
    // flush then pushes it out, and what Drain has gained since is the unflushed part: "a" flushed
    // and "b" left behind give output "a" and unflushed "b".
    run.output = Drain();
    fflush(stdout);
    run.unflushed = Drain().substr(run.output.size());

    // Putting the saved descriptor back also closes the pipe's write end, which descriptor 1 was
    // holding.
    dup2(saved, 1);
    close(saved);
    close(readFd);
    readFd = -1;
    return run;
}

}  // namespace fake

using fake::world;

HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    world.calls.push_back("LoadCursorA");
    world.resourceNames.push_back(fake::Resource(hInstance, lpCursorName));
    world.cursorHandedOut = reinterpret_cast<HCURSOR>(0xC500);
    return world.cursorHandedOut;
}

HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName)
{
    world.calls.push_back("LoadIconA");
    world.resourceNames.push_back(fake::Resource(hInstance, lpIconName));
    // A new handle each time, so the test can tell which call filled which field.
    HICON icon = reinterpret_cast<HICON>(0x1C00 + world.iconsHandedOut.size());
    world.iconsHandedOut.push_back(icon);
    return icon;
}

ATOM RegisterClassExA(const WNDCLASSEXA *lpwcx)
{
    world.calls.push_back("RegisterClassExA");
    // Copies the structure but not what its pointers refer to, hence the separate copy of the
    // name. ToWindow takes the window procedure from here.
    world.registered = *lpwcx;
    world.registeredName = lpwcx->lpszClassName ? lpwcx->lpszClassName : "";
    return world.classAtom;
}

HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
                     int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    world.calls.push_back("CreateWindowExA");
    world.created.push_back({dwExStyle, lpClassName ? lpClassName : "", lpWindowName ? lpWindowName : "", dwStyle, X, Y,
                             nWidth, nHeight, hWndParent, hMenu, hInstance, lpParam});
    return world.window;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    world.calls.push_back("ShowWindow");
    world.shown.push_back({hWnd, nCmdShow});
    return 0;
}

BOOL RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk)
{
    world.calls.push_back("RegisterHotKey");
    world.hotKeys.push_back({hWnd, id, fsModifiers, vk});
    // A refusal is used up by the call it meets: the same id asked again gets hotKeyResult. The
    // error is left for GetLastError.
    auto refusal = world.refuseHotKey.find(id);
    if (refusal != world.refuseHotKey.end()) {
        world.lastError = refusal->second;
        world.refuseHotKey.erase(refusal);
        return 0;
    }
    return world.hotKeyResult;
}

BOOL GetMessageA(MSG *lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    world.calls.push_back("GetMessageA");
    world.fetches.push_back({hWnd, wMsgFilterMin, wMsgFilterMax});
    // The program is about to wait: whatever it wrote must be with the reader now.
    world.outputAtFetch.push_back(fake::Drain());
    // Each action is taken off the script before it runs, so it can itself append steps, for
    // example through PostThreadMessageA, and they are seen by this same call.
    while (!world.script.empty() && world.script.front().meanwhile) {
        std::function<void()> action = std::move(world.script.front().meanwhile);
        world.script.pop_front();
        action();
    }
    if (world.script.empty()) {
        // As on Windows, a posted quit comes once nothing else is waiting.
        if (world.quitPending) {
            world.quitPending = false;
            *lpMsg = fake::Quit((WPARAM)world.quitsPosted.back()).msg;
            return 0;
        }
        // Past the end of the script: stop the program with a code no test expects.
        world.overran = true;
        *lpMsg = fake::Quit(fake::kOverrun).msg;
        return 0;
    }
    // The window and range filters are recorded above but not applied: the next step is handed out
    // whatever they say, unlike in PeekMessageA.
    fake::Step step = world.script.front();
    world.script.pop_front();
    if (step.store)
        *lpMsg = step.msg;
    return step.result;
}

// The queue is the messages at the front of the script, up to the first
// step that has yet to happen: the first there that passes the filter, taken
// out of it with PM_REMOVE. A posted quit comes once nothing else is waiting.
BOOL PeekMessageA(MSG *lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    world.calls.push_back("PeekMessageA");
    // A range of 0 to 0 means no filtering by message, as in Win32.
    bool anyMessage = wMsgFilterMin == 0 && wMsgFilterMax == 0;
    for (auto step = world.script.begin(); step != world.script.end() && !step->meanwhile; ++step) {
        const MSG &msg = step->msg;
        // Failing steps are passed over and stay in the script. A quit gets past the window
        // filter, having no window, but not past a message range that leaves out WM_QUIT.
        bool quit = step->result == 0 && msg.message == WM_QUIT;
        if (!step->store || (step->result <= 0 && !quit) || (hWnd && msg.hwnd != hWnd && !quit) ||
            (!anyMessage && (msg.message < wMsgFilterMin || msg.message > wMsgFilterMax)))
            continue;
        *lpMsg = msg;
        if (wRemoveMsg & PM_REMOVE)
            world.script.erase(step);
        return 1;
    }
    // A message that merely failed the filter still counts as waiting, so it holds a posted quit
    // back even though this call returns 0.
    bool queueEmpty = world.script.empty() || world.script.front().meanwhile;
    if (world.quitPending && queueEmpty && (anyMessage || (wMsgFilterMin <= WM_QUIT && WM_QUIT <= wMsgFilterMax))) {
        *lpMsg = fake::Quit((WPARAM)world.quitsPosted.back()).msg;
        if (wRemoveMsg & PM_REMOVE)
            world.quitPending = false;
        return 1;
    }
    return 0;
}

// Runs what happens while the loop waits, then wakes for what is queued: a
// message, a quit, or a failing step, which fails the wait. Past the end of
// the script it stops the program as GetMessageA does.
DWORD MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE *pHandles, DWORD dwMilliseconds, DWORD dwWakeMask,
                                  DWORD dwFlags)
{
    (void)pHandles;
    world.calls.push_back("MsgWaitForMultipleObjectsEx");
    world.waits.push_back({nCount, dwMilliseconds, dwWakeMask, dwFlags});
    world.outputAtFetch.push_back(fake::Drain());
    while (!world.script.empty() && world.script.front().meanwhile) {
        std::function<void()> action = std::move(world.script.front().meanwhile);
        world.script.pop_front();
        action();
    }
    // The failing step is consumed, so the next wait goes on with whatever follows it.
    if (!world.script.empty() && world.script.front().result < 0) {
        world.script.pop_front();
        return WAIT_FAILED;
    }
    // The quit is left in the script for the next PeekMessageA or GetMessageA to fetch, since this
    // call can only report that something is queued.
    if (world.script.empty() && !world.quitPending) {
        world.overran = true;
        world.script.push_back(fake::Quit(fake::kOverrun));
    }
    // The index after the last handle means that a message is there. The handles themselves are
    // never reported as signalled, and the timeout never elapses.
    return WAIT_OBJECT_0 + nCount;
}

// The standard output's handle, as the C runtime gives it for descriptor 1.
static const intptr_t kStdOutput = 0x5D0;

int _fileno(FILE *stream) { return fileno(stream); }

int _setmode(int fd, int mode)
{
    if (fd != 1)
        return -1;
    int was = world.stdoutMode;
    world.stdoutMode = mode;
    return was;
}

intptr_t _get_osfhandle(int fd) { return fd == 1 ? kStdOutput : -1; }

BOOL WriteFile(HANDLE hFile, const void *lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped)
{
    // Recorded before the checks, so writes that fail are listed too.
    world.writes.push_back(nNumberOfBytesToWrite);
    *lpNumberOfBytesWritten = 0;
    if (hFile != reinterpret_cast<HANDLE>(kStdOutput) || lpOverlapped != nullptr || world.writesFail)
        return 0;
    DWORD take = nNumberOfBytesToWrite;
    // Each entry caps one call. With 4 at the front, a write of 10 bytes succeeds with 4 taken,
    // and the caller has to send the other 6. Once the entries run out, writes are taken whole.
    if (!world.writesTaken.empty()) {
        take = std::min(take, world.writesTaken.front());
        world.writesTaken.pop_front();
    }
    // Onto descriptor 1, which RunWithOutput reads.
    if (take > 0 && write(1, lpBuffer, take) != (ssize_t)take)
        return 0;
    *lpNumberOfBytesWritten = take;
    return 1;
}

void Sleep(DWORD dwMilliseconds)
{
    (void)dwMilliseconds;
    // Only counted and not added to world.calls, so naps do not disturb an expected order of
    // calls.
    world.naps++;
}

DWORD SleepEx(DWORD dwMilliseconds, BOOL bAlertable)
{
    world.calls.push_back("SleepEx");
    world.sleeps.push_back({dwMilliseconds, bAlertable});
    return 0;
}

BOOL TranslateMessage(const MSG *lpMsg)
{
    world.calls.push_back("TranslateMessage");
    world.translated.push_back(lpMsg->message);
    return 0;
}

LRESULT DispatchMessageA(const MSG *lpMsg)
{
    world.calls.push_back("DispatchMessageA");
    world.dispatched.push_back(lpMsg->message);
    // Like the real one: the procedure of the class of the window addressed.
    LRESULT result = fake::ToWindow(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
    world.dispatchResults.push_back(result);
    world.outputAfterDispatch.push_back(fake::Drain());
    return result;
}

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    world.calls.push_back("DefWindowProcA");
    // A distinct answer per message, so the test sees it is handed back unchanged.
    LRESULT result = 0x5000 + (LRESULT)Msg + (LRESULT)wParam;
    // For WM_CLOSE (0x10) with wParam 2 the answer is 0x5012.
    world.defCalls.push_back({hWnd, Msg, wParam, lParam, result});
    return result;
}

BOOL UnregisterHotKey(HWND hWnd, int id)
{
    world.calls.push_back("UnregisterHotKey");
    world.unregistered.push_back({hWnd, id});
    return 1;
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    world.calls.push_back("SetTimer");
    world.timersSet.push_back({hWnd, nIDEvent, uElapse, lpTimerFunc});
    // A refused timer never becomes live, so killing it afterwards counts as a misuse.
    if (world.timersToRefuse > 0) {
        world.timersToRefuse--;
        return 0;
    }
    // Timers are told apart by id alone. Setting one that is still live is counted as a misuse,
    // though the call succeeds.
    if (!world.liveTimers.insert(nIDEvent).second)
        world.timerMisuses++;
    // Windows promises only a nonzero answer when the timer is the window's.
    return 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    world.calls.push_back("KillTimer");
    world.timersKilled.push_back({hWnd, uIDEvent});
    if (world.liveTimers.erase(uIDEvent) == 0) {
        world.timerMisuses++;
        return 0;
    }
    return 1;
}

DWORD GetTickCount(void)
{
    world.calls.push_back("GetTickCount");
    return world.tickCount;
}

SHORT GetAsyncKeyState(int vKey)
{
    world.calls.push_back("GetAsyncKeyState");
    world.keysPolled.push_back(vKey);
    return vKey >= 0 && vKey < 256 ? world.keyState[vKey] : 0;
}

void PostQuitMessage(int nExitCode)
{
    world.calls.push_back("PostQuitMessage");
    world.quitsPosted.push_back(nExitCode);
    // The quit stays out of the script and is delivered once that has run dry. Posting 1 and then
    // 3 before that gives a single quit, with code 3.
    world.quitPending = true;
}

BOOL PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    world.calls.push_back("PostThreadMessageA");
    world.threadMessages.push_back({idThread, Msg, wParam});
    // Joins the back of the script, behind the steps the test has already laid down. A message to
    // another thread id is recorded only, and the call still succeeds.
    if (idThread == world.threadId)
        world.script.push_back(fake::Message(nullptr, Msg, wParam));
    // Message sets the result to 1, but a quit must make GetMessageA return 0. Unlike one from
    // PostQuitMessage, this quit keeps its place in the queue.
    if (Msg == WM_QUIT && idThread == world.threadId)
        world.script.back().result = 0;
    return 1;
}

DWORD QueueUserAPC(PAPCFUNC pfnAPC, HANDLE hThread, ULONG_PTR dwData)
{
    world.calls.push_back("QueueUserAPC");
    world.queued.push_back({pfnAPC, hThread, dwData});
    // A refused call is still recorded in world.queued, but its function does not run.
    if (world.queuesToRefuse > 0) {
        world.queuesToRefuse--;
        world.lastError = ERROR_NOT_ENOUGH_MEMORY;
        return 0;
    }
    // Queued from the reader's thread, run on the window's in its wait: here, at once.
    if (hThread == world.openedThread)
        pfnAPC(dwData);
    world.outputAfterQueued.push_back(fake::Drain());
    return 1;
}

DWORD GetLastError(void)
{
    world.calls.push_back("GetLastError");
    // Successful calls do not clear the error, so it stays until another failure or the test
    // replaces it.
    return world.lastError;
}

HANDLE GetStdHandle(DWORD nStdHandle)
{
    world.calls.push_back("GetStdHandle");
    world.stdHandlesAsked.push_back(nStdHandle);
    return world.stdInput;
}

DWORD GetFileType(HANDLE hFile)
{
    world.calls.push_back("GetFileType");
    world.fileTypesAsked.push_back(hFile);
    return world.fileType;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped)
{
    world.calls.push_back("ReadFile");
    world.reads.push_back({hFile, nNumberOfBytesToRead, lpOverlapped});
    *lpNumberOfBytesRead = 0;
    while (!world.input.empty() && world.input.front().meanwhile) {
        std::function<void()> action = std::move(world.input.front().meanwhile);
        world.input.pop_front();
        action();
    }
    // Past the end of the input: a broken pipe, which ends any reader.
    if (world.input.empty()) {
        world.inputOverran = true;
        world.lastError = ERROR_BROKEN_PIPE;
        return 0;
    }
    fake::Chunk &chunk = world.input.front();
    if (!chunk.ok) {
        world.lastError = chunk.error;
        // A failure is used up by one call; a reader that tries again gets the next chunk.
        world.input.pop_front();
        return 0;
    }
    DWORD n = (DWORD)std::min<size_t>(chunk.bytes.size(), nNumberOfBytesToRead);
    memcpy(lpBuffer, chunk.bytes.data(), n);
    *lpNumberOfBytesRead = n;
    // What did not fit stays at the front for the next call: a chunk of 10 bytes read 4 at a time
    // comes as 4, 4 and 2.
    chunk.bytes.erase(0, n);
    if (chunk.bytes.empty())
        world.input.pop_front();
    return 1;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId)
{
    world.calls.push_back("CreateThread");
    // Only recorded: a test runs it (RunReader), where it chooses.
    world.threads.push_back(
        {lpThreadAttributes, dwStackSize, lpStartAddress, lpParameter, dwCreationFlags, lpThreadId});
    return world.thread;
}

BOOL CloseHandle(HANDLE hObject)
{
    world.calls.push_back("CloseHandle");
    world.closed.push_back(hObject);
    return 1;
}

DWORD GetCurrentThreadId(void)
{
    world.calls.push_back("GetCurrentThreadId");
    return world.threadId;
}

HANDLE OpenThread(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwThreadId)
{
    world.calls.push_back("OpenThread");
    // Only a request for exactly the right that QueueUserAPC needs, with a handle that is not
    // inherited, is noted. The handle returned does not depend on it, so a test has to look at
    // openedThreads.
    if (dwDesiredAccess == THREAD_SET_CONTEXT && !bInheritHandle)
        world.openedThreads.push_back(dwThreadId);
    return dwThreadId == world.threadId ? world.openedThread : nullptr;
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount, LONG lMaximumCount,
                        LPCSTR lpName)
{
    world.calls.push_back("CreateSemaphoreA");
    // Unnamed and not inherited: nobody else can reach it.
    if (world.semaphore == nullptr || lpSemaphoreAttributes != nullptr || lpName != nullptr)
        return nullptr;
    world.semaphoreCount = lInitialCount;
    world.semaphoreMax = lMaximumCount;
    return world.semaphore;
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LONG *lpPreviousCount)
{
    world.calls.push_back("ReleaseSemaphore");
    // A release past the maximum changes nothing: with a count of 1 and a maximum of 1, releasing
    // 1 would make 2, so it fails and is counted.
    if (hSemaphore != world.semaphore || world.semaphoreCount + lReleaseCount > world.semaphoreMax) {
        world.semaphoreMisuses++;
        return 0;
    }
    if (lpPreviousCount)
        *lpPreviousCount = world.semaphoreCount;
    world.semaphoreCount += lReleaseCount;
    return 1;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    world.calls.push_back("WaitForSingleObject");
    // With a single thread nobody could release the semaphore during the wait, so a count of 0 is
    // reported as a misuse instead of hanging the test. A finite timeout is treated the same way.
    if (hHandle != world.semaphore || dwMilliseconds != INFINITE || world.semaphoreCount == 0) {
        world.semaphoreMisuses++;
        return WAIT_FAILED;
    }
    world.semaphoreCount--;
    return WAIT_OBJECT_0;
}
