// A client of main2.exe, written as an app would write one: it starts the
// helper on a pipe inside a job object, reads its status line and its presses
// with deadlines, and ends it with a quit code.
//
//   hotkey_client VK MODS PRESSES QUITCODE [HELPER]
//
// VK is the decimal virtual-key code (65 is A), MODS the modifiers as the
// helper takes them, an OR of MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4 and
// MOD_WIN 8 (6 is Ctrl+Shift, 0 the key alone), PRESSES how many presses of
// the combination to wait for, QUITCODE the helper's exit status to ask for.
// HELPER defaults to the main2.exe beside this program. It prints one line
// for each thing it learns and exits with 0 when everything went as planned.
#include <windows.h>

#include "protocol.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

// The helper answers at once; a missing status line means something is wrong.
const DWORD kStatusDeadlineMs = 5000;
// An app would wait for presses for as long as it runs; this one gives up.
const DWORD kPressDeadlineMs = 30000;

// Our output may be a pipe, which the C runtime buffers in blocks: flush each
// line, or whoever reads us sees nothing until the buffer fills.
void Say(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
    fflush(stdout);
}

// One helper and our end of its pipe. Dropping it ends the helper: closing
// the job handle ends what runs in the job.
struct Helper {
    ~Helper()
    {
        if (reading) {
            // The system may still write into buf until the read is done.
            CancelIo(pipe);
            DWORD n;
            GetOverlappedResult(pipe, &ov, &n, TRUE);
        }
        if (pipe != INVALID_HANDLE_VALUE)
            CloseHandle(pipe);
        for (HANDLE handle : {readDone, process, job})
            if (handle)
                CloseHandle(handle);
    }

    HANDLE job = nullptr;
    HANDLE process = nullptr;
    DWORD threadId = 0;
    HANDLE pipe = INVALID_HANDLE_VALUE;  // our end of its standard output
    HANDLE readDone = nullptr;
    OVERLAPPED ov = {};
    bool reading = false;
    char buf[256];
    std::string unread;
};

