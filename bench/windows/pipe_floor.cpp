// The cost of the channel alone: one line on standard output for each byte
// read from standard input, written the way the helper writes its lines.
// Ends when the writer closes its end.
#include <windows.h>

#include "protocol.h"

#include <stdio.h>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    (void)hInstance;
    (void)hPrevInstance;
    (void)lpCmdLine;
    (void)nCmdShow;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char c;
    DWORD n;
    while (ReadFile(in, &c, 1, &n, NULL) && n == 1) {
        fputs(LINE_PRESS "\n", stdout);
        fflush(stdout);
    }
    return 0;
}
