// Until caller/linux is on main: the few of its calls the Linux bench
// makes, by the same names, so that the bench moves to it by dropping this
// folder. Letters only, with Ctrl, Shift and Alt.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace caller {

constexpr int kDeadlineMs = 10000;

std::string BesideUs(const std::string &name);
std::string HelperPath();
std::string Escaped(const std::string &bytes);
double NowUs();

class Helper {
public:
    Helper() = default;
    Helper(const Helper &) = delete;
    Helper &operator=(const Helper &) = delete;
    ~Helper();
    bool Start(const std::vector<std::string> &argv);
    // Bytes up to and including the next "\n", or whatever came by the deadline or the end.
    std::string ReadLine(int timeoutMs = kDeadlineMs);
    std::string ReadToEnd(int timeoutMs = kDeadlineMs);
    bool AtEnd() const { return eof_ && unread_.empty(); }
    bool Write(const std::string &bytes);
    void CloseInput();
    bool WaitExit(int &status, int timeoutMs = kDeadlineMs);
    bool Signal(int signal);
    pid_t pid() const { return pid_; }

private:
    bool Fill(int timeoutMs);
    pid_t pid_ = -1;
    int output_ = -1, input_ = -1;
    bool eof_ = false, reaped_ = false;
    int status_ = 0;
    std::string unread_;
};

uint8_t KeycodeOf(uint32_t keysym);
bool KeycodesDown(const std::vector<uint8_t> &codes);
bool KeycodesUp(const std::vector<uint8_t> &codes);
bool KeysDown(unsigned mods, unsigned vk);
bool KeysUp(unsigned mods, unsigned vk);
bool Press(unsigned mods, unsigned vk, int times = 1);

}  // namespace caller
