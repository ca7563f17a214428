/*
 * Keeps a SHA-256 context together with the count of file bytes it has absorbed, so a digest of a
 * growing file's prefix is extended rather than recomputed. ExtendTo reads only the bytes between
 * at_ and the target, and restarts from zero when the target lies behind. Hex finalizes a copy so
 * the running context stays usable, and TextDigest hashes a string in one call; both render hex
 * through HexOf.
 */
#include "prefix_digest.h"

#include "durable_file.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr size_t kHexDigits = 32;

std::string HexOf(const unsigned char* bytes, size_t digits) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    // Loops over digest bytes until enough digits exist; an odd count such as 15 yields 16, and
    // the substr drops the last one.
    for (size_t i = 0; text.size() < digits; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
    }
    return text.substr(0, digits);
}

}  // namespace

PrefixDigest::PrefixDigest() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) { Restart(); }

PrefixDigest::PrefixDigest(const PrefixDigest& other) : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free), at_(other.at_) {
    EVP_MD_CTX_copy_ex(ctx_.get(), other.ctx_.get());
}

PrefixDigest& PrefixDigest::operator=(const PrefixDigest& other) {
    if (this != &other) {
        EVP_MD_CTX_copy_ex(ctx_.get(), other.ctx_.get());
        at_ = other.at_;
    }
    return *this;
}

PrefixDigest::~PrefixDigest() = default;

void PrefixDigest::Restart() {
    EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr);
    at_ = 0;
}

bool PrefixDigest::ExtendTo(const std::string& path, off_t to) {
    // Bytes cannot be taken back out of a hash, so a shorter target restarts from byte zero and
    // rereads the file.
    if (to < at_) Restart();
    if (to == at_) return true;
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in || fseeko(in.get(), at_, SEEK_SET) != 0) {
        LogFileError("read", path, errno);
        return false;
    }
    char buffer[65536];
    while (at_ < to) {
        const size_t want = static_cast<size_t>(std::min<off_t>(to - at_, sizeof buffer));
        const size_t got = std::fread(buffer, 1, want, in.get());
        // A zero read before `to` means the file is shorter than the target (reported as EIO) or a
        // read failed; at_ still counts the bytes already hashed.
        if (got == 0) {
            LogFileError("read", path, std::ferror(in.get()) ? errno : EIO);
            return false;
        }
        EVP_DigestUpdate(ctx_.get(), buffer, got);
        at_ += static_cast<off_t>(got);
    }
    return true;
}

std::string PrefixDigest::Hex() const {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> copy(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_MD_CTX_copy_ex(copy.get(), ctx_.get());
    EVP_DigestFinal_ex(copy.get(), digest, &size);
    return HexOf(digest, kHexDigits);
}

std::string TextDigest(const std::string& text, size_t digits) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
    return HexOf(digest, digits);
}
