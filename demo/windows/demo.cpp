// Shows the helper at work, as an app would use it: start it for Ctrl+A,
// press Ctrl+A three times, end it with quit code 7, and print every byte the
// pipe got and the exit status.
#include "caller.h"

#include <stdio.h>

int main()
{
    caller::Helper helper;
    std::string cmd = caller::Quoted(caller::HelperPath()) + " 65";
    printf("starting   %s\n", cmd.c_str());
    if (!helper.Start(cmd)) {
        printf("could not start it (error %lu)\n", GetLastError());
        return 1;
    }
    std::string all = helper.ReadLine();
    printf("status     \"%s\"\n", caller::Escaped(all).c_str());
    if (all != "0\r\n") {
        printf("Ctrl+A was not registered for the helper\n");
        return 1;
    }
    for (int i = 1; i <= 3; ++i) {
        caller::PressCtrl('A');
        std::string line = helper.ReadLine();
        all += line;
        printf("Ctrl+A #%d  \"%s\"\n", i, caller::Escaped(line).c_str());
    }
    helper.PostQuit(7);
    all += helper.ReadToEnd();
    DWORD exitCode = 0;
    if (!helper.WaitExit(exitCode)) {
        printf("still running after the quit\n");
        return 1;
    }
    printf("pipe got   \"%s\" (%zu bytes)\n", caller::Escaped(all).c_str(), all.size());
    printf("exit       %lu\n", exitCode);
    return all == "0\r\n786\r\n786\r\n786\r\n" && exitCode == 7 ? 0 : 1;
}
