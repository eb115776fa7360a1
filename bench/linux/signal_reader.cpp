// The reference for the real desktop's portal: a program of the bench's own
// on the same bus that reads the very Activated and Deactivated the helper
// reads (the portal broadcasts them) and writes "press" or "release" for
// each of the shortcut it is given, on the same sd-bus, doing nothing else.
//   bench_linux_signal_reader SHORTCUT_ID
// Writes "0" once it listens; ends when its input does.
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <systemd/sd-bus.h>

namespace {

const char *shortcut;

int OnSignal(sd_bus_message *m, void *userdata, sd_bus_error *)
{
    const char *session = nullptr, *id = nullptr;
    if (sd_bus_message_read(m, "os", &session, &id) < 0 || strcmp(id, shortcut) != 0)
        return 0;
    const char *line = userdata != nullptr ? "press\n" : "release\n";
    if (write(STDOUT_FILENO, line, strlen(line)) < 0)
        return 0;
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    shortcut = argv[1];
    sd_bus *bus = nullptr;
    const std::string rule =
        "type='signal',sender='org.freedesktop.portal.Desktop',"
        "interface='org.freedesktop.portal.GlobalShortcuts',path='/org/freedesktop/portal/desktop',"
        "member=";
    if (sd_bus_open_user(&bus) < 0 ||
        sd_bus_add_match(bus, nullptr, (rule + "'Activated'").c_str(), OnSignal, (void *)1) < 0 ||
        sd_bus_add_match(bus, nullptr, (rule + "'Deactivated'").c_str(), OnSignal, nullptr) < 0)
        return 1;
    if (write(STDOUT_FILENO, "0\n", 2) != 2)
        return 1;
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sd_bus_get_fd(bus), POLLIN, 0}};
    for (;;) {
        int r;
        while ((r = sd_bus_process(bus, nullptr)) > 0) {
        }
        if (r < 0)
            return 1;
        fds[1].events = (short)sd_bus_get_events(bus);
        if (poll(fds, 2, -1) < 0)
            return 1;
        char buf[64];
        if (fds[0].revents != 0 && read(STDIN_FILENO, buf, sizeof buf) <= 0)
            break;
    }
    sd_bus_flush_close_unref(bus);
    return 0;
}
