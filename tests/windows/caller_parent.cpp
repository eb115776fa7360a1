// An app that starts the helper and then dies, for the tests.
//   caller_parent [--job] KEY
// Starts main2.exe KEY (from beside itself) on its own standard output, with
// --job inside a job object that kills it once the job's last handle closes.
// Writes "pid tid" of the helper as a line, lets it run, and waits to be terminated.
#include "caller.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    bool useJob = argc == 3 && strcmp(argv[1], "--job") == 0;
    if (argc != 2 && !useJob) {
        fprintf(stderr, "usage: caller_parent [--job] KEY\n");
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
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = INVALID_HANDLE_VALUE;
    si.hStdOutput = out;
    si.hStdError = INVALID_HANDLE_VALUE;
    std::string commandLine = caller::Quoted(caller::HelperPath()) + " " + argv[argc - 1];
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
    WaitForSingleObject(pi.hProcess, INFINITE);
    return 0;
}
