// One thread waits in poll() on standard input and the backend's connection
// together: it reads the commands, keeps the table and writes every line, so
// replies keep the order of the commands and nothing is shared. While
// nobody presses a key and no command comes it never wakes.
#include "serve.h"

#include "grab.h"
#include "hotkeys.h"
#include "output.h"
#include "protocol.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

static void WritePress(int id) { WriteEvent(WORD_PRESS, id); }

static void WriteRelease(int id) { WriteEvent(WORD_RELEASE, id); }

static void WriteLost(int id, unsigned long error) { WriteEventError(WORD_LOST, id, error); }

static void WriteRegained(int id) { WriteEvent(WORD_REGAINED, id); }

static short XEvents() { return POLLIN; }

static int XTimeout() { return -1; }

static void WriteAnswer(int id, unsigned long error)
{
    if (error == 0)
        WriteEvent(WORD_REGISTERED, id);
    else
        WriteRefused(id, error);
}

// Adds in a row go out together and are answered with one round trip; any
// other command waits for their answers, so that replies keep their order.
static void XRun(const Command *command)
{
    int id = (int)command->id;
    if (command->kind == COMMAND_ADD && !HasHotkey(id)) {
        StartAdd(id, command->vk, command->mods, WriteAnswer);
        return;
    }
    FinishAdds();
    if (command->kind == COMMAND_REMOVE && HasHotkey(id)) {
        RemoveHotkey(id);
        WriteEvent(WORD_REMOVED, id);
    } else if (command->kind == COMMAND_CONFIGURE) {
        // X grabs are the helper's own: no desktop settings hold them.
        WriteUnconfigurable(CONFIGURE_NOT_PORTAL);
    } else {
        WriteLine(WORD_INVALID "\n");
    }
}

static void XCommandsRead() { FinishAdds(); }

static void XEnd()
{
    RemoveAllHotkeys();
    xcb_disconnect(conn);
}

Backend X11Backend()
{
    onPress = WritePress;
    onRelease = WriteRelease;
    onLost = WriteLost;
    onRegained = WriteRegained;
    Backend backend = {xcb_get_file_descriptor(conn), XEvents, XTimeout, HandleEvents, XRun, XCommandsRead, XEnd, NULL};
    return backend;
}

int Serve(const Backend *backend)
{
    CommandReader reader;
    ResetCommandReader(&reader);
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {backend->fd, 0, 0}};
    for (;;) {
        if (!backend->process())
            return 1;
        fds[1].events = backend->events();
        // A backend that holds input back leaves it in the pipe: the caller's writes then wait.
        fds[0].events = backend->holding != NULL && backend->holding() ? 0 : POLLIN;
        if (poll(fds, 2, backend->timeoutMs()) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        // The backend's news first: what it sent before a command came is
        // handled before that command, as a key pressed before it was.
        if (fds[1].revents != 0 || fds[0].revents == 0)
            continue;
        char buf[4096];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            // Our caller closed its end, or died: a last line without its LF
            // is answered, then every hotkey goes with us.
            Command command;
            if (FinishCommandInput(&reader, &command)) {
                backend->run(&command);
                backend->commandsRead();
            }
            backend->end();
            return 0;
        }
        for (ssize_t i = 0; i < n; i++) {
            Command command;
            if (ReadCommandByte(&reader, (unsigned char)buf[i], &command))
                backend->run(&command);
        }
        backend->commandsRead();
    }
}
