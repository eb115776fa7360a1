// Start-up and size: the helper against empty exes built with its flags.
#include "designs.h"

#include <stddef.h>
#include <string.h>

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

// Each section's bytes in the file, by name, and the headers' under "headers".
std::vector<std::pair<std::string, double>> FileSections(const char *exe)
{
    std::string path = caller::BesideUs(exe);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        Fail("cannot open %s", exe);
    std::vector<unsigned char> bytes(65536);
    DWORD n = 0;
    BOOL read = ReadFile(file, bytes.data(), (DWORD)bytes.size(), &n, nullptr);
    CloseHandle(file);
    bytes.resize(read ? n : 0);
    auto within = [&](size_t offset, size_t size) {
        if (offset + size > bytes.size())
            Fail("%s ends inside its headers", exe);
    };
    // The little-endian field of `size` bytes (at most 4) at `offset`.
    auto at = [&](size_t offset, size_t size) -> DWORD {
        within(offset, size);
        DWORD v = 0;
        memcpy(&v, &bytes[offset], size < sizeof v ? size : sizeof v);
        return v;
    };
    DWORD pe = at(0x3C, 4);
    if (at(0, 2) != IMAGE_DOS_SIGNATURE || at(pe, 4) != IMAGE_NT_SIGNATURE)
        Fail("%s is no PE file", exe);
    DWORD count = at(pe + 6, 2), optional = at(pe + 20, 2);
    size_t table = pe + 24 + optional;
    std::vector<std::pair<std::string, double>> sections = {
        {"headers", (double)at(pe + 24 + offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfHeaders), 4)}};
    for (DWORD i = 0; i < count; ++i) {
        size_t header = table + i * sizeof(IMAGE_SECTION_HEADER);
        within(header, sizeof(IMAGE_SECTION_HEADER));
        std::string name((const char *)&bytes[header], strnlen((const char *)&bytes[header], 8));
        sections.push_back({name, (double)at(header + offsetof(IMAGE_SECTION_HEADER, SizeOfRawData), 4)});
    }
    return sections;
}

// The compiled size of each of main2's objects, written at build time.
const std::pair<const char *, int> kParts[] = {
#include "main2_parts.inc"
};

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
    // Section by section, main2's bytes less the empty exe's of that name;
    // those of the same size in both are left out.
    auto empty = FileSections(kEmptyExe);
    for (const auto &section : FileSections(kHelperExe)) {
        double bytes = section.second;
        for (const auto &e : empty)
            if (e.first == section.first)
                bytes -= e.second;
        if (bytes != 0)
            r.sizeBySection.push_back({section.first, bytes});
    }
    for (const auto &part : kParts)
        r.sizeBySource.push_back({part.first, (double)part.second});
    Progress(1, 1);
}

}  // namespace bench
