// Test helpers of the Outlook Express store tools: the email corpus, a
// file's bytes and the SHA-256 of bytes, to compare messages as data.
#pragma once

#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool_support.h"

namespace oetools::testing {

// The messages of tests/data/python-email, sorted by name; empty
// when the corpus is absent.
inline std::vector<std::string> EmailCorpus() {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(VELMORA_SOURCE_DIR) / "tests/data/python-email";
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind("msg_", 0) == 0) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string Sha256(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return Hex(digest, sizeof digest);
}

}  // namespace oetools::testing
