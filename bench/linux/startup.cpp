// Start-up and size: the helper against an empty program that opens the
// display and answers one line, each started as a caller starts them.
#include "bench.h"

using caller::Helper;
using caller::NowUs;

namespace bench {

namespace {

// Started, its first command written at once, timed to its answer; then its
// input closed, which ends it.
double TimeStart(const std::string &exe, const std::vector<std::string> &args)
{
    Helper h;
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), args.begin(), args.end());
    double t0 = NowUs();
    if (!h.Start(argv))
        Fail("could not start %s", exe.c_str());
    std::string line;
    if (!h.Write(Fmt("add 1 %u %u\n", kStartKey, kCtrl)) || !NextLine(h, caller::kDeadlineMs, line))
        Fail("%s did not answer its first command", exe.c_str());
    double t = NowUs() - t0;
    if (line != "registered 1")
        Fail("%s wrote \"%s\" for its first command", exe.c_str(), caller::Escaped(line).c_str());
    h.CloseInput();
    int code;
    if (!h.WaitExit(code) || code != 0)
        Fail("%s did not end with status 0 when its input closed", exe.c_str());
    return t;
}

}  // namespace

// In turns, so that drift hits both alike.
void StartUps(Results &r)
{
    std::string helper = HelperOrFail(), empty = caller::BesideUs("bench_linux_empty");
    for (int i = 0; i < r.scale.starts; ++i) {
        if (i % 2) {
            r.startHelper.push_back(TimeStart(helper, {"--serve"}));
            r.startEmpty.push_back(TimeStart(empty, {}));
        } else {
            r.startEmpty.push_back(TimeStart(empty, {}));
            r.startHelper.push_back(TimeStart(helper, {"--serve"}));
        }
        Progress(i + 1, r.scale.starts);
    }
}

void Sizes(Results &r)
{
    r.emptyKb = FileKb(caller::BesideUs("bench_linux_empty"));
    r.helperKb = FileKb(caller::HelperPath());
    Progress(1, 1);
}

}  // namespace bench
