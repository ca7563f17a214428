/*
 * Turns a line-based text description into bytes. A size line allocates a zero-filled file, @
 * moves the write position, and quoted texts (optionally repeated with *N) and two-digit hex bytes
 * are laid at that position, which then advances past them. The position carries over from line to
 * line, so a line continues where the one before it stopped. Any error is rethrown prefixed with
 * the path and line number.
 */
#include "hex_fixture.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

namespace oefixture::testing {
namespace {

// One quoted text with \r, \n, \\ and \" escapes; at points after the opening
// quote and is left after the closing one.
std::string QuotedText(const std::string& line, size_t& at) {
    std::string text;
    while (at < line.size() && line[at] != '"') {
        char c = line[at++];
        if (c == '\\' && at < line.size()) {
            char e = line[at++];
            // Any other escaped character, including a backslash or quote, stands for itself.
            c = e == 'r' ? '\r' : e == 'n' ? '\n' : e;
        }
        text += c;
    }
    // A backslash as the last character is kept as-is, and the loop then ends here without a
    // closing quote.
    if (at >= line.size()) throw std::runtime_error("unterminated text");
    ++at;
    return text;
}

}  // namespace

std::string ReadHexFixture(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string file, line;
    size_t at = 0;
    bool sized = false;
    for (int number = 1; std::getline(in, line); ++number) {
        try {
            // Only a # before the first quote starts a comment. A line whose quote comes first
            // keeps every # it has, and npos from find makes a quoteless line always strippable.
            if (size_t hash = line.find('#'); hash != std::string::npos && line.find('"') > hash)
                line.resize(hash);
            size_t i = 0;
            auto lay = [&](const std::string& bytes) {
                // Laying bytes before any size line, or past its end, fails instead of growing the
                // file.
                if (!sized || at + bytes.size() > file.size()) throw std::runtime_error("bytes past the size");
                std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
                at += bytes.size();
            };
            while (i < line.size()) {
                if (std::isspace(static_cast<unsigned char>(line[i]))) {
                    ++i;
                } else if (line.compare(i, 5, "size ") == 0) {
                    // The rest of the line is the size in hex. The file is reset to zeros, but at
                    // keeps its value.
                    file.assign(std::stoul(line.substr(i + 5), nullptr, 16), '\0');
                    sized = true;
                    break;
                } else if (line[i] == '@') {
                    size_t used = 0;
                    // The offset is hex: @7C sets at to 124, and used counts the characters stoul
                    // consumed.
                    at = std::stoul(line.substr(i + 1), &used, 16);
                    i += 1 + used;
                } else if (line[i] == '"') {
                    ++i;
                    std::string text = QuotedText(line, i);
                    size_t times = 1;
                    if (i < line.size() && line[i] == '*') {
                        size_t used = 0;
                        // The repeat count is decimal, unlike every other number in the format.
                        times = std::stoul(line.substr(i + 1), &used, 10);
                        i += 1 + used;
                    }
                    for (size_t t = 0; t < times; ++t) lay(text);
                } else if (i + 1 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])) &&
                           std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
                    lay(std::string(1, static_cast<char>(std::stoul(line.substr(i, 2), nullptr, 16))));
                    i += 2;
                } else {
                    throw std::runtime_error("unexpected text");
                }
            }
        } catch (const std::exception& e) {
            // Wrapping here tags errors from stoul and from lay alike with their line.
            throw std::runtime_error(path + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    return file;
}

}  // namespace oefixture::testing
