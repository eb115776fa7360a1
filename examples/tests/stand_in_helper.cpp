// Plays a helper that fails to set itself up, for what the real one cannot
// be made to do on a working desktop. The key code it is given picks how:
//   1  writes "-2" and ends with 1 (window class refused)
//   2  writes nothing and ends with 1 (window refused)
//   3  writes nothing and never ends (hung)
#include <windows.h>

#include <stdlib.h>

int main(int argc, char **argv)
{
    int how = argc > 1 ? atoi(argv[1]) : 0;
    if (how == 1) {
        DWORD n;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "-2\r\n", 4, &n, nullptr);
        return 1;
    }
    if (how == 3)
        Sleep(INFINITE);
    return 1;
}
