// The helper's lines on standard output, for both programs: each written in
// one piece and flushed at once, since the caller reads a pipe, which is
// block-buffered, and would otherwise wait for a buffer that may never fill.
#pragma once

#include <stddef.h>

// A whole line, its line break included.
void WriteLine(const char *line);

// Each platform's own: all `n` bytes to standard output at once, whatever
// its mode, a non-blocking pipe's included, or none once nobody reads it.
void WriteWhole(const char *bytes, size_t n);

// "WORD ID": the serve form's replies and events. ID is the signed number
// the platform gave (a foreign hotkey message may carry any).
void WriteEvent(const char *word, long id);

// "refused ID ERROR": the platform's error, unsigned as it gives it.
void WriteRefused(long id, unsigned long error);
// "WORD ID ERROR", such as "lost ID ERROR".
void WriteEventError(const char *word, long id, unsigned long error);
