// sd-bus, libsystemd's D-Bus library, loaded when the desktop portal is
// wanted: the helper then needs libsystemd only under Wayland, and on X11
// starts on a system without it. Each function is called as sd.name(...),
// with the library's own prototypes.
#pragma once

#include <systemd/sd-bus.h>

// clang-format off
#define SD_BUS_FUNCTIONS(X) \
    X(sd_bus_open_user) X(sd_bus_flush_close_unref) X(sd_bus_get_unique_name) X(sd_bus_get_fd) \
    X(sd_bus_get_events) X(sd_bus_get_timeout) X(sd_bus_process) \
    X(sd_bus_call_async) X(sd_bus_slot_unref) X(sd_bus_message_new_method_call) \
    X(sd_bus_message_append) X(sd_bus_message_open_container) X(sd_bus_message_close_container) \
    X(sd_bus_message_read) X(sd_bus_message_enter_container) X(sd_bus_message_exit_container) \
    X(sd_bus_message_peek_type) X(sd_bus_message_skip) X(sd_bus_message_unref) X(sd_bus_message_get_error) \
    X(sd_bus_message_is_method_error) X(sd_bus_message_get_path) X(sd_bus_error_free) X(sd_bus_error_has_name) \
    X(sd_bus_call) X(sd_bus_send) X(sd_bus_add_match_async)
// clang-format on

struct SdBus {
#define SD_BUS_POINTER(name) decltype(&::name) name;
    SD_BUS_FUNCTIONS(SD_BUS_POINTER)
#undef SD_BUS_POINTER
};

extern SdBus sd;

// Loads libsystemd.so.0 and every function above; false if any is missing.
bool LoadSdBus();
