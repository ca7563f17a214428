#include "message_id_field.h"

#include "header_part_fields.h"
#include "reader_text.h"
#include "velcore.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr size_t kMessageIdMax = sizeof mdat::MessageId - 1;
// The most of the right part a cut keeps, so that the left part keeps some
// of its text beside the digest.
constexpr size_t kCutDomainMax = 60;
// ".", then the 64-bit digest in 16 hexadecimal digits.
constexpr size_t kDigestLength = 17;

// FNV-1a: cuts of two ids that share their first characters still differ.
uint64_t IdDigest(std::string_view Id) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char c : Id) hash = (hash ^ c) * 0x100000001b3ULL;
    return hash;
}

std::string_view TrimmedId(std::string_view Id) {
    while (!Id.empty() && (Id.front() == ' ' || Id.front() == '\t')) Id.remove_prefix(1);
    while (!Id.empty() && (Id.back() == ' ' || Id.back() == '\t' || Id.back() == '\r' || Id.back() == '\n'))
        Id.remove_suffix(1);
    return Id;
}

std::string CutMessageId(std::string_view Id) {
    std::string_view inner = Id;
    if (!inner.empty() && inner.front() == '<') inner.remove_prefix(1);
    if (const size_t close = inner.rfind('>'); close != std::string_view::npos) inner = inner.substr(0, close);
    const size_t at = inner.rfind('@');
    std::string_view left = at == std::string_view::npos ? inner : inner.substr(0, at);
    std::string_view right = at == std::string_view::npos ? std::string_view("cut.invalid") : inner.substr(at + 1);
    if (right.size() > kCutDomainMax) right = right.substr(0, kCutDomainMax);
    while (!right.empty() && (right.back() == '.' || right.back() == '-')) right.remove_suffix(1);
    if (right.empty()) right = "cut.invalid";
    char digest[kDigestLength + 1];
    std::snprintf(digest, sizeof digest, ".%016llx", static_cast<unsigned long long>(IdDigest(Id)));
    // "<", the left part, the digest, "@", the right part, ">".
    const size_t room = kMessageIdMax - 3 - kDigestLength - right.size();
    if (left.size() > room) left = left.substr(0, room);
    while (!left.empty() && left.back() == '.') left.remove_suffix(1);
    return "<" + std::string(left) + digest + "@" + std::string(right) + ">";
}

// Whether the id has the digest a cut puts before the last "@"; only such
// an id sends the writer to the headers part for the whole one.
bool MayBeCut(std::string_view Id) {
    const size_t at = Id.rfind('@');
    if (at == std::string_view::npos || at < kDigestLength) return false;
    const std::string_view digest = Id.substr(at - kDigestLength, kDigestLength);
    return digest.front() == '.' && digest.find_first_not_of("0123456789abcdef", 1) == std::string_view::npos;
}

}  // namespace

void KeepMessageId(mdat* Record, std::string_view Id) {
    Id = TrimmedId(Id);
    if (Id.size() <= kMessageIdMax) {
        CopyField(Record->MessageId, sizeof Record->MessageId, std::string(Id).c_str());
        return;
    }
    const std::string cut = CutMessageId(Id);
    CopyField(Record->MessageId, sizeof Record->MessageId, cut.c_str());
    com_Log("VL Warning: message \"%s\": its Message-ID of %zu characters is longer than the %zu kept; "
            "it is kept as %s where the whole id has no place",
            Record->Subject, Id.size(), kMessageIdMax, cut.c_str());
}

std::string WholeMessageId(const mdat* Record, const char* WorkDir) {
    if (!MayBeCut(Record->MessageId)) return Record->MessageId;
    const std::string field = HeaderPartField(Record, WorkDir, "Message-ID:");
    const std::string_view whole = TrimmedId(field);
    if (whole.size() > kMessageIdMax && CutMessageId(whole) == Record->MessageId) return std::string(whole);
    return Record->MessageId;
}
