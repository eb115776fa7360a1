// A peer design with the helper's interface: the same arguments, lines and
// exit status, but a low-level keyboard hook that sees every key, as the
// helper processes of some keyboard-listener libraries are built.
#include <windows.h>

#include "protocol.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

static int keyVal;
static bool ctrl, others;  // Ctrl held; Shift, Alt or Win held

static void WriteLine(const char *line)
{
    fputs(line, stdout);
    fflush(stdout);
}

static LRESULT CALLBACK KeyboardProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HC_ACTION) {
        const KBDLLHOOKSTRUCT *k = (const KBDLLHOOKSTRUCT *)lParam;
        bool down = wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN;
        switch (k->vkCode) {
        // A line per modifier, its left and right keys beside it.
        // clang-format off
        case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
            ctrl = down;
            break;
        case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT:
        case VK_MENU: case VK_LMENU: case VK_RMENU:
        case VK_LWIN: case VK_RWIN:
            others = down;
            break;
        // clang-format on
        default:
            // Ctrl alone with the key, as a registered hotkey would match it.
            if (down && (int)k->vkCode == keyVal && ctrl && !others)
                WriteLine(LINE_PRESS "\n");
        }
    }
    return CallNextHookEx(NULL, nCode, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    MSG msg;
    (void)hPrevInstance;
    (void)nCmdShow;
    ZeroMemory(&msg, sizeof(msg));
    long key = strtol(lpCmdLine, NULL, 10);
    keyVal = key > INT_MAX ? INT_MAX : key < INT_MIN ? INT_MIN : (int)key;

    // The hook runs on this thread, called through its message loop.
    if (SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardProc, hInstance, 0))
        WriteLine(LINE_REGISTERED "\n");
    else
        WriteLine(LINE_REFUSED "\n");

    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return (int)msg.wParam;
}
