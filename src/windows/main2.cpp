// main2: reports presses of a system-wide hotkey on standard output.
//
// The process that starts us passes a virtual-key code, and optionally the
// MOD_ bits of the combination (Ctrl alone without them), and reads our
// standard output through a pipe: one status line, then one line for every
// hotkey message, until it posts us a quit message. Started as
// "main2 --serve" it holds any number of hotkeys instead, as commands on
// standard input ask (serve.cpp).

#include <windows.h>

#include "arguments.h"
#include "output.h"
#include "protocol.h"
#include "serve.h"

// The MODS bits callers write are Windows' own.
static_assert(MOD_ALT == MODS_ALT && MOD_CONTROL == MODS_CONTROL && MOD_SHIFT == MODS_SHIFT && MOD_WIN == MODS_WIN &&
                  MOD_NOREPEAT == MODS_NOREPEAT,
              "MODS bits");

LRESULT CALLBACK WndProc(HWND hwnd, UINT Message, WPARAM wParam, LPARAM lParam)
{
    // Any WM_HOTKEY counts, whoever posted it; the id and keys are not ours to judge.
    if (Message == WM_HOTKEY)
        WriteLine(LINE_PRESS "\n");
    return DefWindowProcA(hwnd, Message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    WNDCLASSEXA wc;
    HWND hwnd;
    MSG msg;
    int keyVal = 0;

    (void)hPrevInstance;
    (void)nCmdShow;

    // A loop that fails before fetching anything must still exit with 0.
    ZeroMemory(&msg, sizeof(msg));

    // "--serve": the second form, which registers nothing until asked; an
    // app id may follow it, which only the Linux desktop portal asks for.
    Argument args[MAX_ARGUMENTS];
    Arguments arguments;
    if (!ReadArguments(args, SplitTail(lpCmdLine, args), &arguments))
        return 2;
    bool serve = arguments.serve;
    keyVal = arguments.keyVal;
    UINT fsModifiers = arguments.mods;

    ZeroMemory(&wc, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = serve ? ServeProc : WndProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = MAIN2_CLASS;
    wc.hIcon = LoadIconA(NULL, IDI_APPLICATION);
    wc.hIconSm = LoadIconA(NULL, IDI_APPLICATION);

    // Exit status 1 on either failure: a start that failed must not look like a clean end.
    if (!RegisterClassExA(&wc)) {
        WriteLine(LINE_NO_CLASS "\n");
        return 1;
    }

    // Never shown: WS_POPUP without WS_VISIBLE, and hidden whatever show command we were given.
    hwnd = CreateWindowExA(WS_EX_CLIENTEDGE, MAIN2_CLASS, "Caption", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, 1, 1, NULL,
                           NULL, hInstance, NULL);
    if (hwnd == NULL)
        return 1;
    ShowWindow(hwnd, SW_HIDE);

    // The serve form registers nothing until a command asks.
    if (serve)
        return Serve(hwnd);

    // A refused combination is reported, but we stay: the caller decides when we go.
    if (RegisterHotKey(hwnd, 1, fsModifiers, keyVal))
        WriteLine(LINE_REGISTERED "\n");
    else
        WriteLine(LINE_REFUSED "\n");

    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return (int)msg.wParam;
}
