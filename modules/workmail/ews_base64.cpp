/*
 * Decodes base64 content out of EWS answer files. DecodeElementToFile finds the first line that
 * begins with the element's opening tag. It decodes the following line four characters at a time
 * through DecodeBase64Quad and writes the bytes to the output file. When asked, it then rewinds
 * the answer to read t:IsRead. Both decoders rest on com_Decode_MimeLine.
 */
#include "ews_base64.h"

#include "answer_readers.h"

#include "velcore_intl.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// The t:IsRead value of the answer: 1 true, 0 otherwise, -1 when it has none.
int ReadFlag(FILE* answer) {
    std::rewind(answer);
    char line[kAnswerLineMax + 1];
    while (std::fgets(line, sizeof line, answer)) {
        if (strncasecmp(line, "<t:IsRead>", 10) != 0) continue;
        // The value is taken from the line after the tag, so the answer must have its value on a
        // line of its own.
        return std::fgets(line, sizeof line, answer) && strncasecmp(line, "true", 4) == 0;
    }
    return -1;
}

}  // namespace

int DecodeBase64Quad(const char* Quad, size_t Length, unsigned char Out[3]) {
    // The zeroed five-byte buffer gives the decoder a NUL-terminated group even for a short tail;
    // only the first three decoded bytes are copied out.
    char group[5] = {};
    std::memcpy(group, Quad, Length < 4 ? Length : 4);
    const int n = com_Decode_MimeLine(group);
    std::memcpy(Out, group, 3);
    return n;
}

int DecodeBase64Text(char* Text) { return com_Decode_MimeLine(Text); }

int DecodeElementToFile(const char* AnswerPath, const char* OutputPath, const char* Element,
                        int* IsRead) {
    FILE* answer = std::fopen(AnswerPath, "rb");
    if (!answer) return 0;
    FILE* out = std::fopen(OutputPath, "wb");
    if (!out) {
        std::fclose(answer);
        return 0;
    }
    const std::string start = std::string("<t:") + Element;
    char line[kAnswerLineMax + 1];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, answer))
        found = strncasecmp(line, start.c_str(), start.size()) == 0;
    bool written = true;
    if (found) {
        char quad[4];
        size_t have = 0;
        // The fgets above consumed the tag's line, so reading starts on the next line and stops at
        // its first CR, LF or NUL.
        for (int c; (c = std::fgetc(answer)) != EOF && c != '\r' && c != '\n' && c != '\0';) {
            quad[have++] = static_cast<char>(c);
            if (have < 4) continue;
            unsigned char bytes[3];
            const size_t n = static_cast<size_t>(DecodeBase64Quad(quad, 4, bytes));
            written = written && std::fwrite(bytes, 1, n, out) == n;
            have = 0;
        }
        // A tail of one to three characters is decoded with its true length.
        if (have) {
            unsigned char bytes[3];
            const size_t n = static_cast<size_t>(DecodeBase64Quad(quad, have, bytes));
            written = written && std::fwrite(bytes, 1, n, out) == n;
        }
        if (IsRead) {
            // ReadFlag rewinds first, so t:IsRead is found anywhere in the answer; without one,
            // *IsRead keeps its value.
            const int flag = ReadFlag(answer);
            if (flag >= 0) *IsRead = flag;
        }
    }
    std::fclose(answer);
    const bool closed = std::fclose(out) == 0;
    // Answers 1 only when the element was found, every write was complete and the output closed
    // cleanly; the output file stays on disk in every case.
    return found && written && closed ? 1 : 0;
}
