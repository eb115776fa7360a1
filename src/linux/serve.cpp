// One thread waits in poll() on standard input and the X connection
// together: it reads the commands, registers, keeps the table and writes
// every line, so replies keep the order of the commands and nothing is
// shared. While nobody presses a key and no command comes it never wakes.
#include "serve.h"

#include "command.h"
#include "grab.h"
#include "hotkeys.h"
#include "output.h"
#include "protocol.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

static void WritePress(int id) { WriteEvent(WORD_PRESS, id); }

static void WriteRelease(int id) { WriteEvent(WORD_RELEASE, id); }

static void Run(const Command *command)
{
    int id = (int)command->id;
    if (command->kind == COMMAND_ADD && !HasHotkey(id)) {
        unsigned long error = AddHotkey(id, command->vk, command->mods);
        if (error == 0)
            WriteEvent(WORD_REGISTERED, id);
        else
            WriteRefused(id, error);
    } else if (command->kind == COMMAND_REMOVE && HasHotkey(id)) {
        RemoveHotkey(id);
        WriteEvent(WORD_REMOVED, id);
    } else {
        WriteLine(WORD_INVALID "\n");
    }
}

int Serve()
{
    onPress = WritePress;
    onRelease = WriteRelease;
    CommandReader reader;
    ResetCommandReader(&reader);
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {xcb_get_file_descriptor(conn), POLLIN, 0}};
    for (;;) {
        // Events a reply brought in are queued already: handle them before sleeping.
        xcb_generic_event_t *event;
        while ((event = xcb_poll_for_event(conn)) != NULL) {
            HandleEvent(event);
            free(event);
        }
        if (xcb_connection_has_error(conn))
            return 1;
        xcb_flush(conn);
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        // The server's news first: what it sent before a command came is
        // handled before that command, as a key pressed before it was.
        if (fds[1].revents != 0 || fds[0].revents == 0)
            continue;
        char buf[4096];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            // Our caller closed its end, or died: every hotkey goes with us.
            RemoveAllHotkeys();
            xcb_disconnect(conn);
            return 0;
        }
        for (ssize_t i = 0; i < n; i++) {
            Command command;
            if (ReadCommandByte(&reader, (unsigned char)buf[i], &command))
                Run(&command);
        }
    }
}
