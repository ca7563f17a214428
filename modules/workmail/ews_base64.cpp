#include "ews_base64.h"

#include "answer_readers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr size_t kLineMax = 2000;

int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

// The t:IsRead value of the answer: 1 true, 0 otherwise, -1 when it has none.
int ReadFlag(FILE* answer) {
    std::rewind(answer);
    char line[kLineMax + 1];
    while (std::fgets(line, sizeof line, answer)) {
        if (strncasecmp(line, "<t:IsRead>", 10) != 0) continue;
        return std::fgets(line, sizeof line, answer) && strncasecmp(line, "true", 4) == 0;
    }
    return -1;
}

}  // namespace

int DecodeBase64Quad(const char* Quad, size_t Length, unsigned char Out[3]) {
    unsigned long group = 0;
    int padding = 0;
    for (size_t i = 0; i < 4; ++i) {
        const char c = i < Length ? Quad[i] : '=';
        if (c == '=') ++padding;
        group = (group << 6) | static_cast<unsigned long>(Sextet(c));
    }
    Out[0] = static_cast<unsigned char>(group >> 16);
    Out[1] = static_cast<unsigned char>(group >> 8);
    Out[2] = static_cast<unsigned char>(group);
    return padding >= 3 ? 0 : 3 - padding;
}

int DecodeBase64Text(char* Text) {
    const size_t length = std::strlen(Text);
    size_t out = 0;
    // Three bytes from every four characters: the result never overtakes the
    // characters still to be read.
    for (size_t i = 0; i < length; i += 4) {
        unsigned char bytes[3];
        const int n = DecodeBase64Quad(Text + i, length - i < 4 ? length - i : 4, bytes);
        std::memcpy(Text + out, bytes, static_cast<size_t>(n));
        out += static_cast<size_t>(n);
    }
    if (out < length) Text[out] = '\0';
    return static_cast<int>(out);
}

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
    char line[kLineMax + 1];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, answer))
        found = strncasecmp(line, start.c_str(), start.size()) == 0;
    bool written = true;
    if (found) {
        char quad[4];
        size_t have = 0;
        for (int c; (c = std::fgetc(answer)) != EOF && c != '\r' && c != '\n' && c != '\0';) {
            quad[have++] = static_cast<char>(c);
            if (have < 4) continue;
            unsigned char bytes[3];
            const size_t n = static_cast<size_t>(DecodeBase64Quad(quad, 4, bytes));
            written = written && std::fwrite(bytes, 1, n, out) == n;
            have = 0;
        }
        if (have) {
            unsigned char bytes[3];
            const size_t n = static_cast<size_t>(DecodeBase64Quad(quad, have, bytes));
            written = written && std::fwrite(bytes, 1, n, out) == n;
        }
        if (IsRead) {
            const int flag = ReadFlag(answer);
            if (flag >= 0) *IsRead = flag;
        }
    }
    std::fclose(answer);
    const bool closed = std::fclose(out) == 0;
    return found && written && closed ? 1 : 0;
}
