/*
 * Starts a program with its output on a named pipe, reads that output against deadlines and
 * presses keys with SendInput. Helper owns the process handles and our pipe ends: Fill runs one
 * overlapped read at a time into buf_ and moves what came to unread_, from which ReadLine and
 * ReadToEnd serve. A read that outlasts its deadline stays pending for the next Fill, and
 * CloseReader must settle it before the object goes. The key functions build a list of events and
 * send it in one call.
 */
#include "caller.h"

#include "protocol.h"

#include <stdio.h>

namespace caller {

namespace {

// GetTickCount wraps after 49 days; the difference still measures right.
DWORD Remaining(DWORD deadline)
{
    // The subtraction wraps and the cast gives it a sign: a deadline of 5 seen at tick 0xFFFFFFFB
    // leaves 10 ms. This holds for timeouts below 2^31 ms.
    LONG left = (LONG)(deadline - GetTickCount());
    return left > 0 ? (DWORD)left : 0;
}

}  // namespace

std::string BesideUs(const std::string &name)
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // On failure n is 0 and the path is empty; npos + 1 is then 0, so the bare name is returned.
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1) + name;
}

std::string HelperPath() { return BesideUs("main2.exe"); }

// Start passes CreateProcessA no separate program name, so without the quotes a path with spaces
// would be split at them.
std::string Quoted(const std::string &path) { return "\"" + path + "\""; }

Helper::~Helper()
{
    if (pi_.hProcess) {
        if (Running()) {
            // TerminateProcess only begins the ending, so the wait gives the process time to be
            // gone before its handles are closed.
            TerminateProcess(pi_.hProcess, 255);
            WaitForSingleObject(pi_.hProcess, kDeadlineMs);
        }
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
    }
    CloseReader();
    CloseInput();
}

// The write blocks while the pipe is full, until the helper reads or goes away.
bool Helper::Write(const std::string &bytes)
{
    DWORD n = 0;
    return input_ != INVALID_HANDLE_VALUE && WriteFile(input_, bytes.data(), (DWORD)bytes.size(), &n, nullptr) &&
           n == bytes.size();
}

void Helper::CloseInput()
{
    if (input_ != INVALID_HANDLE_VALUE) {
        CloseHandle(input_);
        // The reset makes a second call harmless, such as the destructor's after a caller has
        // closed the input itself.
        input_ = INVALID_HANDLE_VALUE;
    }
}

void Helper::CloseReader()
{
    if (pipe_ != INVALID_HANDLE_VALUE) {
        // A pending read still writes into buf_ and ov_, so it must finish before this object's
        // memory is released. CancelIo reaches only reads begun by the calling thread, so close on
        // the thread that read; the TRUE waits until the read has really ended.
        if (pending_) {
            CancelIo(pipe_);
            DWORD n;
            GetOverlappedResult(pipe_, &ov_, &n, TRUE);
            pending_ = false;
        }
        CloseHandle(pipe_);
        pipe_ = INVALID_HANDLE_VALUE;
    }
    if (event_) {
        CloseHandle(event_);
        event_ = nullptr;
    }
}

bool Helper::StartKey(const std::string &tail, const StartOptions &options)
{
    return Start(Quoted(HelperPath()) + " " + tail, options);
}

