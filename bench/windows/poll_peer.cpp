// A peer design with the helper's interface: the same arguments, lines and
// exit status, but it looks at the keys every 20 ms with GetAsyncKeyState,
// as some scripting-language hotkey libraries do.
#include <windows.h>

#include "protocol.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

static void WriteLine(const char *line)
{
    fputs(line, stdout);
    fflush(stdout);
}

static bool Held(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    MSG msg;
    bool wasDown = false;
    (void)hInstance;
    (void)hPrevInstance;
    (void)nCmdShow;
    ZeroMemory(&msg, sizeof(msg));
    long key = strtol(lpCmdLine, NULL, 10);
    int keyVal = key > INT_MAX ? INT_MAX : key < INT_MIN ? INT_MIN : (int)key;

    // A thread timer: WM_TIMER comes through the loop, and so does WM_QUIT.
    if (SetTimer(NULL, 0, 20, NULL))
        WriteLine(LINE_REGISTERED "\n");
    else
        WriteLine(LINE_REFUSED "\n");

    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == NULL) {
            // One line when Ctrl alone with the key is first seen down.
            bool down = Held(keyVal) && Held(VK_CONTROL) && !Held(VK_SHIFT) && !Held(VK_MENU) && !Held(VK_LWIN) &&
                        !Held(VK_RWIN);
            if (down && !wasDown)
                WriteLine(LINE_PRESS "\n");
            wasDown = down;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return (int)msg.wParam;
}
