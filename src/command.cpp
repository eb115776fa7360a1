// Reads the serve form's command lines:
//   add ID VK MODS [DESCRIPTION]     remove ID     configure
// Fields are split by one or more blanks (space, tab), blanks before and
// after are ignored, numbers are plain decimal digits, and a CR just before
// the LF is dropped. An add's description is the rest of its line, blanks
// inside it kept, a tab among them. A last line without its LF is a line.
// Anything else is an invalid command, never an error.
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
    // A description that ends inside a character is not UTF-8.
    if (reader->bad || reader->utf8Left != 0)
        return;
    if (reader->fields == 1 && IsWord(reader, WORD_CONFIGURE)) {
        command->kind = COMMAND_CONFIGURE;
        return;
    }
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
        command->descriptionLength = reader->descriptionLength - reader->blanks;
        memcpy(command->description, reader->description, command->descriptionLength);
    } else if (reader->fields == 2 && !reader->inDescription && IsWord(reader, WORD_REMOVE)) {
        command->kind = COMMAND_REMOVE;
    } else {
        return;
    }
    command->id = (unsigned)id;
}

// Whether byte c may come next in UTF-8 (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF), as D-Bus strings must be.
static bool NextUtf8(CommandReader *reader, unsigned char c)
{
    if (reader->utf8Left > 0) {
        if (c < reader->utf8Low || c > reader->utf8High)
            return false;
        reader->utf8Left--;
        reader->utf8Low = 0x80;
        reader->utf8High = 0xBF;
        return true;
    }
    reader->utf8Low = 0x80;
    reader->utf8High = 0xBF;
    if (c < 0x80)
        return true;
    if (c >= 0xC2 && c <= 0xDF) {
        reader->utf8Left = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        reader->utf8Left = 2;
        if (c == 0xE0)
            reader->utf8Low = 0xA0;
        if (c == 0xED)
            reader->utf8High = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        reader->utf8Left = 3;
        if (c == 0xF0)
            reader->utf8Low = 0x90;
        if (c == 0xF4)
            reader->utf8High = 0x8F;
    } else {
        return false;
    }
    return true;
}

// One byte of an add's description, which begins at its first byte that is no blank.
static void DescriptionByte(CommandReader *reader, unsigned char c)
{
    bool blank = c == ' ' || c == '\t';
    // The blanks at the end are dropped: only those with more after them must fit.
    if (blank && reader->descriptionLength == COMMAND_MAX_DESCRIPTION) {
        reader->blanksLost = true;
        return;
    }
    if (reader->blanksLost || reader->descriptionLength == COMMAND_MAX_DESCRIPTION ||
        (!blank && (c < 0x20 || c == 0x7f || !NextUtf8(reader, c))) || (blank && reader->utf8Left != 0)) {
        reader->bad = true;
        return;
    }
    reader->description[reader->descriptionLength++] = (char)c;
    reader->blanks = blank ? reader->blanks + 1 : 0;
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
    reader->begun = true;
    // A CR anywhere but before the LF is a control character like any other.
    if (reader->cr)
        reader->bad = true;
    reader->cr = c == '\r';
    if (reader->cr || reader->bad)
        return false;
    if (reader->inDescription) {
        DescriptionByte(reader, c);
        return false;
    }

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
        // After an add's MODS comes its description, and nothing after anything else.
        if (reader->fields == 4 && IsWord(reader, WORD_ADD)) {
            reader->inDescription = true;
            DescriptionByte(reader, c);
            return false;
        }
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

bool FinishCommandInput(CommandReader *reader, Command *command)
{
    return reader->begun && ReadCommandByte(reader, '\n', command);
}