bool Helper::Start(const std::string &commandLine, const StartOptions &options)
{
    // A named pipe, so that our end can be read with a deadline (overlapped);
    // the helper gets an ordinary blocking client end, as from CreatePipe.
    static LONG serial;
    char name[96];
    // The process id and a counter make the name unique among running programs and among the
    // helpers of this one; the increment is atomic, so threads may start helpers at once.
    snprintf(name, sizeof name, "\\\\.\\pipe\\hotkey-caller-%lu-%ld", GetCurrentProcessId(),
             InterlockedIncrement(&serial));

    HANDLE child = nullptr;
    if (options.redirectStdout) {
        // One instance, and the first of its name: creation fails if the name is already in use.
        // Our end has no security attributes, so the helper does not inherit it.
        pipe_ = CreateNamedPipeA(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, options.pipeBuffer,
                                 options.pipeBuffer, 0, nullptr);
        if (pipe_ == INVALID_HANDLE_VALUE)
            return false;
        event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        // TRUE makes the handle inheritable, which the helper needs to receive it as its standard
        // output.
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        child = CreateFileA(name, GENERIC_WRITE, 0, &sa, OPEN_EXISTING, 0, nullptr);
        if (child == INVALID_HANDLE_VALUE)
            return false;
        DWORD noWait = PIPE_READMODE_BYTE | PIPE_NOWAIT;
        if (options.outputNoWait && !SetNamedPipeHandleState(child, &noWait, nullptr, nullptr))
            return false;
    }

    // Its standard input: the read end of a pipe whose write end only we hold.
    HANDLE childInput = options.stdInput;
    if (options.inputPipe) {
        // Both ends come out inheritable. Ours is then taken out of inheritance: a helper holding
        // a write end to its own input would never see that input end.
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        if (!CreatePipe(&childInput, &input_, &sa, options.pipeBuffer) ||
            !SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0))
            return false;
    }

    STARTUPINFOA si = {};
    si.cb = sizeof si;
    if (options.redirectStdout) {
        si.dwFlags |= STARTF_USESTDHANDLES;
        si.hStdOutput = child;
        // childInput is handed over only here, so the input pipe and stdInput reach the helper
        // only together with redirectStdout.
        si.hStdInput = childInput;
    } else if (options.invalidStdHandles) {
        si.dwFlags |= STARTF_USESTDHANDLES;
        si.hStdInput = si.hStdOutput = si.hStdError = INVALID_HANDLE_VALUE;
    }
    if (options.useShowWindow) {
        si.dwFlags |= STARTF_USESHOWWINDOW;
        si.wShowWindow = options.showWindow;
    }
    // CreateProcessA takes a writable string, so it gets a copy with its own terminator.
    std::vector<char> cmd(commandLine.begin(), commandLine.end());
    cmd.push_back('\0');
    BOOL ok = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, options.redirectStdout, options.creationFlags,
                             nullptr, nullptr, &si, &pi_);
    // Only the helper may hold the write end, or we would never see the end of the stream.
    if (child)
        CloseHandle(child);
    if (options.inputPipe)
        CloseHandle(childInput);
    // The destructor goes by hProcess, so after a failed start it must be null.
    if (!ok)
        pi_ = PROCESS_INFORMATION{};
    return ok != FALSE;
}

