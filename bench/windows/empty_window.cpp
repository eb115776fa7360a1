// The empty exe plus what any design with a window pays before its first
// line: the same hidden window the helper makes, and no hotkey. It splits the
// helper's start-up into the window's share and the rest.
#include <windows.h>
#include <stdio.h>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    (void)hPrevInstance;
    (void)lpCmdLine;
    (void)nCmdShow;
    WNDCLASSEXA wc;
    ZeroMemory(&wc, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = hInstance;
    wc.lpszClassName = "EmptyWindowClass";
    if (!RegisterClassExA(&wc) ||
        !CreateWindowExA(WS_EX_CLIENTEDGE, "EmptyWindowClass", "", WS_POPUP, 0, 0, 1, 1, NULL, NULL, hInstance, NULL))
        return 1;
    fputs("0\n", stdout);
    fflush(stdout);
    return 0;
}
