// The layout of .msg files: a message in a compound file, its values in a
// property stream plus one stream per variable-size value, recipients and
// attachments in storages of their own, embedded messages in the attachment's
// data-object storage, and the named-property map at the root.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <ole/ole.h>

#include "mapi/mapi_types.h"

namespace mapi::msg {

inline constexpr char kProperties[] = "__properties_version1.0";
inline constexpr char kNameId[] = "__nameid_version1.0";
inline constexpr char kRecipPrefix[] = "__recip_version1.0_#";
inline constexpr char kAttachPrefix[] = "__attach_version1.0_#";
inline constexpr char kGuidStream[] = "__substg1.0_00020102";
inline constexpr char kEntryStream[] = "__substg1.0_00030102";
inline constexpr char kStringStream[] = "__substg1.0_00040102";
inline constexpr char kEmbedded[] = "__substg1.0_3701000D";

// Property stream headers: the top-level message, an embedded message, a
// recipient or attachment.
inline constexpr size_t kTopHeader = 32;
inline constexpr size_t kEmbeddedHeader = 24;
inline constexpr size_t kSubHeader = 8;
inline constexpr size_t kEntrySize = 16;

// Entry flags.
inline constexpr std::uint32_t PROPATTR_MANDATORY = 1;
inline constexpr std::uint32_t PROPATTR_READABLE = 2;
inline constexpr std::uint32_t PROPATTR_WRITABLE = 4;

// Embedded messages nest at most this deep; deeper ones are left out.
inline constexpr int kMaxDepth = 8;

// The mail message class of a .msg file's root storage.
inline constexpr GUID CLSID_MailMessage = {0x00020D0B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID PS_MAPI = {0x00020328, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID PS_PUBLIC_STRINGS = {0x00020329, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

template <class T>
using OleRef = ole::Ref<T>;

// Named properties are also listed in 31 lookup streams: an entry goes to
// the one its name (the id, or the CRC of the UTF-16 name) and the GUID and
// kind bits of its entry hash to.
inline constexpr std::uint32_t kNameBuckets = 0x1F;

inline std::uint32_t NameBucket(std::uint32_t hashKey, std::uint32_t entryInfo) {
    return (hashKey ^ (entryInfo & 0xFFFF)) % kNameBuckets;
}

inline std::string NameBucketStreamName(std::uint32_t bucket) {
    char name[32];
    std::snprintf(name, sizeof name, "__substg1.0_%04X0102", static_cast<unsigned>(0x1000 + bucket));
    return name;
}

inline std::string ValueStreamName(std::uint32_t tag) {
    char name[32];
    std::snprintf(name, sizeof name, "__substg1.0_%08X", tag);
    return name;
}

inline std::string ElementName(const char* prefix, std::uint32_t index) {
    char name[40];
    std::snprintf(name, sizeof name, "%s%08X", prefix, index);
    return name;
}

}  // namespace mapi::msg
