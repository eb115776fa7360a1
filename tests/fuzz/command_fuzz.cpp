// libFuzzer target for the serve form's command reader: command.cpp as the
// exe builds it, under AddressSanitizer and UBSan.
//
// Beyond not crashing, every input must hold to this: a command at every LF
// and at no other byte, and one at the end of the input where bytes came
// after the last LF; every add or remove within its ranges and a configure
// with none of their fields; each line read
// as a plain reference reading of the whole line does; and the same commands
// from readers fed the input in other chunks, taking turns, as they would if
// any state lived outside the CommandReader. Then the commands are served
// through the serve core by a backend of the fuzzer's own, which answers
// some adds at once and others later, in an order the input picks: the
// lines written must be each command's reply, in the order of the
// commands, none written while an earlier one waits. A failure prints the
// line and aborts, so libFuzzer keeps the input.
#include "command.h"
#include "core.h"
#include "output.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// Standard output, as the queue writes it.
static std::string written;
void WriteWhole(const char *bytes, size_t n) { written.append(bytes, n); }

namespace {

struct Counts {
    unsigned long long lines, adds, removes, configures, invalid, later;
} counts;

// Read by scripts that run the fuzzer: what the runs compared, not just how many there were.
void PrintCounts()
{
    fprintf(stderr, "command_fuzz: lines %llu add %llu remove %llu configure %llu invalid %llu later %llu\n",
            counts.lines, counts.adds, counts.removes, counts.configures, counts.invalid, counts.later);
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

uint64_t Next(uint64_t *state)
{
    *state ^= *state << 13, *state ^= *state >> 7, *state ^= *state << 17;
    return *state;
}

[[noreturn]] void FailOrder(const char *what, const std::string &want)
{
    fprintf(stderr, "command_fuzz: %s\n  written \"%s\"\n  wanted  \"%s\"\n", what, Escaped(written).c_str(),
            Escaped(want).c_str());
    PrintCounts();
    abort();
}

// The model's side of a run: what the core should do with each command,
// and the backend of the fuzzer's own that checks it does.
struct Model {
    struct Hotkey {
        unsigned serial;      // 0 until the core has named its add
        bool waiting;         // its add not yet answered
        unsigned long error;  // the answer it gets, 0 for registered
    };
    std::map<unsigned, Hotkey> table;  // by id, the ids the caller holds
    std::vector<unsigned> later;       // the serials of the adds still waiting
    std::map<unsigned, unsigned long> answers;
    std::vector<std::string> want;               // each command's reply, in order
    std::vector<unsigned> waitsFor;              // the serial each reply waits for, 0 for none, kNotAsked
    std::map<unsigned, size_t> configures;       // by serial, the reply of each configure asked and waiting
    std::vector<unsigned long> configureErrors;  // by reply, the answer its configure gets, 0 for configured
    // What the command being served should make the core call.
    enum { kNothing, kAdd, kRemove, kLeave } expected;
    unsigned id;
    bool waits;
    unsigned long error;
} model;

[[noreturn]] void FailCall(const char *what)
{
    fprintf(stderr, "command_fuzz: the core called the backend's %s where the model wanted %d for id %u\n", what,
            (int)model.expected, model.id);
    PrintCounts();
    abort();
}

void BackendAdd(const Command *command, unsigned serial)
{
    if (model.expected != Model::kAdd || command->id != model.id)
        FailCall("add");
    model.expected = Model::kNothing;
    model.waitsFor.back() = model.waits ? serial : 0;
    if (!model.waits) {
        if (model.error == 0)
            model.table[model.id] = Model::Hotkey{serial, false, 0};
        AddAnswered(serial, model.error);
        return;
    }
    model.table[model.id] = Model::Hotkey{serial, true, model.error};
    model.later.push_back(serial);
    model.answers[serial] = model.error;
}

void BackendRemove(int id)
{
    if (model.expected != Model::kRemove || (unsigned)id != model.id)
        FailCall("remove");
    model.expected = Model::kNothing;
}

void BackendLeave(unsigned serial)
{
    if (model.expected != Model::kLeave || serial != model.waitsFor.back())
        FailCall("leave");
    model.expected = Model::kNothing;
}

// A configure's reply before the core has asked the backend.
const unsigned kNotAsked = ~0u;

bool Waiting(unsigned serial)
{
    return serial == kNotAsked || std::find(model.later.begin(), model.later.end(), serial) != model.later.end();
}

// Asked once the configure's reply comes first: every reply before it ready.
void BackendConfigure(unsigned serial)
{
    size_t r = 0;
    while (r < model.waitsFor.size() && model.waitsFor[r] != kNotAsked)
        r++;
    for (size_t before = 0; before < r; before++)
        if (model.waitsFor[before] != 0 && Waiting(model.waitsFor[before]))
            FailCall("configure, behind a reply that waits");
    if (r == model.waitsFor.size())
        FailCall("configure, with none to ask");
    unsigned long error = model.configureErrors[r];
    // Answered at once, from inside the core's writing, or later.
    if (error % 2 == 0) {
        model.waitsFor[r] = 0;
        ConfigureAnswered(serial, error / 2);
        return;
    }
    model.waitsFor[r] = serial;
    model.configures[serial] = r;
    model.later.push_back(serial);
}

void BackendEnd() {}

const ServeBackend kFuzzBackend = {BackendAdd, BackendRemove, BackendLeave, NULL, NULL, BackendConfigure, BackendEnd};

// The commands served through the core by the fuzzer's backend, which
// registers or refuses each add, at once or later, as `state` says; a
// remove of an add still waiting waits behind it. Each command's reply is
// known when it is run: after every step the lines written must be those
// up to the first reply that still waits, no more and no fewer.
void Serve(const std::vector<Command> &commands, uint64_t state)
{
    model = Model();
    written.clear();
    StartServe(&kFuzzBackend);

    auto check = [&](const char *when) {
        std::string ready;
        for (size_t r = 0; r < model.want.size(); r++) {
            if (model.waitsFor[r] != 0 && Waiting(model.waitsFor[r]))
                break;
            ready += model.want[r];
        }
        if (written != ready)
            FailOrder(when, ready);
    };
    auto answerSome = [&](bool all) {
        while (!model.later.empty()) {
            uint64_t pick = Next(&state);
            if (!all && pick % 3 == 0)
                break;
            size_t k = (size_t)(pick >> 8) % model.later.size();
            unsigned serial = model.later[k];
            model.later.erase(model.later.begin() + (long)k);
            auto configure = model.configures.find(serial);
            if (configure != model.configures.end()) {
                ConfigureAnswered(serial, model.configureErrors[configure->second] / 2);
                model.configures.erase(configure);
                check("after a configure's later answer");
                continue;
            }
            unsigned long error = model.answers[serial];
            for (auto it = model.table.begin(); it != model.table.end(); ++it) {
                if (it->second.serial == serial) {
                    if (error != 0)
                        model.table.erase(it);
                    else
                        it->second.waiting = false;
                    break;
                }
            }
            AddAnswered(serial, error);
            check("after a later answer");
        }
    };

    for (const Command &command : commands) {
        auto found = model.table.find(command.id);
        model.id = command.id;
        model.waitsFor.push_back(0);
        model.configureErrors.push_back(0);
        if (command.kind == COMMAND_CONFIGURE) {
            // Configured or not (7), at once or later: the low bit says when.
            uint64_t pick = Next(&state);
            unsigned long error = pick % 3 == 0 ? 7 : 0;
            bool later = (pick >> 4) % 2 == 0;
            model.configureErrors.back() = error * 2 + later;
            model.waitsFor.back() = kNotAsked;
            model.expected = Model::kNothing;
            model.want.push_back(error == 0 ? "configured\n" : "unconfigurable 7\n");
        } else if (command.kind == COMMAND_ADD && found == model.table.end()) {
            uint64_t pick = Next(&state);
            model.expected = Model::kAdd;
            model.error = pick % 4 == 0 ? 10 : 0;
            model.waits = (pick >> 4) % 2 == 0;
            counts.later += model.waits;
            model.want.push_back(model.error == 0 ? "registered " + std::to_string(command.id) + "\n"
                                                  : "refused " + std::to_string(command.id) + " 10\n");
        } else if (command.kind == COMMAND_REMOVE && found != model.table.end()) {
            Model::Hotkey hotkey = found->second;
            // A waiting add's id is given up now: a later add of it is a new hotkey.
            model.table.erase(found);
            model.expected = hotkey.waiting ? Model::kLeave : Model::kRemove;
            model.waitsFor.back() = hotkey.waiting ? hotkey.serial : 0;
            model.want.push_back(hotkey.error == 0 ? "removed " + std::to_string(command.id) + "\n" : "invalid\n");
        } else {
            model.expected = Model::kNothing;
            model.want.push_back("invalid\n");
        }
        ServeCommand(&command);
        if (model.expected != Model::kNothing)
            FailCall("nothing");
        check("after a command");
        if (Next(&state) % 4 == 0)
            answerSome(false);
    }
    answerSome(true);
    if (WaitingReplies() != 0)
        FailOrder("replies left in the queue after every answer", "");
    EndServe();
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
    Serve(commands, state | 1);
    return 0;
}
