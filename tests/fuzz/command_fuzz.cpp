// libFuzzer target for the serve form's command reader: command.cpp as the
// exe builds it, under AddressSanitizer and UBSan.
//
// Beyond not crashing, every input must hold to this: a command at every LF
// and at no other byte, and one at the end of the input where bytes came
// after the last LF; every add or remove within its ranges and a configure
// with none of their fields; each line read
// as a plain reference reading of the whole line does; and the same commands
// from readers fed the input in other chunks, taking turns, as they would if
// any state lived outside the CommandReader. A failure prints the line and
// aborts, so libFuzzer keeps the input.
#include "command.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

struct Counts {
    unsigned long long lines, adds, removes, configures, invalid;
} counts;

// Read by scripts that run the fuzzer: what the runs compared, not just how many there were.
void PrintCounts()
{
    fprintf(stderr, "command_fuzz: lines %llu add %llu remove %llu configure %llu invalid %llu\n", counts.lines,
            counts.adds, counts.removes, counts.configures, counts.invalid);
}

std::string Escaped(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02x", c);
        out += c >= 0x20 && c < 0x7f && c != '\\' ? std::string(1, (char)c) : hex;
    }
    return out;
}

[[noreturn]] void Fail(const char *what, const std::string &line, const Command &got, const Command &want)
{
    fprintf(stderr, "command_fuzz: %s\n  line \"%s\"\n  reader    kind %d id %u vk %u mods %u \"%s\"\n", what,
            Escaped(line).c_str(), got.kind, got.id, got.vk, got.mods,
            Escaped(std::string(got.description, got.descriptionLength % (COMMAND_MAX_DESCRIPTION + 1))).c_str());
    fprintf(stderr, "  reference kind %d id %u vk %u mods %u \"%s\"\n", want.kind, want.id, want.vk, want.mods,
            Escaped(std::string(want.description, want.descriptionLength)).c_str());
    PrintCounts();
    abort();
}

