#include "answer_writer.h"

#include "ews_session.h"

#include <string>

AnswerLayout gAnswerLayout;

void AnswerLayout::Begin(FILE* file) {
    file_ = file;
    afterTagEnd_ = false;
    textPending_ = false;
}

bool AnswerLayout::Write(const char* data, size_t size) {
    if (!file_) return true;
    std::string out;
    out.reserve(size + size / 4);
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        // Whether text follows a tag is known only at the next byte, which
        // may come in the next chunk.
        if (afterTagEnd_ && c != '<') textPending_ = true;
        if (c == '<' && textPending_) {
            out += "\r\n";
            textPending_ = false;
        }
        out += c;
        afterTagEnd_ = c == '>';
        if (afterTagEnd_) out += "\r\n";
    }
    return std::fwrite(out.data(), 1, out.size(), file_) == out.size();
}

size_t AnswerWriter(char* data, size_t size, size_t count, void*) {
    KeepaliveCheck();
    const size_t bytes = size * count;
    return gAnswerLayout.Write(data, bytes) ? bytes : 0;
}
