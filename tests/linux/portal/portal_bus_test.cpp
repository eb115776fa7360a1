// portal_bus itself: the bus comes up, the stand-in answers on its control
// socket, started directly or by activation, and nothing is left running.
#include "portal_bus.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using portal::PortalBus;

// dbus-send's exit status for one call on the bus, which may start the stand-in.
int dbus_send(const std::string &address, const std::string &args)
{
    // The address is quoted because it can contain characters special to the shell, such as ';'.
    // The arguments are not, so that the shell splits them into words.
    std::string command = "dbus-send --bus='" + address + "' --print-reply=literal " + args + " >/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char *get_version = "--dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop "
                          "org.freedesktop.DBus.Properties.Get string:org.freedesktop.portal.GlobalShortcuts "
                          "string:version";

TEST(PortalBus, StartedDirectlyItAnswersAtOnce)
{
    // Outside the block, to be checked once the destructor has run.
    pid_t daemon;
    {
        PortalBus bus(PORTAL_STAND_IN_DIR, PortalBus::Start::Directly);
        ASSERT_TRUE(bus.ok()) << bus.error();
        EXPECT_EQ(bus.address().rfind("unix:", 0), 0u) << bus.address();
        EXPECT_EQ(bus.control("sessions"), "[]");
        EXPECT_EQ(bus.control("mode global-shortcuts off"), "ok");
        EXPECT_NE(dbus_send(bus.address(), get_version), 0);
        EXPECT_EQ(bus.control("mode global-shortcuts on"), "ok");
        EXPECT_EQ(dbus_send(bus.address(), get_version), 0);
        EXPECT_NE(bus.control("calls").find("\"method\": \"Get\""), std::string::npos);
        daemon = bus.daemon_pid();
    }
    // Signal 0 only asks whether the process exists. ESRCH shows that the daemon was reaped as
    // well as ended, since a zombie would still be found.
    EXPECT_EQ(kill(daemon, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(PortalBus, ByActivationTheFirstCallStartsIt)
{
    PortalBus bus(PORTAL_STAND_IN_DIR, PortalBus::Start::ByActivation, {"--run", "answer always 1"});
    ASSERT_TRUE(bus.ok()) << bus.error();
    EXPECT_EQ(dbus_send(bus.address(), get_version), 0);
    EXPECT_EQ(bus.control("wait Get 1 5000"), "ok");
    EXPECT_EQ(bus.control("bogus"), "error unknown command: bogus");
}

TEST(PortalBus, NoCallNoStandInAndTheControlTimesOut)
{
    PortalBus bus(PORTAL_STAND_IN_DIR, PortalBus::Start::ByActivation);
    ASSERT_TRUE(bus.ok()) << bus.error();
    // Nothing called the name, so no socket ever appears and connecting is retried until the 300
    // ms are over.
    EXPECT_EQ(bus.control("sessions", 300), "");
    EXPECT_NE(bus.error().find("within the deadline"), std::string::npos) << bus.error();
}

TEST(PortalBus, AMissingFolderIsAnError)
{
    // Fails on reading session.conf, before a daemon is started; the temporary folder exists by
    // then and goes with the object.
    PortalBus bus("/nonexistent", PortalBus::Start::Directly);
    EXPECT_FALSE(bus.ok());
}

}  // namespace
