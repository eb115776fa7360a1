// The schedule's clock, and the platform the run is on.
#include "bench.h"

namespace bench {

void SleepUntil(double us)
{
    for (;;) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, WM_HOTKEY - 1, PM_REMOVE) ||
               PeekMessageA(&m, nullptr, WM_HOTKEY + 1, 0xFFFFFFFF, PM_REMOVE))
            DispatchMessageA(&m);
        double left = us - caller::NowUs();
        if (left <= 0)
            return;
        // Whole milliseconds asleep; only the last fraction is spent spinning.
        Sleep(left >= 1200 ? (DWORD)((left - 200) / 1000) : 0);
    }
}

std::string Platform()
{
    typedef const char *(CDECL * Version)(void);
    Version v = (Version)(void *)GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version");
    return v ? std::string("Wine ") + v() : "Windows";
}

}  // namespace bench
