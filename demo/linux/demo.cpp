// Shows the Linux helper at work, as an app would use it: start it for
// Ctrl+A, press Ctrl+A three times, end it with SIGTERM, and print every
// byte the pipe got and the exit status. Then the serve form: Ctrl+Shift+K
// registered, pressed and let go, and the end of its input.
#include "caller.h"
#include "protocol.h"

#include <signal.h>
#include <stdio.h>

static bool OneKey()
{
    caller::Helper helper;
    printf("starting   %s 65\n", caller::HelperPath().c_str());
    if (!helper.StartHelper({"65"}))
        return false;
    std::string all = helper.ReadLine();
    printf("status     \"%s\"\n", caller::Escaped(all).c_str());
    for (int i = 1; i <= 3; ++i) {
        caller::Press(MODS_CONTROL, 'A');
        std::string line = helper.ReadLine();
        all += line;
        printf("Ctrl+A #%d  \"%s\"\n", i, caller::Escaped(line).c_str());
    }
    helper.Signal(SIGTERM);
    all += helper.ReadToEnd();
    int status = -1;
    if (!helper.WaitExit(status))
        return false;
    printf("pipe got   \"%s\" (%zu bytes)\nexit       %d\n", caller::Escaped(all).c_str(), all.size(), status);
    return all == "0\n786\n786\n786\n" && status == 0;
}

static bool Serve()
{
    caller::Helper helper;
    printf("\nstarting   %s --serve\n", caller::HelperPath().c_str());
    if (!helper.StartHelper({SERVE_ARGUMENT}))
        return false;
    std::string all;
    helper.Write("add 1 75 6\n");
    all += helper.ReadLine();
    caller::Press(MODS_CONTROL | MODS_SHIFT, 'K');
    all += helper.ReadLine();
    all += helper.ReadLine();
    helper.CloseInput();
    all += helper.ReadToEnd();
    int status = -1;
    if (!helper.WaitExit(status))
        return false;
    printf("wrote      \"add 1 75 6\\n\", pressed Ctrl+Shift+K, closed its input\n");
    printf("pipe got   \"%s\"\nexit       %d\n", caller::Escaped(all).c_str(), status);
    return all == "registered 1\npress 1\nrelease 1\n" && status == 0;
}

int main()
{
    bool oneKey = OneKey();
    return oneKey && Serve() ? 0 : 1;
}
