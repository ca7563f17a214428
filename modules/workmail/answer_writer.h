// Writes an EWS answer as it arrives into the answer file, one tag a line and
// element text on a line of its own, so the answer readers can scan it with
// line reads. The layout never depends on where the network split the answer:
// the writer keeps its state from one chunk to the next.
#pragma once

#include <cstddef>
#include <cstdio>

class AnswerLayout {
public:
    // Starts a new answer into `file` (not owned; null discards).
    void Begin(FILE* file);
    // Lays out one chunk; false when a write failed.
    bool Write(const char* data, size_t size);

private:
    FILE* file_ = nullptr;
    bool afterTagEnd_ = false;  // the last byte was a '>'
    bool textPending_ = false;  // element text is open on the current line
};

// The layout of the running transfer; AnswerWriter writes through it.
extern AnswerLayout gAnswerLayout;

// libcurl's write callback: keepalive check, then the chunk through
// gAnswerLayout. A failed write stops the transfer.
size_t AnswerWriter(char* data, size_t size, size_t count, void* context);
