// The two forms of Global Object IDs.
#include "mapi_global_object_id.h"

#include "mapi_le_bytes.h"
#include "mapi_named_props.h"
#include "mapi/mapi.h"

#include <openssl/rand.h>

#include <cctype>
#include <cstdint>
#include <random>

namespace {

constexpr unsigned char kClassId[16] = {0x04, 0x00, 0x00, 0x00, 0x82, 0x00, 0xE0, 0x00,
                                        0x74, 0xC5, 0xB7, 0x10, 0x1A, 0x82, 0xE0, 0x08};
constexpr size_t kGuidBytes = 16;
constexpr char kVcalUid[] = "vCal-Uid";
constexpr unsigned char kVcalVersion[4] = {0x01, 0x00, 0x00, 0x00};


// Class id, a zero instance date, the creation time and the reserved bytes.
std::string Header(const FILETIME& created) {
    std::string out(reinterpret_cast<const char*>(kClassId), sizeof kClassId);
    PutLe32(out, 0);
    PutLe32(out, created.dwLowDateTime);
    PutLe32(out, created.dwHighDateTime);
    out.append(8, '\0');
    return out;
}

// A version 4 GUID from the system's random source; should that fail, from
// a seeded generator (the identifier must differ from others, not be secret).
std::string RandomGuid() {
    unsigned char bytes[kGuidBytes];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::random_device seed;
        std::mt19937_64 generator(seed());
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(generator());
    }
    bytes[7] = static_cast<unsigned char>((bytes[7] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The size field of an identifier's bytes; -1 when they are no identifier.
int64_t DataSizeOf(const std::string& bytes) {
    if (bytes.size() < kGlobalObjectIdHeaderBytes ||
        bytes.compare(0, sizeof kClassId, reinterpret_cast<const char*>(kClassId), sizeof kClassId) != 0)
        return -1;
    const auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])); };
    const uint32_t size = byte(36) | byte(37) << 8 | byte(38) << 16 | byte(39) << 24;
    return size == bytes.size() - kGlobalObjectIdHeaderBytes ? static_cast<int64_t>(size) : -1;
}

constexpr size_t kInstanceDate = 16, kInstanceDateBytes = 4;

}  // namespace

bool IsGlobalObjectIdText(const std::string& Text) {
    if (Text.size() % 2 != 0 || Text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    return DataSizeOf(HexTextToBytes(Text)) >= 0;
}

std::string UidOfGlobalObjectId(const std::string& Bytes) {
    if (DataSizeOf(Bytes) < 0) return "";
    const std::string data = Bytes.substr(kGlobalObjectIdHeaderBytes);
    const std::string head = std::string(kVcalUid, sizeof kVcalUid - 1) +
                             std::string(reinterpret_cast<const char*>(kVcalVersion), sizeof kVcalVersion);
    if (data.compare(0, head.size(), head) == 0) {
        const std::string uid = data.substr(head.size());
        return uid.substr(0, uid.find('\0'));
    }
    std::string clean = Bytes;
    clean.replace(kInstanceDate, kInstanceDateBytes, kInstanceDateBytes, '\0');
    std::string hex = BytesToHexText(clean);
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

std::string NewGlobalObjectId() {
    std::string out = Header(mapi::Now());
    PutLe32(out, kGuidBytes);
    return out + RandomGuid();
}

std::string VcalUidGlobalObjectId(const std::string& Uid) {
    const std::string uid = Uid.substr(0, kVcalUidMaxChars);
    std::string out = Header(FILETIME{0, 0});
    std::string data(kVcalUid, sizeof kVcalUid - 1);
    data.append(reinterpret_cast<const char*>(kVcalVersion), sizeof kVcalVersion);
    data += uid;
    data += '\0';
    PutLe32(out, static_cast<uint32_t>(data.size()));
    return out + data;
}
