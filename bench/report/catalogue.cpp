// Every figure's name and goal, once, for both platforms' runs and the
// report: a run may only add a figure listed here, and the report lists each
// platform's figures in this order, showing one its run did not measure as —.
// How each limit is built is said in bench/README.md.
#include "figures.h"

namespace bench {

namespace {

// Words for the third field of a row, where a bare true or false would say nothing. kMeasurement
// marks the rows listed as the measurements behind the ratios, such as p50_us, while
// press_p50_vs_floor, a ratio, is a kFigure. These and the two constants below are all plain
// bools, so the compiler does not notice when the third and fourth fields change places: kFigure,
// kGoal written the wrong way round would read as true, false, a measurement without a goal.
constexpr bool kFigure = false, kMeasurement = true;
// Words for the fourth field, which says whether the number after it is a goal. The flag is needed
// because 0 is a goal in its own right: helper_missed has kGoal and 0, so no press may be missed,
// whereas hook_missed has kNoGoal and the same 0, which there only fills the field. Each kNoGoal
// row carries 0, and each kMeasurement row is kNoGoal. A row that gains a goal therefore needs
// both its flag and its number changed.
constexpr bool kGoal = true, kNoGoal = false;

}  // namespace

// Hands out the one shared list, which callers can read but not change. The rows of both platforms
// stand in it together, told apart by the first field, "windows" or "linux"; the latter is the
// spelling WriteRun gives its Run. Each Linux name also begins with "linux_" and no Windows name
// does, so a name is unique across the whole list. A new row should keep to that, and its place
// matters as much as its text, since the order is the one readers see.
const std::vector<Entry> &Catalogue()
{
    // Built on the first call and kept until the program ends; being local to the function, it is
    // ready even for a caller that runs while other files' globals are still being set up. A
    // goal's number is in the unit its figure's name gives: 20000 for release_p50_us is 20 ms,
    // while 1.1 for linux_startup_vs_empty is a ratio, as of 11 ms against 10 ms. The last field
    // adds words to some goals, such as "every N" to the 1 of hotkeys_helpers. Names such as
    // hotkeys_missed_at_32 are fixed text and do not follow kMostHotkeys.
    static const std::vector<Entry> all = {
        // Windows, under Wine: the presses.
        {"windows", "press_p50_vs_floor", kFigure, kNoGoal, 0, ""},
        {"windows", "press_p99_vs_floor", kFigure, kNoGoal, 0, ""},
        {"windows", "pipe_p50_vs_floor", kFigure, kNoGoal, 0, ""},
        {"windows", "serve_p50_vs_floor", kFigure, kNoGoal, 0, ""},
        {"windows", "hook_p50_vs_floor", kFigure, kNoGoal, 0, ""},
        {"windows", "poll_p50_vs_floor", kFigure, kNoGoal, 0, ""},
        {"windows", "poll_p99_vs_floor", kFigure, kNoGoal, 0, ""},
        {"windows", "press_p50_vs_hook", kFigure, kGoal, 1, ""},
        {"windows", "press_p99_vs_poll", kFigure, kGoal, 0.33, ""},
        {"windows", "press_p50_vs_limit", kFigure, kGoal, 1, ""},
        {"windows", "serve_p50_vs_limit", kFigure, kGoal, 1, ""},
        {"windows", "helper_missed", kFigure, kGoal, 0, ""},
        {"windows", "serve_missed", kFigure, kGoal, 0, ""},
        {"windows", "hook_missed", kFigure, kNoGoal, 0, ""},
        {"windows", "poll_missed", kFigure, kNoGoal, 0, ""},
        {"windows", "node_p50_us", kFigure, kNoGoal, 0, ""},
        {"windows", "node_p99_us", kFigure, kNoGoal, 0, ""},
        {"windows", "node_p50_vs_chain", kFigure, kGoal, 1.15, ""},
        {"windows", "release_p50_us", kFigure, kGoal, 20000, ""},
        {"windows", "release_p99_us", kFigure, kNoGoal, 0, ""},
        {"windows", "release_early", kFigure, kGoal, 0, ""},
        // Windows: what a design costs besides its presses.
        {"windows", "startup_vs_empty", kFigure, kNoGoal, 0, ""},
        {"windows", "startup_vs_window", kFigure, kGoal, 1.05, ""},
        {"windows", "idle_cpu_ms", kFigure, kGoal, 0, "helper and serve"},
        {"windows", "typing_cpu_ms", kFigure, kNoGoal, 0, ""},
        {"windows", "typing_cpu_vs_hook", kFigure, kGoal, 0.1, ""},
        {"windows", "serve_typing_cpu_vs_hook", kFigure, kGoal, 0.1, ""},
        {"windows", "held_cpu_ms", kFigure, kGoal, 20, ""},
        {"windows", "memory_kb", kFigure, kNoGoal, 0, ""},
        {"windows", "size_vs_empty", kFigure, kGoal, 1.3, ""},
        // Windows: N hotkeys of one Node.js app.
        {"windows", "register_all_ms", kFigure, kNoGoal, 0, ""},
        {"windows", "hotkeys_register_32_vs_1", kFigure, kGoal, 1.5, ""},
        {"windows", "hotkeys_helpers", kFigure, kGoal, 1, "every N"},
        {"windows", "hotkeys_memory_kb", kFigure, kGoal, 4, "private per_hotkey"},
        {"windows", "hotkeys_missed_at_32", kFigure, kGoal, 0, ""},
        {"windows", "hotkeys_crossed_at_32", kFigure, kGoal, 0, ""},
        {"windows", "hotkeys_press_p50_32_vs_1", kFigure, kGoal, 1.2, ""},
        {"windows", "hotkeys_idle_cpu_ms", kFigure, kGoal, 0, ""},
        // Windows: the measurements behind the ratios.
        {"windows", "p50_us", kMeasurement, kNoGoal, 0, ""},
        {"windows", "p99_us", kMeasurement, kNoGoal, 0, ""},
        {"windows", "floor_queued_at_return", kMeasurement, kNoGoal, 0, ""},
        {"windows", "node_split_p50_us", kMeasurement, kNoGoal, 0, ""},
        {"windows", "node_pipe_round_trip_us", kMeasurement, kNoGoal, 0, ""},
        {"windows", "release_split_p50_us", kMeasurement, kNoGoal, 0, ""},
        {"windows", "startup_median_ms", kMeasurement, kNoGoal, 0, ""},
        {"windows", "typing_cpu_ms_by_GetProcessTimes", kMeasurement, kNoGoal, 0, ""},
        {"windows", "bench_own_typing_cpu_ms", kMeasurement, kNoGoal, 0, ""},
        {"windows", "sync_press_retries", kMeasurement, kNoGoal, 0, ""},
        {"windows", "sync_press_ms", kMeasurement, kNoGoal, 0, ""},
        {"windows", "exe_kb", kMeasurement, kNoGoal, 0, ""},
        {"windows", "size_by_section_bytes", kMeasurement, kNoGoal, 0, ""},
        {"windows", "size_by_source_bytes", kMeasurement, kNoGoal, 0, ""},
        {"windows", "counted_typing", kMeasurement, kNoGoal, 0, ""},
        {"windows", "counted_serve", kMeasurement, kNoGoal, 0, ""},
        {"windows", "hotkeys_press_p50_us", kMeasurement, kNoGoal, 0, ""},
        {"windows", "hotkeys_press_p99_us", kMeasurement, kNoGoal, 0, ""},

        // Linux, on X11: the presses and releases.
        {"linux", "linux_press_p50_vs_floor", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_press_p99_vs_floor", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_pipe_p50_vs_floor", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_record_p50_vs_floor", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_poll_p50_vs_floor", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_press_p50_vs_record", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_press_p99_vs_poll", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_press_p50_vs_limit", kFigure, kGoal, 1, ""},
        {"linux", "linux_helper_missed", kFigure, kGoal, 0, ""},
        {"linux", "linux_record_missed", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_poll_missed", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_release_p50_us", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_release_p99_us", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_release_p50_vs_press", kFigure, kGoal, 1.1, ""},
        {"linux", "linux_release_early", kFigure, kGoal, 0, ""},
        {"linux", "linux_node_p50_us", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_node_p99_us", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_node_p50_vs_chain", kFigure, kGoal, 1.25, ""},
        // Linux: N hotkeys in one helper.
        {"linux", "linux_register_all_ms", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_register_32_vs_1", kFigure, kGoal, 1.5, ""},
        {"linux", "linux_private_kb", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_memory_32_vs_1", kFigure, kGoal, 1.2, ""},
        // Linux under Wayland, through the portal's stand-in on a private bus.
        {"linux", "linux_portal_press_p50_us", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_portal_press_p99_us", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_portal_press_p50_vs_signal", kFigure, kGoal, 1.2, ""},
        {"linux", "linux_portal_release_p50_us", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_portal_release_p99_us", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_portal_release_p50_vs_signal", kFigure, kGoal, 1.2, ""},
        {"linux", "linux_portal_missed", kFigure, kGoal, 0, ""},
        {"linux", "linux_portal_bind_ms", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_portal_bind_32_vs_1", kFigure, kGoal, 1.5, ""},
        {"linux", "linux_portal_bind_vs_dbus", kFigure, kNoGoal, 0, ""},
        // Linux: what it costs besides its presses.
        {"linux", "linux_idle_cpu_ms", kFigure, kGoal, 0, "helper"},
        {"linux", "linux_typing_cpu_ms", kFigure, kGoal, 0, "helper"},
        {"linux", "linux_hold_typed_missed", kFigure, kGoal, 0, ""},
        {"linux", "linux_hold_own_key_passed", kFigure, kGoal, 0, ""},
        {"linux", "linux_hold_cpu_ms", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_hold_typing_cpu_ms", kFigure, kNoGoal, 0, ""},
        {"linux", "linux_startup_vs_empty", kFigure, kGoal, 1.1, ""},
        {"linux", "linux_size_kb", kFigure, kNoGoal, 0, ""},
        // Linux: the measurements behind the ratios.
        {"linux", "linux_p50_us", kMeasurement, kNoGoal, 0, ""},
        {"linux", "linux_p99_us", kMeasurement, kNoGoal, 0, ""},
        {"linux", "linux_release_split_p50_us", kMeasurement, kNoGoal, 0, ""},
        {"linux", "linux_node_pipe_round_trip_us", kMeasurement, kNoGoal, 0, ""},
        {"linux", "linux_startup_median_ms", kMeasurement, kNoGoal, 0, ""},
        {"linux", "linux_peak_rss_kb", kMeasurement, kNoGoal, 0, ""},
        {"linux", "linux_portal_dbus_us", kMeasurement, kNoGoal, 0, ""},
        {"linux", "linux_portal_asked_p50_us", kMeasurement, kNoGoal, 0, ""},
        {"linux", "linux_portal_dbus_bind_ms", kMeasurement, kNoGoal, 0, ""},
    };
    // Returned by reference, so a call copies nothing once the list is built. As the vector is
    // const and static, its rows never move, and a caller may hold on to a reference or pointer to
    // one for the rest of the run.
    return all;
}

}  // namespace bench
