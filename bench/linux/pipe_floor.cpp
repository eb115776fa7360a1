// The cost of the channel alone: one line on standard output for each byte
// read from standard input, written as the helper writes its lines. Ends
// when the writer closes its end.
#include <stdio.h>
#include <unistd.h>

int main()
{
    char c;
    while (read(0, &c, 1) == 1) {
        fputs("press 1\n", stdout);
        fflush(stdout);
    }
    return 0;
}
