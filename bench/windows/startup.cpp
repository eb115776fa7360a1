// Start-up and size: the helper against empty exes built with its flags.
#include "designs.h"

using caller::Helper;
using caller::NowUs;

namespace bench {

namespace {

double TimeStart(const std::string &command, bool quit)
{
    Helper h;
    double t0 = NowUs();
    if (!h.Start(command))
        Fail("could not start %s", command.c_str());
    std::string line = h.ReadLine();
    double t = NowUs() - t0;
    if (line != "0\r\n")
        Fail("%s wrote \"%s\"", command.c_str(), caller::Escaped(line).c_str());
    if (quit)
        h.PostQuit(0);
    h.ReadToEnd();
    DWORD code;
    if (!h.WaitExit(code))
        Fail("%s did not end", command.c_str());
    return t;
}

double FileKb(const char *exe)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(caller::BesideUs(exe).c_str(), GetFileExInfoStandard, &a))
        Fail("no %s", exe);
    return a.nFileSizeLow / 1024.0;
}

}  // namespace

// In turns, so that drift hits all alike.
void StartUps(Results &r)
{
    for (int i = 0; i < r.scale.starts; ++i) {
        for (int k = 0; k < 3; ++k) {
            // A row per design.
            // clang-format off
            switch ((i + k) % 3) {
            case 0: r.startEmpty.push_back(TimeStart(Exe(kEmptyExe), false)); break;
            case 1: r.startWindow.push_back(TimeStart(Exe("bench_empty_window.exe"), false)); break;
            default: r.startHelper.push_back(TimeStart(Command(kHelperExe, kStartKey), true));
            }
            // clang-format on
        }
        Progress(i + 1, r.scale.starts);
    }
}

void Sizes(Results &r)
{
    r.helperKb = FileKb(kHelperExe);
    r.emptyKb = FileKb(kEmptyExe);
    r.hookKb = FileKb(kHookExe);
    r.pollKb = FileKb(kPollExe);
    Progress(1, 1);
}

}  // namespace bench
