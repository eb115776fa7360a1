// Reads the serve form's command lines:
//   add ID VK MODS     remove ID
// Fields are split by one or more blanks (space, tab), blanks before and
// after are ignored, numbers are plain decimal digits, and a CR just before
// the LF is dropped. Anything else is an invalid command, never an error.
#include "command.h"

#include "protocol.h"

#include <string.h>

// Above every field's range; a longer run of digits stays here instead of wrapping.
static const unsigned long kTooBig = 0x10000;

void ResetCommandReader(CommandReader *reader) { memset(reader, 0, sizeof *reader); }

// The field just read is over: keep its number (the word is kept as it comes).
static void EndField(CommandReader *reader)
{
    reader->inField = false;
    if (reader->fields >= 2 && reader->fields <= 4)
        reader->numbers[reader->fields - 2] = reader->value;
}

static bool IsWord(const CommandReader *reader, const char *word)
{
    return reader->wordLength == strlen(word) && memcmp(reader->word, word, reader->wordLength) == 0;
}

static void Finish(const CommandReader *reader, Command *command)
{
    memset(command, 0, sizeof *command);
    command->kind = COMMAND_INVALID;
    if (reader->bad)
        return;
    unsigned long id = reader->numbers[0];
    if (id < 1 || id > COMMAND_MAX_ID)
        return;
    if (reader->fields == 4 && IsWord(reader, WORD_ADD)) {
        unsigned long vk = reader->numbers[1], mods = reader->numbers[2];
        if (vk < 1 || vk > 254 || (mods & ~(unsigned long)MODS_KNOWN) != 0)
            return;
        command->kind = COMMAND_ADD;
        command->vk = (unsigned)vk;
        command->mods = (unsigned)mods;
    } else if (reader->fields == 2 && IsWord(reader, WORD_REMOVE)) {
        command->kind = COMMAND_REMOVE;
    } else {
        return;
    }
    command->id = (unsigned)id;
}

bool ReadCommandByte(CommandReader *reader, unsigned char c, Command *command)
{
    if (c == '\n') {
        if (reader->inField)
            EndField(reader);
        Finish(reader, command);
        ResetCommandReader(reader);
        return true;
    }
    // A CR anywhere but before the LF is a control character like any other.
    if (reader->cr)
        reader->bad = true;
    reader->cr = c == '\r';
    if (reader->cr || reader->bad)
        return false;

    if (c == ' ' || c == '\t') {
        if (reader->inField)
            EndField(reader);
        return false;
    }
    if (c < 0x20 || c == 0x7f) {
        reader->bad = true;
        return false;
    }
    if (!reader->inField) {
        reader->inField = true;
        reader->value = 0;
        if (++reader->fields > 4) {
            reader->bad = true;
            return false;
        }
    }
    if (reader->fields == 1) {
        if (reader->wordLength == sizeof reader->word)
            reader->bad = true;  // longer than any word
        else
            reader->word[reader->wordLength++] = (char)c;
    } else if (c >= '0' && c <= '9') {
        reader->value = reader->value * 10 + (c - '0');
        if (reader->value > kTooBig)
            reader->value = kTooBig;
    } else {
        reader->bad = true;
    }
    return false;
}
