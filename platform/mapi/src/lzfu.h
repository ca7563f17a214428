// Compressed RTF ([MS-OXRTFCP]): the LZFu form and the uncompressed form.
#pragma once

#include <cstdint>
#include <string>

namespace mapi {

// The RTF text of either form; false when the data is damaged.
bool LzfuDecompress(const std::string& in, std::string* out);
// The LZFu form of an RTF text, with its CRC.
std::string LzfuCompress(const std::string& rtf);
// The uncompressed form, which every reader accepts.
std::string LzfuStoreUncompressed(const std::string& rtf);
// The CRC-32 polynomial started from 0 and not inverted at the end, over
// bytes [from, to) of s: the check of compressed RTF, the hash of named
// property names in .msg files, and the check of a personal folders file's
// blocks and of its password.
std::uint32_t LzfuCrc(const std::string& s, size_t from, size_t to);

}  // namespace mapi
