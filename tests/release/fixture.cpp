// A tiny exe that the PE check must accept when built like main2.exe, and
// reject, naming the property, when built with one fault (see CMakeLists.txt).
#include <windows.h>

#ifdef WRITABLE_CODE
// Code in a section that is also writable: what self-patching code leaves.
__asm__(".section .wx,\"wx\"\n\tret\n\t.text");
#endif

#ifdef SHARED_DATA
// Writable data shared by every process that loads the image.
__asm__(".section .shared,\"dws\"\n\t.byte 1\n\t.text");
#endif

#ifdef CXX_RUNTIME
#include <string>
#endif

#ifdef LEAK
// A build-tree path that reached the binary, as __FILE__ or an assert does.
__attribute__((used)) static const char leak[] = LEAK;
#endif

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR lpCmdLine, int)
{
#if defined(OTHER_DLL)
    // A call that pulls in a DLL outside the allowed three.
    return (int)(INT_PTR)CommandLineToArgvW((LPCWSTR)lpCmdLine, NULL);
#elif defined(CXX_RUNTIME)
    return (int)std::to_string(lpCmdLine[0]).size();
#else
    return lpCmdLine[0];
#endif
}
