/*
 * Builds and parses the byte layouts of entry ids. An object id is 4 zero flag bytes, the first 16
 * bytes of the store uid, and the row id as 8 little-endian bytes: 28 bytes in all. A store id is
 * the flag bytes, the provider uid, the store uid and then the file path.
 */
#include "entry_id.h"

#include <cstring>
#include <random>

namespace mapi {
namespace {

constexpr size_t kFlagsSize = 4;
constexpr size_t kUidSize = 16;
constexpr size_t kObjectEntryIdSize = kFlagsSize + kUidSize + 8;
// Marks store entry ids of this provider.
constexpr char kProviderUid[kUidSize + 1] = "velmora.mapi.sql";

}  // namespace

std::string MakeObjectEntryId(const std::string& storeUid, std::int64_t objectId) {
    std::string id(kFlagsSize, '\0');
    // A uid shorter than 16 bytes makes a shorter id, which ParseObjectEntryId refuses for its
    // size.
    id += storeUid.substr(0, kUidSize);
    auto u = static_cast<std::uint64_t>(objectId);
    // The bytes are built by shifts, so they are little-endian whatever the host; row id 258 gives
    // 02 01 00 00 00 00 00 00.
    for (int k = 0; k < 8; ++k) id += static_cast<char>((u >> (8 * k)) & 0xFF);
    return id;
}

bool ParseObjectEntryId(const BYTE* bytes, ULONG cb, const std::string& storeUid,
                        std::int64_t* objectId) {
    if (!bytes || cb != kObjectEntryIdSize || storeUid.size() != kUidSize) return false;
    // The flag bytes are not compared, only the store uid.
    if (std::memcmp(bytes + kFlagsSize, storeUid.data(), kUidSize) != 0) return false;
    std::uint64_t u = 0;
    for (int k = 0; k < 8; ++k) u |= static_cast<std::uint64_t>(bytes[kFlagsSize + kUidSize + k]) << (8 * k);
    *objectId = static_cast<std::int64_t>(u);
    // Row ids of zero or below are rejected even when the bytes match.
    return *objectId > 0;
}

std::string RandomUid() {
    std::random_device rd;
    std::string uid;
    for (size_t k = 0; k < kUidSize; k += 4) {
        std::uint32_t r = rd();
        uid.append(reinterpret_cast<const char*>(&r), 4);
    }
    return uid;
}

std::string MakeStoreEntryId(const std::string& storeUid, const std::string& path) {
    std::string id(kFlagsSize, '\0');
    id.append(kProviderUid, kUidSize);
    id += storeUid.substr(0, kUidSize);
    id += path;
    return id;
}

bool ParseStoreEntryId(const BYTE* bytes, ULONG cb, std::string* storeUid, std::string* path) {
    constexpr size_t head = kFlagsSize + 2 * kUidSize;
    // At least one path byte is required after the 36-byte head.
    if (!bytes || cb <= head) return false;
    if (std::memcmp(bytes + kFlagsSize, kProviderUid, kUidSize) != 0) return false;
    storeUid->assign(reinterpret_cast<const char*>(bytes) + kFlagsSize + kUidSize, kUidSize);
    path->assign(reinterpret_cast<const char*>(bytes) + head, cb - head);
    return true;
}

}  // namespace mapi
