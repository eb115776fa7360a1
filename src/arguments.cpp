#include "arguments.h"

#include "protocol.h"

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

bool IsServeArgument(const char *arg)
{
    const size_t length = sizeof SERVE_ARGUMENT - 1;
    return strncmp(arg, SERVE_ARGUMENT, length) == 0 && (arg[length] == '\0' || isspace((unsigned char)arg[length]));
}

bool IsAppId(const char *id, size_t length)
{
    if (length == 0 || length > 255)
        return false;
    int elements = 1;
    bool start = true;  // at the first byte of an element
    for (size_t i = 0; i < length; i++) {
        char c = id[i];
        if (c == '.') {
            if (start)
                return false;
            elements++;
            start = true;
            continue;
        }
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
        if (!letter && !(c >= '0' && c <= '9' && !start))
            return false;
        start = false;
    }
    return !start && elements >= 2;
}

bool IsUnknownOption(const char *arg, size_t length)
{
    const size_t serveLength = sizeof SERVE_ARGUMENT - 1;
    bool quoted = length >= 1 && arg[0] == '"';
    bool option = length >= quoted + 2u && arg[quoted] == '-' && arg[quoted + 1] == '-';
    return option && !(length == serveLength && memcmp(arg, SERVE_ARGUMENT, serveLength) == 0);
}

size_t FirstArgumentLength(const char *tail)
{
    size_t n = 0;
    bool quoted = false;
    for (; tail[n] != '\0' && (quoted || !isspace((unsigned char)tail[n])); n++)
        if (tail[n] == '"')
            quoted = !quoted;
    return n;
}

int ReadKeyCode(const char *arg)
{
    long key = strtol(arg, NULL, 10);
    return key > INT_MAX ? INT_MAX : key < INT_MIN ? INT_MIN : (int)key;
}

bool ReadModifiers(const char *arg, unsigned *mods)
{
    if (!isdigit((unsigned char)*arg))
        return false;
    char *end;
    unsigned long value = strtoul(arg, &end, 10);
    while (isspace((unsigned char)*end))
        end++;
    if ((value & ~(unsigned long)MODS_KNOWN) != 0 || *end != '\0')
        return false;
    *mods = (unsigned)value;
    return true;
}