bool Start(Helper &h, const std::string &helperPath, int vk, UINT modifiers)
{
    // README.md quotes this word for word: a change here goes there too.
    // clang-format off
    // Kill on close: however this process ends, even killed, the system closes
    // the job handle and ends the helper with it, so no helper is left holding
    // the hotkey.
    h.job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!h.job || !SetInformationJobObject(h.job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return false;

    // A named pipe rather than CreatePipe: only an overlapped handle can be
    // read with a deadline. The helper gets an ordinary blocking write end.
    // One name per helper: an app may run one for each of its hotkeys.
    static LONG serial;
    char name[64];
    snprintf(name, sizeof name, "\\\\.\\pipe\\hotkey-client-%lu-%ld", GetCurrentProcessId(),
             InterlockedIncrement(&serial));
    h.pipe = CreateNamedPipeA(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                              PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    if (h.pipe == INVALID_HANDLE_VALUE)
        return false;
    h.readDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE writeEnd = CreateFileA(name, GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr);
    if (writeEnd == INVALID_HANDLE_VALUE)
        return false;

    // Hand down the write end and nothing else: an inherited handle to our own
    // output would keep our reader waiting for as long as the helper lives.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string attrs(size, '\0');
    STARTUPINFOEXA si = {};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdOutput = writeEnd;
    si.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(&attrs[0]);
    bool ok = InitializeProcThreadAttributeList(si.lpAttributeList, 1, 0, &size) &&
              UpdateProcThreadAttribute(si.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &writeEnd,
                                        sizeof writeEnd, nullptr, nullptr);

    // Suspended until it is in the job, so it cannot run a moment outside it.
    std::string cmd = "\"" + helperPath + "\" " + std::to_string(vk) + " " + std::to_string(modifiers);
    PROCESS_INFORMATION pi = {};
    ok = ok && CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE,
                              CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                              &si.StartupInfo, &pi);
    if (si.lpAttributeList)
        DeleteProcThreadAttributeList(si.lpAttributeList);
    // Only the helper may hold the write end, or we would never see the pipe close.
    CloseHandle(writeEnd);
    if (!ok)
        return false;
    if (!AssignProcessToJobObject(h.job, pi.hProcess)) {
        TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return false;
    }
    ResumeThread(pi.hThread);
    // clang-format on
    CloseHandle(pi.hThread);
    h.process = pi.hProcess;
    h.threadId = pi.dwThreadId;
    return true;
}

enum class Read { Line, Deadline, Closed };

// The next line, without its CR LF (the helper writes in text mode).
Read ReadLine(Helper &h, DWORD timeoutMs, std::string &line)
{
    DWORD deadline = GetTickCount() + timeoutMs;
    size_t end;
    while ((end = h.unread.find('\n')) == std::string::npos) {
        if (!h.reading) {
            ResetEvent(h.readDone);
            h.ov = OVERLAPPED{};
            h.ov.hEvent = h.readDone;
            // ERROR_BROKEN_PIPE: the helper has ended and every byte has been read.
            if (!ReadFile(h.pipe, h.buf, sizeof h.buf, nullptr, &h.ov) && GetLastError() != ERROR_IO_PENDING)
                return Read::Closed;
            h.reading = true;
        }
        LONG left = (LONG)(deadline - GetTickCount());
        // At the deadline the read stays pending; the next call picks it up.
        if (WaitForSingleObject(h.readDone, left > 0 ? (DWORD)left : 0) != WAIT_OBJECT_0)
            return Read::Deadline;
        h.reading = false;
        DWORD n = 0;
        if (!GetOverlappedResult(h.pipe, &h.ov, &n, FALSE))
            return Read::Closed;
        h.unread.append(h.buf, n);
    }
    line = h.unread.substr(0, end);
    h.unread.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return Read::Line;
}

// Waits for the helper to end and reports its exit status.
bool ReportExit(Helper &h)
{
    DWORD code = 0;
    if (WaitForSingleObject(h.process, kStatusDeadlineMs) != WAIT_OBJECT_0 || !GetExitCodeProcess(h.process, &code)) {
        Say("the helper did not end in time");
        return false;
    }
    Say("helper ended, exit status %lu", code);
    return true;
}

// A WM_QUIT to the helper's thread ends its message loop; the code becomes its exit status.
bool Quit(Helper &h, UINT code)
{
    if (!PostThreadMessageA(h.threadId, WM_QUIT, code, 0)) {
        Say("could not post the quit message (error %lu)", GetLastError());
        return false;
    }
    return ReportExit(h);
}

std::string HelperBesideUs()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1) + "main2.exe";
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        Say("usage: hotkey_client VK MODS PRESSES QUITCODE [HELPER]");
        return 2;
    }
    int vk = atoi(argv[1]);
    UINT modifiers = (UINT)strtoul(argv[2], nullptr, 10);
    int presses = atoi(argv[3]);
    UINT quitCode = (UINT)strtoul(argv[4], nullptr, 10);
    std::string helperPath = argc > 5 ? argv[5] : HelperBesideUs();

    Helper h;
    if (!Start(h, helperPath, vk, modifiers)) {
        Say("could not start %s (error %lu)", helperPath.c_str(), GetLastError());
        return 1;
    }
    Say("started pid %lu", GetProcessId(h.process));

    std::string status;
    switch (ReadLine(h, kStatusDeadlineMs, status)) {
    case Read::Deadline:
        // Returning drops h, which ends the helper.
        Say("failed: no status line in time");
        return 1;
    case Read::Closed:
        Say("failed: the helper ended without a status line");
        ReportExit(h);
        return 1;
    case Read::Line:
        break;
    }

    if (status == LINE_REFUSED) {
        // Another program holds the combination, or the code is no key. The
        // helper stays until told to go: it would still count a WM_HOTKEY sent to it.
        Say("refused");
        return Quit(h, quitCode) ? 0 : 1;
    }
    if (status != LINE_REGISTERED) {
        if (status == LINE_NO_CLASS)
            Say("failed: the helper could not register its window class");
        else
            Say("failed: unexpected status line \"%s\"", status.c_str());
        ReportExit(h);
        return 1;
    }
    Say("registered");

    for (int i = 1; i <= presses; ++i) {
        std::string line;
        Read r = ReadLine(h, kPressDeadlineMs, line);
        if (r == Read::Line && line == LINE_PRESS) {
            Say("press %d", i);
            continue;
        }
        if (r == Read::Line)
            Say("unexpected line \"%s\"", line.c_str());
        else
            Say(r == Read::Closed ? "the helper ended" : "no press in time");
        Quit(h, quitCode);
        return 1;
    }
    return Quit(h, quitCode) ? 0 : 1;
}
