// Plays a helper that fails to set itself up, for what the real one cannot
// be made to do on a working desktop, or that splits its lines. The key code
// it is given picks how:
//   1  writes "-2" and ends with 1 (window class refused)
//   2  writes nothing and ends with 1 (window refused)
//   3  writes nothing and never ends (hung)
//   4  writes "0" and one "786", each CR and LF in writes of their own, then hangs
//   5  writes "0", then ends with 3 (a helper that goes while its hotkey is in use)
#include <windows.h>

#include "protocol.h"

#include <stdlib.h>

namespace {

void Write(const char *bytes)
{
    DWORD n;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, lstrlenA(bytes), &n, nullptr);
}

}  // namespace

int main(int argc, char **argv)
{
    int how = argc > 1 ? atoi(argv[1]) : 0;
    if (how == 1) {
        Write(LINE_NO_CLASS "\r\n");
        return 1;
    }
    if (how == 5) {
        Write(LINE_REGISTERED "\r\n");
        return 3;
    }
    if (how == 4) {
        // A pause between the writes, so that a reader gets them in reads of their own.
        static const char *const parts[] = {LINE_REGISTERED "\r", "\n", LINE_PRESS "\r", "\n"};
        for (const char *part : parts) {
            Write(part);
            Sleep(100);
        }
    }
    if (how == 3 || how == 4)
        Sleep(INFINITE);
    return 1;
}
