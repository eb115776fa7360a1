// The test side of the stand-in: choose what each call answers, run WinMain
// with standard output on a pipe, and read back the calls and the bytes.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

namespace fake {

// One answer of GetMessageA: its result, and the message it stores first (if any).
struct Step {
    BOOL result;
    bool store;
    MSG msg;
};
Step Message(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
Step Quit(WPARAM code);
Step Fail();                      // -1, storing nothing
Step FailStoring(WPARAM wParam);  // -1, after leaving wParam in the record

struct CreateWindowArgs {
    DWORD exStyle;
    std::string className, windowName;
    DWORD style;
    int x, y, width, height;
    HWND parent;
    HMENU menu;
    HINSTANCE instance;
    LPVOID param;
};

struct HotKeyArgs {
    HWND hwnd;
    int id;
    UINT modifiers;
    UINT vk;
};

struct GetMessageArgs {
    HWND filter;
    UINT min, max;
};

struct DefCall {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
};

struct World {
    // Answers, chosen by the test.
    ATOM classAtom = 0xC0DE;
    HWND window = reinterpret_cast<HWND>(0x4A11);
    BOOL hotKeyResult = 1;
    std::deque<Step> script;
    bool overran = false;  // GetMessageA called after the script ran out

    // What the program did.
    std::vector<std::string> calls;
    std::vector<std::string> resourceNames;  // cursor and icon ids, "module:id"
    std::vector<HICON> iconsHandedOut;
    HCURSOR cursorHandedOut = nullptr;
    WNDCLASSEXA registered{};
    std::string registeredName;
    std::vector<CreateWindowArgs> created;
    std::vector<std::pair<HWND, int>> shown;
    std::vector<HotKeyArgs> hotKeys;
    std::vector<GetMessageArgs> fetches;
    std::vector<UINT> translated, dispatched;
    std::vector<LRESULT> dispatchResults;
    std::vector<DefCall> defCalls;

    // Standard output as the reader at the other end of the pipe had it:
    // when each GetMessageA began, and when each dispatched call returned.
    std::vector<std::string> outputAtFetch, outputAfterDispatch;
};

extern World world;

// The quit code GetMessageA hands out once the script has run out.
constexpr WPARAM kOverrun = 0xDEAD;

// Clears the world: default answers, nothing recorded.
void Reset();

struct Run {
    int exitStatus;
    std::string output;     // what had reached the reader when WinMain returned
    std::string unflushed;  // what was still in the stream's buffer then
};
// Calls WinMain with `tail` as the command-line tail, its standard output a
// block-buffered pipe, as under Windows when a caller reads it.
Run RunWinMain(const char *tail, int nCmdShow = SW_SHOWNORMAL);

// The instance handle RunWinMain passes.
HINSTANCE Instance();

}  // namespace fake
