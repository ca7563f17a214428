// Compressed RTF ([MS-OXRTFCP]): the LZFu form and the uncompressed form.
#pragma once

#include <string>

namespace mapi {

// The RTF text of either form; false when the data is damaged.
bool LzfuDecompress(const std::string& in, std::string* out);
// The LZFu form of an RTF text, with its CRC.
std::string LzfuCompress(const std::string& rtf);
// The uncompressed form, which every reader accepts.
std::string LzfuStoreUncompressed(const std::string& rtf);

}  // namespace mapi
