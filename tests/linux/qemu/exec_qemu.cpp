// Preloaded into every process of the arm64 test runs, arm64 (under
// qemu-aarch64) and x86-64 alike: it starts an arm64 program through
// qemu-aarch64, as binfmt_misc would. This kernel runs no arm64 program by
// itself, and binfmt_misc is the machine's, not the build's: without it an
// arm64 test could not start its helper, nor arm64 Node.js the helper or
// another Node.js. Everything else goes to execve untouched.
//   LD_PRELOAD='<dir>/$PLATFORM/libexec_qemu.so', built for x86_64 and aarch64
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef QEMU_AARCH64
#error "QEMU_AARCH64 names the emulator"
#endif

extern char **environ;

namespace {

// What the kernel would run, were it an arm64 kernel: a program without its
// run bits gets EACCES from the real execve, as anywhere.
bool IsArm64Program(const char *path)
{
    if (access(path, X_OK) != 0)
        return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    Elf64_Ehdr header;
    bool arm64 = read(fd, &header, sizeof header) == (ssize_t)sizeof header &&
                 memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_machine == EM_AARCH64;
    close(fd);
    return arm64;
}

int RealExecve(const char *path, char *const argv[], char *const envp[])
{
    return (int)syscall(SYS_execve, path, argv, envp);
}

// qemu-aarch64 -L / -0 ARGV0 PATH ARGS...: the arm64 libraries are at their
// multiarch places under /, and the program sees its own argv[0].
int ExecArm64(const char *path, char *const argv[], char *const envp[])
{
    size_t argc = 0;
    while (argv[argc])
        ++argc;
    char **args = (char **)malloc((argc + 6) * sizeof *args);
    if (args == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    size_t n = 0;
    args[n++] = (char *)QEMU_AARCH64;
    args[n++] = (char *)"-L";
    args[n++] = (char *)"/";
    args[n++] = (char *)"-0";
    args[n++] = argc > 0 ? argv[0] : (char *)path;
    args[n++] = (char *)path;
    for (size_t i = 1; i < argc; ++i)
        args[n++] = argv[i];
    args[n] = nullptr;
    RealExecve(QEMU_AARCH64, args, envp);
    int saved = errno;
    free(args);
    errno = saved;
    return -1;
}

#ifdef __aarch64__
// The process's name is the program's, as an arm64 kernel names it, not
// qemu-aarch64: a caller looking for its helper by name finds it.
__attribute__((constructor)) void NameAfterProgram()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return;
    path[n] = '\0';
    const char *name = strrchr(path, '/');
    prctl(PR_SET_NAME, name ? name + 1 : path, 0, 0, 0);
}
#endif

}  // namespace

extern "C" int execve(const char *path, char *const argv[], char *const envp[])
{
    if (IsArm64Program(path))
        return ExecArm64(path, argv, envp);
    return RealExecve(path, argv, envp);
}

// glibc's own exec calls reach its execve inside libc, past this one.
extern "C" int execv(const char *path, char *const argv[]) { return execve(path, argv, environ); }

extern "C" int execvpe(const char *file, char *const argv[], char *const envp[])
{
    if (strchr(file, '/') != nullptr)
        return execve(file, argv, envp);
    const char *dirs = getenv("PATH");
    if (dirs == nullptr)
        dirs = "/usr/local/bin:/usr/bin:/bin";
    int failure = ENOENT;
    for (const char *dir = dirs;; ++dir) {
        const char *end = strchrnul(dir, ':');
        char path[4096];
        size_t length = (size_t)(end - dir);
        if (length + strlen(file) + 2 <= sizeof path) {
            memcpy(path, dir, length);
            path[length] = '/';
            strcpy(path + length + 1, file);
            execve(path, argv, envp);
            // Not there, or not ours: on to the next; anything else is the answer.
            if (errno != ENOENT && errno != ENOTDIR && errno != EACCES)
                return -1;
            if (errno == EACCES)
                failure = EACCES;
        }
        if (*end == '\0')
            break;
        dir = end;
    }
    errno = failure;
    return -1;
}

extern "C" int execvp(const char *file, char *const argv[]) { return execvpe(file, argv, environ); }

// execl and its kin: the same with the arguments listed.
namespace {

int ExecList(const char *path, const char *first, va_list more, bool withEnv, bool search)
{
    va_list count;
    va_copy(count, more);
    size_t argc = first ? 1 : 0;
    while (first && va_arg(count, char *))
        ++argc;
    va_end(count);
    char **argv = (char **)malloc((argc + 1) * sizeof *argv);
    if (argv == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    size_t n = 0;
    if (first) {
        argv[n++] = (char *)first;
        while (char *arg = va_arg(more, char *))
            argv[n++] = arg;
    }
    argv[n] = nullptr;
    char *const *envp = withEnv ? va_arg(more, char *const *) : environ;
    int rc = search ? execvpe(path, argv, envp) : execve(path, argv, envp);
    int saved = errno;
    free(argv);
    errno = saved;
    return rc;
}

}  // namespace

extern "C" int execl(const char *path, const char *arg, ...)
{
    va_list more;
    va_start(more, arg);
    int rc = ExecList(path, arg, more, false, false);
    va_end(more);
    return rc;
}

extern "C" int execle(const char *path, const char *arg, ...)
{
    va_list more;
    va_start(more, arg);
    int rc = ExecList(path, arg, more, true, false);
    va_end(more);
    return rc;
}

extern "C" int execlp(const char *file, const char *arg, ...)
{
    va_list more;
    va_start(more, arg);
    int rc = ExecList(file, arg, more, false, true);
    va_end(more);
    return rc;
}
