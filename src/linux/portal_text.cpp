#include "portal_text.h"

void TriggerText(const char *in, char *out, size_t size)
{
    if (size == 0)
        return;
    size_t max = size - 1 < TRIGGER_TEXT_MAX ? size - 1 : TRIGGER_TEXT_MAX;
    size_t n = 0;
    for (; in[n] != '\0' && n < max; n++) {
        unsigned char c = (unsigned char)in[n];
        out[n] = c < 0x20 || c == 0x7f ? ' ' : (char)c;
    }
    // Cut short before a character whose bytes did not all fit.
    if (in[n] != '\0')
        while (n > 0 && ((unsigned char)in[n] & 0xC0) == 0x80)
            n--;
    out[n] = '\0';
}