bool Helper::Fill(DWORD deadline)
{
    if (eof_ || pipe_ == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    // A read left over from an earlier call is waited for again. A second one beside it would
    // share buf_, ov_ and the event.
    if (!pending_) {
        ResetEvent(event_);
        ov_ = OVERLAPPED{};
        ov_.hEvent = event_;
        // Data that was already there completes the read at once, and no wait is needed.
        if (ReadFile(pipe_, buf_, sizeof buf_, &n, &ov_)) {
            unread_.append(buf_, n);
            return true;
        }
        DWORD err = GetLastError();
        if (err != ERROR_IO_PENDING) {
            eof_ = true;  // ERROR_BROKEN_PIPE: the helper has closed its end
            return false;
        }
        pending_ = true;
    }
    if (WaitForSingleObject(event_, Remaining(deadline)) != WAIT_OBJECT_0)
        return false;  // still pending; the next call picks it up
    pending_ = false;
    // The event has been signalled, so FALSE suffices: the result is ready, and a failure here
    // counts as the end of the stream.
    if (!GetOverlappedResult(pipe_, &ov_, &n, FALSE)) {
        eof_ = true;
        return false;
    }
    unread_.append(buf_, n);
    return true;
}

std::string Helper::ReadLine(DWORD timeoutMs)
{
    // The deadline is fixed once for all the Fills. With "0\n1\n" in unread_ the loop does not run
    // at all: "0\n" is returned and "1\n" stays.
    DWORD deadline = GetTickCount() + timeoutMs;
    size_t nl;
    while ((nl = unread_.find('\n')) == std::string::npos && Fill(deadline)) {
    }
    size_t take = nl == std::string::npos ? unread_.size() : nl + 1;
    std::string line = unread_.substr(0, take);
    unread_.erase(0, take);
    return line;
}

std::string Helper::ReadToEnd(DWORD timeoutMs)
{
    DWORD deadline = GetTickCount() + timeoutMs;
    while (Fill(deadline)) {
    }
    std::string rest;
    // The swap leaves unread_ empty, as AtEnd and later reads need it.
    rest.swap(unread_);
    return rest;
}

namespace {

struct WindowSearch {
    HWND found;
};

// lParam carries the address of Window's WindowSearch. FALSE stops the enumeration at the first
// match.
BOOL CALLBACK FindOurClass(HWND hwnd, LPARAM lParam)
{
    char cls[64];
    if (GetClassNameA(hwnd, cls, sizeof cls) && lstrcmpA(cls, MAIN2_CLASS) == 0) {
        reinterpret_cast<WindowSearch *>(lParam)->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND Helper::Window(DWORD timeoutMs) const
{
    DWORD deadline = GetTickCount() + timeoutMs;
    for (;;) {
        WindowSearch search = {nullptr};
        // Only windows of the helper's first thread are looked at. The search runs before the
        // deadline test, so a timeout of 0 still looks once.
        EnumThreadWindows(pi_.dwThreadId, FindOurClass, reinterpret_cast<LPARAM>(&search));
        if (search.found || Remaining(deadline) == 0)
            return search.found;
        // The window is created before the status line, so callers that have
        // read it never come here; others wait on the process, not a timer.
        if (WaitForSingleObject(pi_.hProcess, 10) == WAIT_OBJECT_0)
            return nullptr;
    }
}

DWORD Helper::BytesWaiting() const
{
    DWORD avail = 0;
    // The peek leaves the bytes in the pipe. While a read is pending the pipe is not asked, and
    // only what is in unread_ counts.
    if (pipe_ != INVALID_HANDLE_VALUE && !pending_)
        PeekNamedPipe(pipe_, nullptr, 0, nullptr, &avail, nullptr);
    return avail + (DWORD)unread_.size();
}

bool Helper::WaitIdle(DWORD timeoutMs) const
{
    HWND hwnd = Window(timeoutMs);
    DWORD_PTR result;
    // The helper's thread answers WM_NULL only when it gets back to its message loop, so an answer
    // means it is done with what it was handling. The timeout applies to each of the two waits, so
    // the call can take up to twice as long.
    return hwnd && SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}

bool Helper::PostQuit(WPARAM code) const { return PostThreadMessageA(pi_.dwThreadId, WM_QUIT, code, 0) != FALSE; }

bool Helper::WaitExit(DWORD &exitCode, DWORD timeoutMs) const
{
    // The wait comes first because GetExitCodeProcess also succeeds on a running process, with
    // STILL_ACTIVE, 259, as the code.
    if (WaitForSingleObject(pi_.hProcess, timeoutMs) != WAIT_OBJECT_0)
        return false;
    return GetExitCodeProcess(pi_.hProcess, &exitCode) != FALSE;
}

bool Helper::Running() const { return pi_.hProcess && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }

namespace {

// Keys that a keyboard sends with the extended prefix: the right-hand
// modifiers, the Windows and menu keys, and the block between the letters and
// the keypad (Page Up to Down, Insert, Delete).
bool Extended(WORD vk)
{
    return vk == VK_RCONTROL || vk == VK_RMENU || vk == VK_LWIN || vk == VK_RWIN || vk == VK_APPS ||
           (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_DIVIDE ||
           vk == VK_SNAPSHOT;
}

INPUT Key(WORD vk, bool up)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = (WORD)MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    // An arrow key and its keypad twin share a scan code, and the extended flag tells them apart.
    // It goes on the release as well as the press.
    in.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (Extended(vk) ? KEYEVENTF_EXTENDEDKEY : 0);
    return in;
}

// Modifiers first, then the key; letting go is the same in reverse.
void AppendDown(std::vector<INPUT> &in, const std::vector<WORD> &modifiers, WORD vk)
{
    for (WORD m : modifiers)
        in.push_back(Key(m, false));
    in.push_back(Key(vk, false));
}

void AppendUp(std::vector<INPUT> &in, const std::vector<WORD> &modifiers, WORD vk)
{
    in.push_back(Key(vk, true));
    // Ctrl, Shift and F1 go up as F1, Shift, Ctrl.
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        in.push_back(Key(*m, true));
}

// The events of one SendInput call go in as a block, with no other input between them. A count
// below the list's size means that some were blocked.
bool Send(std::vector<INPUT> &in) { return SendInput((UINT)in.size(), in.data(), sizeof(INPUT)) == in.size(); }

}  // namespace

bool Press(const std::vector<WORD> &modifiers, WORD vk, int times)
{
    // All the presses form one list: Ctrl and a key, 3 times, is 3 * 4 = 12 events, with no pause
    // between them.
    std::vector<INPUT> in;
    for (int i = 0; i < times; ++i) {
        AppendDown(in, modifiers, vk);
        AppendUp(in, modifiers, vk);
    }
    return Send(in);
}

std::vector<WORD> ModifierKeys(UINT modifiers)
{
    // The table's order is the order of pressing: MOD_SHIFT | MOD_CONTROL gives VK_CONTROL, then
    // VK_SHIFT. Bits outside the table, such as MOD_NOREPEAT, are ignored.
    const std::pair<UINT, WORD> keys[] = {
        {MOD_CONTROL, VK_CONTROL}, {MOD_ALT, VK_MENU}, {MOD_SHIFT, VK_SHIFT}, {MOD_WIN, VK_LWIN}};
    std::vector<WORD> held;
    for (const auto &k : keys)
        if (modifiers & k.first)
            held.push_back(k.second);
    return held;
}

bool CombinationFree(UINT vk, UINT modifiers)
{
    // An id of our own, apart from any a test holds on this thread.
    const int id = 0xBEEF;
    // Registering is the test itself, so the combination is taken for a moment. With no window the
    // hotkey belongs to this thread, which must also be the one to release it.
    if (!RegisterHotKey(nullptr, id, modifiers, vk))
        return false;
    UnregisterHotKey(nullptr, id);
    return true;
}

bool WaitCombinationFree(UINT vk, DWORD timeoutMs)
{
    DWORD deadline = GetTickCount() + timeoutMs;
    while (!CombinationFree(vk)) {
        // The owner may be ending: poll, but only until the deadline.
        if (Remaining(deadline) == 0)
            return false;
        // Sleeps up to 10 ms, less if a message arrives for this thread.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

bool WaitThreadMessage(UINT message, MSG &msg, DWORD timeoutMs)
{
    DWORD deadline = GetTickCount() + timeoutMs;
    for (;;) {
        if (PeekMessageA(&msg, nullptr, message, message, PM_REMOVE))
            return true;
        DWORD left = Remaining(deadline);
        // Other messages may end the wait early and stay in the queue; the loop then looks again
        // with the time left. The last peek catches a message that came just as the time ran out.
        if (left == 0 || MsgWaitForMultipleObjects(0, nullptr, FALSE, left, QS_ALLINPUT) == WAIT_TIMEOUT)
            return PeekMessageA(&msg, nullptr, message, message, PM_REMOVE) != FALSE;
    }
}

double NowUs()
{
    static LARGE_INTEGER freq;
    if (!freq.QuadPart)
        QueryPerformanceFrequency(&freq);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // The count becomes a double before it is multiplied, so the product cannot overflow 64 bits.
    // At 10,000,000 ticks a second, 25 ticks are 2.5 us.
    return (double)now.QuadPart * 1e6 / (double)freq.QuadPart;
}

// The keys stay down until KeysUp is called with the same modifiers and key.
bool KeysDown(const std::vector<WORD> &modifiers, WORD vk)
{
    std::vector<INPUT> in;
    AppendDown(in, modifiers, vk);
    return Send(in);
}

bool KeysUp(const std::vector<WORD> &modifiers, WORD vk)
{
    std::vector<INPUT> in;
    AppendUp(in, modifiers, vk);
    return Send(in);
}

}  // namespace caller
