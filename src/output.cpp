// The helper's lines, formatted here by hand: a number is all they hold, and
// neither program then needs a printf of its runtime.
#include "output.h"

#include "protocol.h"

#include <string.h>

void WriteLine(const char *line) { WriteWhole(line, strlen(line)); }

static char *PutWord(char *p, const char *word)
{
    while (*word != '\0')
        *p++ = *word++;
    return p;
}

// " N" at p, with a minus sign when `negative`; returns the end.
static char *PutNumber(char *p, unsigned long magnitude, bool negative)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    *p++ = ' ';
    if (negative)
        *p++ = '-';
    while (count > 0)
        *p++ = digits[--count];
    return p;
}

static char *PutId(char *p, long id)
{
    return PutNumber(p, id < 0 ? 0UL - (unsigned long)id : (unsigned long)id, id < 0);
}

// Ends the line at p and writes it.
static void Finish(char *line, char *p)
{
    *p++ = '\n';
    *p = '\0';
    WriteLine(line);
}

void WriteEvent(const char *word, long id)
{
    char line[48];  // the longest word, a sign and 20 digits, the LF and the NUL
    Finish(line, PutId(PutWord(line, word), id));
}

void WriteEventError(const char *word, long id, unsigned long error)
{
    char line[72];  // the longest word, two numbers of 20 digits and a sign, the LF and the NUL
    Finish(line, PutNumber(PutId(PutWord(line, word), id), error, false));
}

void WriteRefused(long id, unsigned long error) { WriteEventError(WORD_REFUSED, id, error); }
