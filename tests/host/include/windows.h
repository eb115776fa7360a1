// Stand-in for the few Win32 declarations main2.cpp and serve.cpp use, so
// that the same source builds natively for the host tests. Written from what the program
// expects of them; the calls are recorded and scripted by fake_win32.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define WINAPI
#define WINAPIV
#define CALLBACK

// An int rather than a bool, because GetMessageA answers through it in three ways: above zero for
// a message, 0 for quit and -1 for an error. A bool would turn -1 into a plain true.
typedef int BOOL;
typedef uint8_t BYTE;
typedef int16_t SHORT;
typedef unsigned int UINT;
typedef uint16_t WORD;
typedef uint16_t ATOM;
// Exactly 32 bits. An unsigned long is 64 bits wide on many 64-bit hosts, and values meant to be
// cut or to wrap at 32 bits would not be.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef void *LPVOID;
typedef DWORD *LPDWORD;
typedef size_t SIZE_T;
typedef uintptr_t UINT_PTR;
// As wide as a pointer, so on a 64-bit host a quit code such as 0x100000007 fits here whole and is
// cut to 7 only when it becomes an int exit status.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

// Distinct handle types, so that a handle passed in the wrong place does not compile.
typedef struct HINSTANCE__ *HINSTANCE;
typedef struct HWND__ *HWND;
typedef struct HICON__ *HICON;
// The same type as HICON, so the compiler cannot tell a cursor passed as an icon; only a
// comparison of the handle values can.
typedef HICON HCURSOR;
typedef struct HBRUSH__ *HBRUSH;
typedef struct HMENU__ *HMENU;
// A plain void pointer: the typed handles above convert to it without a cast, so a mix-up here
// compiles.
typedef void *HANDLE;
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK *TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef DWORD(WINAPI *LPTHREAD_START_ROUTINE)(LPVOID);
typedef uintptr_t ULONG_PTR;
typedef void(CALLBACK *PAPCFUNC)(ULONG_PTR);
// Only ever passed as NULL here.
typedef struct _OVERLAPPED *LPOVERLAPPED;
typedef struct _SECURITY_ATTRIBUTES *LPSECURITY_ATTRIBUTES;

typedef struct {
    LONG x, y;
} POINT;

typedef struct {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG;

typedef struct {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXA;

#define FALSE 0
#define TRUE 1

#ifndef NULL
#define NULL 0
#endif

// Carries a resource number in the pointer itself, cut to 16 bits: 32512 becomes the address
// 0x7F00. Such a value must be read as a number and never followed as a string.
#define MAKEINTRESOURCEA(i) ((LPSTR)(uintptr_t)(WORD)(i))
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
// A class background given as a system colour is this index plus one, so COLOR_WINDOW reaches
// hbrBackground as 6; the added one keeps index 0 apart from a null brush.
#define COLOR_WINDOW 5

#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_TIMER 0x0113
#define WM_HOTKEY 0x0312
#define WM_APP 0x8000

#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_POPUP 0x80000000u
#define WS_VISIBLE 0x10000000u
#define CW_USEDEFAULT ((int)0x80000000)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOW 5
#define SW_SHOWDEFAULT 10

// One bit each, to be joined with OR: Ctrl and Shift give 2 | 4 = 6, and all five give 16399.
#define MOD_ALT 0x0001
#define MOD_CONTROL 0x0002
#define MOD_SHIFT 0x0004
#define MOD_WIN 0x0008
#define MOD_NOREPEAT 0x4000

// Wraps to 0xFFFFFFF6 as a DWORD. It tells GetStdHandle which stream is wanted and is not a handle
// itself.
#define STD_INPUT_HANDLE ((DWORD)-10)
#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003

#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_HOTKEY_ALREADY_REGISTERED 1409L

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
// The result of an alertable wait that ended because a queued call ran, not because a message or
// an object is ready.
#define WAIT_IO_COMPLETION 0x000000C0L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define QS_ALLINPUT 0x04FF
#define MWMO_ALERTABLE 0x0002
// Makes the wait return for input that is already in the queue, even if an earlier PeekMessageA
// has seen it; without it only newly arrived input would wake the wait.
#define MWMO_INPUTAVAILABLE 0x0004
#define THREAD_SET_CONTEXT 0x0010

#define ZeroMemory(p, n) memset((p), 0, (n))

HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
ATOM RegisterClassExA(const WNDCLASSEXA *lpwcx);
HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
                     int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk);
BOOL GetMessageA(MSG *lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL PeekMessageA(MSG *lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL TranslateMessage(const MSG *lpMsg);
LRESULT DispatchMessageA(const MSG *lpMsg);
LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL UnregisterHotKey(HWND hWnd, int id);
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);
SHORT GetAsyncKeyState(int vKey);
void PostQuitMessage(int nExitCode);
BOOL PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
DWORD MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE *pHandles, DWORD dwMilliseconds, DWORD dwWakeMask,
                                  DWORD dwFlags);
DWORD GetLastError(void);
DWORD GetTickCount(void);

HANDLE GetStdHandle(DWORD nStdHandle);
DWORD GetFileType(HANDLE hFile);
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped);
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId);
BOOL CloseHandle(HANDLE hObject);
DWORD GetCurrentThreadId(void);
HANDLE OpenThread(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwThreadId);
DWORD QueueUserAPC(PAPCFUNC pfnAPC, HANDLE hThread, ULONG_PTR dwData);
DWORD SleepEx(DWORD dwMilliseconds, BOOL bAlertable);
void Sleep(DWORD dwMilliseconds);
BOOL WriteFile(HANDLE hFile, const void *lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped);
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount, LONG lMaximumCount,
                        LPCSTR lpName);
BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LONG *lpPreviousCount);
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

// Defined by the program; the declaration lets the tests call it as an ordinary function, with the
// command-line tail in lpCmdLine.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
