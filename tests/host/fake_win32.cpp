// The stand-in's Win32 calls: each records what it was given and answers
// what the test chose.
#include "fake_win32.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace fake {

World world;

namespace {

int readFd = -1;
std::string received;

// Everything the reader end has got so far; never waits.
const std::string &Drain()
{
    char buf[4096];
    ssize_t n;
    while (readFd >= 0 && (n = read(readFd, buf, sizeof buf)) > 0)
        received.append(buf, (size_t)n);
    return received;
}

std::string Resource(HINSTANCE module, LPCSTR id)
{
    return std::to_string(reinterpret_cast<uintptr_t>(module)) + ":" + std::to_string(reinterpret_cast<uintptr_t>(id));
}

// Leaves a pattern where WinMain's locals will be, so that one used before it
// is set shows as garbage instead of a lucky zero.
__attribute__((noinline)) void DirtyStack()
{
    volatile unsigned char junk[16384];
    for (size_t i = 0; i < sizeof junk; ++i)
        junk[i] = 0xA5;
}

}  // namespace

Step Message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Step s{1, true, MSG{}};
    s.msg.hwnd = hwnd;
    s.msg.message = message;
    s.msg.wParam = wParam;
    s.msg.lParam = lParam;
    return s;
}

Step Quit(WPARAM code)
{
    Step s = Message(nullptr, WM_QUIT, code);
    s.result = 0;
    return s;
}

Step Fail() { return Step{-1, false, MSG{}}; }

Step FailStoring(WPARAM wParam)
{
    Step s = Message(nullptr, 0, wParam);
    s.result = -1;
    return s;
}

void Reset() { world = World(); }

HINSTANCE Instance() { return reinterpret_cast<HINSTANCE>(0x400000); }

Run RunWinMain(const char *tail, int nCmdShow)
{
    fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0)
        return Run{-12345, "pipe failed", ""};
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    int saved = dup(1);
    dup2(fds[1], 1);
    close(fds[1]);
    readFd = fds[0];
    received.clear();

    std::string cmdLine(tail);
    Run run;
    DirtyStack();
    run.exitStatus = WinMain(Instance(), reinterpret_cast<HINSTANCE>(0xBAD), &cmdLine[0], nCmdShow);
    run.output = Drain();
    fflush(stdout);
    run.unflushed = Drain().substr(run.output.size());

    dup2(saved, 1);
    close(saved);
    close(readFd);
    readFd = -1;
    return run;
}

}  // namespace fake

using fake::world;

HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    world.calls.push_back("LoadCursorA");
    world.resourceNames.push_back(fake::Resource(hInstance, lpCursorName));
    world.cursorHandedOut = reinterpret_cast<HCURSOR>(0xC500);
    return world.cursorHandedOut;
}

HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName)
{
    world.calls.push_back("LoadIconA");
    world.resourceNames.push_back(fake::Resource(hInstance, lpIconName));
    // A new handle each time, so the test can tell which call filled which field.
    HICON icon = reinterpret_cast<HICON>(0x1C00 + world.iconsHandedOut.size());
    world.iconsHandedOut.push_back(icon);
    return icon;
}

ATOM RegisterClassExA(const WNDCLASSEXA *lpwcx)
{
    world.calls.push_back("RegisterClassExA");
    world.registered = *lpwcx;
    world.registeredName = lpwcx->lpszClassName ? lpwcx->lpszClassName : "";
    return world.classAtom;
}

HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
                     int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    world.calls.push_back("CreateWindowExA");
    world.created.push_back({dwExStyle, lpClassName ? lpClassName : "", lpWindowName ? lpWindowName : "", dwStyle, X, Y,
                             nWidth, nHeight, hWndParent, hMenu, hInstance, lpParam});
    return world.window;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    world.calls.push_back("ShowWindow");
    world.shown.push_back({hWnd, nCmdShow});
    return 0;
}

BOOL RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk)
{
    world.calls.push_back("RegisterHotKey");
    world.hotKeys.push_back({hWnd, id, fsModifiers, vk});
    return world.hotKeyResult;
}

BOOL GetMessageA(MSG *lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    world.calls.push_back("GetMessageA");
    world.fetches.push_back({hWnd, wMsgFilterMin, wMsgFilterMax});
    // The program is about to wait: whatever it wrote must be with the reader now.
    world.outputAtFetch.push_back(fake::Drain());
    // Past the end of the script: stop the program with a code no test expects.
    if (world.script.empty()) {
        world.overran = true;
        *lpMsg = fake::Quit(fake::kOverrun).msg;
        return 0;
    }
    fake::Step step = world.script.front();
    world.script.pop_front();
    if (step.store)
        *lpMsg = step.msg;
    return step.result;
}

BOOL TranslateMessage(const MSG *lpMsg)
{
    world.calls.push_back("TranslateMessage");
    world.translated.push_back(lpMsg->message);
    return 0;
}

LRESULT DispatchMessageA(const MSG *lpMsg)
{
    world.calls.push_back("DispatchMessageA");
    world.dispatched.push_back(lpMsg->message);
    // Like the real one: the procedure of the class of the window addressed.
    LRESULT result = 0;
    if (lpMsg->hwnd == world.window && world.registered.lpfnWndProc)
        result = world.registered.lpfnWndProc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
    world.dispatchResults.push_back(result);
    world.outputAfterDispatch.push_back(fake::Drain());
    return result;
}

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    world.calls.push_back("DefWindowProcA");
    // A distinct answer per message, so the test sees it is handed back unchanged.
    LRESULT result = 0x5000 + (LRESULT)Msg + (LRESULT)wParam;
    world.defCalls.push_back({hWnd, Msg, wParam, lParam, result});
    return result;
}
