/*
 * Turns a program's arguments, given as slices of text with a length, into the serve form or the
 * one-key form, or refuses them. A raw tail goes through SplitTail first; ReadArguments then picks
 * the form from the first slice and leaves each value to its own reader. Slices and appId point
 * into the caller's text, which must outlive them.
 */
#include "arguments.h"

#include "protocol.h"

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

// Whether the argument is `word`, and nothing more.
static bool Is(const Argument *arg, const char *word)
{
    return arg->length == strlen(word) && memcmp(arg->text, word, arg->length) == 0;
}

int SplitTail(const char *tail, Argument *args)
{
    int n = 0;
    for (;;) {
        while (isspace((unsigned char)*tail))
            tail++;
        // A tail cut off here cannot pass for a shorter one, since ReadArguments refuses four
        // arguments in either form.
        if (*tail == '\0' || n == MAX_ARGUMENTS)
            return n;
        args[n].text = tail;
        args[n].length = FirstArgumentLength(tail);
        // Not zero, as the text here starts with a non-blank, so the loop moves on.
        tail += args[n++].length;
    }
}

bool ReadArguments(const Argument *args, int n, Arguments *arguments)
{
    arguments->serve = false;
    arguments->appId = NULL;
    arguments->keyVal = 0;
    arguments->mods = MODS_CONTROL;
    if (n >= 1 && Is(&args[0], SERVE_ARGUMENT)) {
        // An app id for the desktop portal may follow, and nothing else.
        arguments->serve = true;
        if (n == 3 && Is(&args[1], APP_ID_ARGUMENT) && IsAppId(args[2].text, args[2].length))
            arguments->appId = args[2].text;
        // "--serve --app-id" without a valid id leaves appId NULL and is refused here.
        return n == 1 || arguments->appId != NULL;
    }
    // Must come before ReadKeyCode, which would read such a word as 0.
    if (n >= 1 && IsUnknownOption(args[0].text, args[0].length))
        return false;
    // Whatever follows the number in the first argument is ignored.
    if (n >= 1)
        arguments->keyVal = ReadKeyCode(args[0].text);
    return n <= 1 || (n == 2 && ReadModifiers(args[1].text, args[1].length, &arguments->mods));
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
    // A trailing dot leaves start set: "org." fails by it, "org" by its single element.
    return !start && elements >= 2;
}

bool IsUnknownOption(const char *arg, size_t length)
{
    const size_t serveLength = sizeof SERVE_ARGUMENT - 1;
    bool quoted = length >= 1 && arg[0] == '"';
    // The opening quote counts as an offset of 0 or 1, so a quoted option needs three bytes.
    bool option = length >= quoted + 2u && arg[quoted] == '-' && arg[quoted + 1] == '-';
    return option && !(length == serveLength && memcmp(arg, SERVE_ARGUMENT, serveLength) == 0);
}

size_t FirstArgumentLength(const char *tail)
{
    size_t n = 0;
    bool quoted = false;
    // An unclosed quote takes the rest of the tail, blanks included.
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

bool ReadModifiers(const char *arg, size_t length, unsigned *mods)
{
    size_t i = 0;
    unsigned long value = 0;
    // Capped above every known bit, so that no run of digits wraps into a known value.
    for (; i < length && isdigit((unsigned char)arg[i]); i++)
        value = value > MODS_KNOWN ? value : value * 10 + (unsigned long)(arg[i] - '0');
    size_t digits = i;
    while (i < length && isspace((unsigned char)arg[i]))
        i++;
    // The digit count tells an empty argument from "0"; on refusal *mods keeps its old value.
    if (digits == 0 || i != length || (value & ~(unsigned long)MODS_KNOWN) != 0)
        return false;
    *mods = (unsigned)value;
    return true;
}
