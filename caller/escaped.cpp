// What both platforms' callers show of the bytes a helper wrote: every byte
// visible, so a message tells "0\r\n" from "0\n".
#include <stdio.h>

#include <string>

namespace caller {

std::string Escaped(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += (char)c;
    }
    return out;
}

}  // namespace caller
