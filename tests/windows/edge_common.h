// What the platform tests share.
#pragma once

#include "caller.h"
#include "protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace edge {

// The lines as they come on the wire, escaped.
inline const std::string kZero = LINE_REGISTERED "\\r\\n";
inline const std::string kRefused = LINE_REFUSED "\\r\\n";
inline const std::string kPress = LINE_PRESS "\\r\\n";

// Ends the helper with `code` and checks it wrote nothing more and exits with it.
inline void QuitAndExpectEnd(caller::Helper &helper, WPARAM code)
{
    ASSERT_TRUE(helper.PostQuit(code)) << GetLastError();
    EXPECT_EQ(caller::Escaped(helper.ReadToEnd()), "");
    EXPECT_TRUE(helper.AtEnd()) << "the helper kept its end of the pipe open";
    DWORD exitCode = 0;
    ASSERT_TRUE(helper.WaitExit(exitCode)) << "still running after the quit";
    EXPECT_EQ(exitCode, (DWORD)code);
}

// Milliseconds, finer than GetTickCount, for the figures the load tests print.
class Stopwatch {
public:
    Stopwatch() : startUs_(caller::NowUs()) {}
    double Ms() const { return (caller::NowUs() - startUs_) / 1000.0; }

private:
    double startUs_;
};

// Any window of `pid` that can be seen: a crash or error box would be one.
inline bool HasVisibleWindow(DWORD pid)
{
    struct Search {
        DWORD pid;
        bool found;
    } search = {pid, false};
    EnumWindows(
        [](HWND hwnd, LPARAM lParam) -> BOOL {
            auto *s = reinterpret_cast<Search *>(lParam);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->pid && IsWindowVisible(hwnd))
                s->found = true;
            return !s->found;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace edge
