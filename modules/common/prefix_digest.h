// The SHA-256 of a file's first bytes, carried forward as the file grows: a
// key file line names the digest of what its output file held when the line
// was written, so that a later run can tell whether the file still holds
// those bytes before it trusts the line.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

struct evp_md_ctx_st;

class PrefixDigest {
public:
    PrefixDigest();
    PrefixDigest(const PrefixDigest& other);
    PrefixDigest& operator=(const PrefixDigest& other);
    ~PrefixDigest();

    // How many of the file's bytes the digest covers.
    off_t At() const { return at_; }
    // Covers the file's bytes up to `to`: from where it stands, or from the
    // beginning when `to` lies before it. False (logged) when the file could
    // not be read that far.
    bool ExtendTo(const std::string& path, off_t to);
    // The digest of the bytes covered, as 32 hexadecimal digits.
    std::string Hex() const;

private:
    void Restart();

    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> ctx_;
    off_t at_ = 0;
};

// The first `digits` hexadecimal digits of the SHA-256 of text.
std::string TextDigest(const std::string& text, size_t digits);
