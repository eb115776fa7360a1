// An app that starts the helper and then dies, for the tests.
//   caller_parent [--job | --serve] KEY
// Starts main2.exe KEY (from beside itself) on its own standard output, with
// --job inside a job object that kills it once the job's last handle closes.
// With --serve it starts main2.exe --serve instead, on a pipe for its input
// that only this process can write, and asks it for Ctrl+KEY as id 1.
// Writes "pid tid" of the helper as a line, lets it run, and waits to be terminated.
#include "caller.h"
#include "protocol.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    bool useJob = argc == 3 && strcmp(argv[1], "--job") == 0;
    bool serve = argc == 3 && strcmp(argv[1], "--serve") == 0;
    if (argc != 2 && !useJob && !serve) {
        fprintf(stderr, "usage: caller_parent [--job | --serve] KEY\n");
        return 2;
    }

    // The job handle is never closed: when this process ends, however it
    // ends, the system closes it, and the helper goes with it.
    HANDLE job = nullptr;
    if (useJob) {
        job = CreateJobObjectA(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!job || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            fprintf(stderr, "job: error %lu\n", GetLastError());
            return 3;
        }
    }

    // The helper writes straight to whoever reads us.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    // The serve form's input: the system closes our end when we end, however we end.
    HANDLE input = INVALID_HANDLE_VALUE, childInput = INVALID_HANDLE_VALUE;
    if (serve) {
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        if (!CreatePipe(&childInput, &input, &sa, 0) || !SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0)) {
            fprintf(stderr, "pipe: error %lu\n", GetLastError());
            return 3;
        }
    }
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childInput;
    si.hStdOutput = out;
    si.hStdError = INVALID_HANDLE_VALUE;
    std::string commandLine = caller::Quoted(caller::HelperPath()) + " " + (serve ? SERVE_ARGUMENT : argv[argc - 1]);
    PROCESS_INFORMATION pi;
    // Suspended, so that it is in the job before it can do anything.
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &si,
                        &pi)) {
        fprintf(stderr, "start: error %lu\n", GetLastError());
        return 4;
    }
    if (job && !AssignProcessToJobObject(job, pi.hProcess)) {
        fprintf(stderr, "assign: error %lu\n", GetLastError());
        TerminateProcess(pi.hProcess, 1);
        return 5;
    }
    printf("%lu %lu\n", pi.dwProcessId, pi.dwThreadId);
    fflush(stdout);
    ResumeThread(pi.hThread);
    if (serve) {
        CloseHandle(childInput);
        std::string add = std::string(WORD_ADD " 1 ") + argv[2] + " 2\n";
        DWORD n;
        if (!WriteFile(input, add.data(), (DWORD)add.size(), &n, nullptr)) {
            fprintf(stderr, "write: error %lu\n", GetLastError());
            return 6;
        }
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    return 0;
}
