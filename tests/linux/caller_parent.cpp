// An app that starts the helper and then dies, for the tests.
//   caller_parent VK
// Starts main2 --serve (from beside itself) on a pipe for its input that
// only this process can write, with its output on ours, and asks it for
// Ctrl+VK as id 1. Writes the helper's pid as a line, and waits to be killed.
#include "caller.h"
#include "protocol.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: caller_parent VK\n");
        return 2;
    }
    // Our end is close-on-exec: when we die, however we die, the helper's input ends.
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0)
        return 3;
    pid_t pid = fork();
    if (pid == 0) {
        std::string helper = caller::HelperPath();
        if (dup2(input[0], STDIN_FILENO) < 0)
            _exit(127);
        execl(helper.c_str(), helper.c_str(), SERVE_ARGUMENT, (char *)nullptr);
        _exit(127);
    }
    close(input[0]);
    if (pid < 0)
        return 4;
    printf("%d\n", (int)pid);
    fflush(stdout);
    std::string add = std::string(WORD_ADD " 1 ") + argv[1] + " 2\n";
    if (write(input[1], add.data(), add.size()) != (ssize_t)add.size())
        return 5;
    for (;;)
        pause();
}
