// MBX files and "folders.nch" for tests.
//
// An MBX file is, optionally, a 100-byte header beginning "JMF6", then the
// messages, each after a separator line "From - <date>" (CR LF). The message
// bytes are laid as they are: a line in them that begins "From " splits them
// for an mbox reader, which is what tests of that case want.
//
// "folders.nch": a 1712-byte header, then one 624-byte record per folder: the
// display name as a NUL-terminated text at byte 0, the name of its message
// file as a NUL-terminated text at byte 259.
#pragma once

#include <string>
#include <vector>

namespace oefixture {

inline constexpr size_t kMbxHeaderSize = 100;
inline constexpr size_t kNchHeaderSize = 1712;
inline constexpr size_t kNchRecordSize = 624;
inline constexpr size_t kNchFileNameAt = 259;

std::string BuildMbx(const std::vector<std::string>& messages, bool jmf6Header);

struct NchFolder {
    std::string name;  // at most 258 bytes
    std::string file;  // at most 364 bytes
};

// tailBytes adds that many bytes of one more record, cut by the end of the
// file. Throws std::invalid_argument for a name or file name too long.
std::string BuildFoldersNch(const std::vector<NchFolder>& folders, size_t tailBytes = 0);

}  // namespace oefixture