// Whether `text` is UTF-8 as RFC 3629 has it, decoded to code points: no
// overlong form, no surrogate, nothing past U+10FFFF.
bool Utf8(const std::string &text)
{
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = (unsigned char)text[i];
        int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        unsigned long point = length == 1 ? lead : lead & (0x7f >> length);
        for (int k = 1; k < length; ++k) {
            unsigned char next = (unsigned char)text[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            point = point << 6 | (next & 0x3f);
        }
        const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

// The rules as a person reads them, on the whole line, with none of the
// reader's shortcuts.
Command Reference(std::string line)
{
    Command invalid;
    memset(&invalid, 0, sizeof invalid);
    invalid.kind = COMMAND_INVALID;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    for (unsigned char c : line)
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return invalid;
    std::vector<std::string> fields(1);
    std::string rest;  // what follows the fourth field and its blanks
    for (size_t i = 0; i < line.size(); ++i) {
        unsigned char c = (unsigned char)line[i];
        if (c == ' ' || c == '\t') {
            if (!fields.back().empty())
                fields.emplace_back();
        } else if (fields.size() == 5) {
            rest = line.substr(i);
            fields.pop_back();
            break;
        } else {
            fields.back() += (char)c;
        }
    }
    if (fields.back().empty())
        fields.pop_back();
    if (fields.empty())
        return invalid;
    if (!rest.empty() && fields[0] != "add")
        return invalid;
    rest.erase(rest.find_last_not_of(" \t") + 1);
    if (rest.size() > COMMAND_MAX_DESCRIPTION || !Utf8(rest))
        return invalid;

    std::vector<unsigned long> numbers;
    for (size_t i = 1; i < fields.size(); ++i) {
        const std::string &field = fields[i];
        if (field.find_first_not_of("0123456789") != std::string::npos)
            return invalid;
        size_t first = field.find_first_not_of('0');
        std::string digits = first == std::string::npos ? "0" : field.substr(first);
        // Seven digits are past every range.
        numbers.push_back(digits.size() > 6 ? 9999999 : std::stoul(digits));
    }
    auto idOk = [&] { return numbers[0] >= 1 && numbers[0] <= 49151; };
    if (fields[0] == "add" && fields.size() == 4) {
        // Alt, Ctrl, Shift, Win, no-repeat.
        const unsigned long modsAllowed = 1 | 2 | 4 | 8 | 16384;
        if (!idOk() || numbers[1] < 1 || numbers[1] > 254 || (numbers[2] & ~modsAllowed) != 0)
            return invalid;
        Command add = invalid;
        add.kind = COMMAND_ADD;
        add.id = (unsigned)numbers[0];
        add.vk = (unsigned)numbers[1];
        add.mods = (unsigned)numbers[2];
        add.descriptionLength = (unsigned)rest.size();
        memcpy(add.description, rest.data(), rest.size());
        return add;
    }
    if (fields[0] == "remove" && fields.size() == 2 && idOk() && rest.empty()) {
        Command remove = invalid;
        remove.kind = COMMAND_REMOVE;
        remove.id = (unsigned)numbers[0];
        return remove;
    }
    if (fields[0] == "configure" && fields.size() == 1 && rest.empty()) {
        Command configure = invalid;
        configure.kind = COMMAND_CONFIGURE;
        return configure;
    }
    return invalid;
}

// Fields that mean something for the kind; the rest are the reader's to leave.
bool Same(const Command &a, const Command &b)
{
    if (a.kind != b.kind)
        return false;
    if (a.kind == COMMAND_INVALID)
        return true;
    return a.id == b.id && (a.kind == COMMAND_REMOVE ||
                            (a.vk == b.vk && a.mods == b.mods && a.descriptionLength == b.descriptionLength &&
                             memcmp(a.description, b.description, a.descriptionLength) == 0));
}

bool InRange(const Command &c)
{
    switch (c.kind) {
    case COMMAND_INVALID:
        return true;
    case COMMAND_ADD:
        if (c.vk < 1 || c.vk > 254 || (c.mods & ~0x400Fu) != 0 || c.descriptionLength > COMMAND_MAX_DESCRIPTION)
            return false;
        for (unsigned i = 0; i < c.descriptionLength; ++i)
            if ((unsigned char)c.description[i] < 0x20 && c.description[i] != '\t')
                return false;
        return c.id >= 1 && c.id <= 49151;
    case COMMAND_REMOVE:
        return c.id >= 1 && c.id <= 49151;
    case COMMAND_CONFIGURE:
        return c.id == 0 && c.vk == 0 && c.mods == 0 && c.descriptionLength == 0;
    }
    return false;
}

// Feeds `bytes` to `reader`, adding each command it gives to `out`; a command
// at any byte but a LF, or none at a LF, is a failure.
void Feed(CommandReader *reader, const uint8_t *bytes, size_t n, std::vector<Command> *out)
{
    for (size_t i = 0; i < n; ++i) {
        Command command;
        command.kind = -1;
        bool got = ReadCommandByte(reader, bytes[i], &command);
        if (got != (bytes[i] == '\n'))
            Fail(got ? "a command before the LF" : "no command at a LF", "", command, command);
        if (got)
            out->push_back(command);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    atexit(PrintCounts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Straight through, as one read.
    CommandReader straight;
    ResetCommandReader(&straight);
    std::vector<Command> commands;
    Feed(&straight, data, size, &commands);

    // The end of the input: a last line without its LF is a command; after a LF, or of nothing, none.
    size_t lastLine = size;
    while (lastLine > 0 && data[lastLine - 1] != '\n')
        lastLine--;
    Command last = {};
    bool finished = FinishCommandInput(&straight, &last);
    if (finished != (lastLine < size))
        Fail(finished ? "a command at the end after a LF" : "no command for a last line without its LF",
             std::string((const char *)data + lastLine, size - lastLine), last, last);
    if (finished)
        commands.push_back(last);
    Command none = {};
    if (FinishCommandInput(&straight, &none))
        Fail("a second command at the same end", "", none, none);

    std::vector<std::string> lines;
    for (size_t i = 0, start = 0; i < size; ++i) {
        if (data[i] != '\n' && i + 1 < size)
            continue;
        size_t end = data[i] == '\n' ? i : size;
        lines.emplace_back((const char *)data + start, end - start);
        start = i + 1;
        const std::string &text = lines.back();
        const Command &got = commands[lines.size() - 1];
        Command want = Reference(text);
        if (!InRange(got))
            Fail("a command out of its ranges", text, got, want);
        if (!Same(got, want))
            Fail("the reader and the reference disagree", text, got, want);
        counts.lines++;
        counts.adds += got.kind == COMMAND_ADD;
        counts.removes += got.kind == COMMAND_REMOVE;
        counts.configures += got.kind == COMMAND_CONFIGURE;
        counts.invalid += got.kind == COMMAND_INVALID;
    }

    // Two readers over the same bytes in turns, a chunk each, the chunks cut
    // where a hash of the input says: 1 to 64 bytes, a new cut every input.
    uint64_t state = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i)
        state = (state ^ data[i]) * 1099511628211ull;
    CommandReader first, second;
    ResetCommandReader(&first);
    ResetCommandReader(&second);
    std::vector<Command> firstCommands, secondCommands;
    for (size_t at = 0; at < size;) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        size_t n = 1 + state % 64;
        if (n > size - at)
            n = size - at;
        Feed(&first, data + at, n, &firstCommands);
        Feed(&second, data + at, n, &secondCommands);
        at += n;
    }
    Command firstLast = {}, secondLast = {};
    if (FinishCommandInput(&first, &firstLast))
        firstCommands.push_back(firstLast);
    if (FinishCommandInput(&second, &secondLast))
        secondCommands.push_back(secondLast);
    if (firstCommands.size() != commands.size() || secondCommands.size() != commands.size())
        Fail("readers fed in chunks found another number of commands", "", last, last);
    for (size_t i = 0; i < commands.size(); ++i) {
        if (!Same(firstCommands[i], commands[i]) || !Same(secondCommands[i], commands[i]))
            Fail("readers fed in chunks, in turns, disagree with one fed straight", lines[i],
                 Same(firstCommands[i], commands[i]) ? secondCommands[i] : firstCommands[i], commands[i]);
    }
    return 0;
}
