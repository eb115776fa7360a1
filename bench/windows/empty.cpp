// The floor for start-up and size: a GUI-subsystem program that writes one
// line, flushed as the helper flushes its lines, and ends.
#include <windows.h>
#include <stdio.h>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    (void)hInstance;
    (void)hPrevInstance;
    (void)lpCmdLine;
    (void)nCmdShow;
    fputs("0\n", stdout);
    fflush(stdout);
    return 0;
}
