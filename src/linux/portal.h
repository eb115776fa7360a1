// The desktop's GlobalShortcuts portal on the session bus, for a Wayland
// session: the app asks for its shortcuts, the desktop may ask the user once,
// then tells of each press (Activated) and release (Deactivated) without the
// app seeing a key.
#pragma once

#include "serve.h"

// Connects to the session bus (DBUS_SESSION_BUS_ADDRESS), registers `appId`
// (or none) with the portal's Registry where it has one, and checks that
// the portal offers GlobalShortcuts. False if there is none to be had.
bool OpenPortal(const char *appId);

// Serves through the portal OpenPortal found.
Backend PortalBackend();
