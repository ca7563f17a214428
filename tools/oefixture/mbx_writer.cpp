/*
 * Builds MBX and folders.nch test files as byte strings. BuildMbx writes an optional zeroed header
 * holding a tag, a version and the message count, then each message after the fixed separator
 * line. BuildFoldersNch writes a zeroed header, one fixed-size record per folder, then an optional
 * partial record.
 */
#include "mbx_writer.h"

#include <stdexcept>

#include "le_bytes.h"

namespace oefixture {
namespace {

constexpr char kSeparator[] = "From - Mon Jan 01 00:00:00 2001\r\n";

}  // namespace

std::string BuildMbx(const std::vector<std::string>& messages, bool jmf6Header) {
    std::string file;
    if (jmf6Header) {
        file.assign(kMbxHeaderSize, '\0');
        file.replace(0, 4, "JMF6");
        PutLe32(file, 4, 0x00010003);  // format version
        PutLe32(file, 8, static_cast<std::uint32_t>(messages.size()));
    }
    for (const std::string& m : messages) {
        file += kSeparator;
        file += m;
        if (!m.empty() && m.back() != '\n') file += "\r\n";  // the next separator starts a line
    }
    return file;
}

std::string BuildFoldersNch(const std::vector<NchFolder>& folders, size_t tailBytes) {
    std::string file(kNchHeaderSize, '\0');
    for (const NchFolder& f : folders) {
        // The >= checks keep room for each text's NUL inside its field: a 258-byte name leaves
        // byte 258 zero, just before the file name.
        if (f.name.size() >= kNchFileNameAt || f.file.size() >= kNchRecordSize - kNchFileNameAt)
            throw std::invalid_argument("folder name or file name too long for a folders.nch record: " + f.name);
        std::string record(kNchRecordSize, '\0');
        record.replace(0, f.name.size(), f.name);
        record.replace(kNchFileNameAt, f.file.size(), f.file);
        file += record;
    }
    // The cap keeps the tail one byte short of a full record.
    file.append(std::min(tailBytes, kNchRecordSize - 1), 'x');
    return file;
}

}  // namespace oefixture
