// A private session bus with the portal stand-in on it, for the Linux tests:
// a dbus-daemon of its own (session.conf, in a temporary folder), and
// portal_stand_in.py started directly or left for the bus to start on the
// first call to org.freedesktop.portal.Desktop, as the real portal is. The
// control lines and their replies are in README.md beside this file.
//
//     portal::PortalBus bus(PORTAL_STAND_IN_DIR, portal::PortalBus::Start::Directly);
//     ASSERT_TRUE(bus.ok()) << bus.error();
//     bus.control("answer 1 delay 500");   // "ok"
//     // start the helper with DBUS_SESSION_BUS_ADDRESS=bus.address() ...
//
// The destructor ends the stand-in and the daemon and removes the folder.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace portal {

class PortalBus {
public:
    enum class Start {
        Directly,      // the stand-in is on the bus when the constructor returns
        ByActivation,  // only its service file is there: the first call to the name starts it
    };

    // dir: the folder of portal_stand_in.py, session.conf and the service
    // file template. args: more arguments for the stand-in, such as
    // {"--run", "mode app-id-required on"} (no single quotes in them).
    PortalBus(const std::string &dir, Start start, const std::vector<std::string> &args = {}, int deadline_ms = 10000);
    ~PortalBus();
    PortalBus(const PortalBus &) = delete;
    PortalBus &operator=(const PortalBus &) = delete;

    // False once anything failed; error() says what.
    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    // The bus, for DBUS_SESSION_BUS_ADDRESS.
    const std::string &address() const { return address_; }
    pid_t daemon_pid() const { return daemon_; }

    // Sends one control line and returns its reply line (without the line
    // end), or "" with error() set when none came within timeout_ms. The
    // first call connects, waiting up to timeout_ms for the socket: a stand-in
    // that the bus starts has it only from its first call on.
    std::string control(const std::string &line, int timeout_ms = 10000);

private:
    void launch(const std::string &dir, Start start, const std::vector<std::string> &args, int deadline_ms);
    bool connect_control(int timeout_ms);
    void fail(const std::string &what);

    std::string dir_;  // the temporary folder
    std::string control_path_;
    std::string address_;
    std::string error_;
    std::string pending_;  // read past the last reply
    pid_t daemon_ = -1;
    pid_t stand_in_ = -1;  // started directly only
    int control_ = -1;
};

}  // namespace portal
