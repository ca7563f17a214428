#include "header_part_fields.h"

#include "mime_text.h"
#include "reader_steps.h"
#include "reader_text.h"
#include "utf8_check.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdio>
#include <cstring>

namespace {

// The most bytes of a subject a message file's name takes: names stay well
// inside what part names and file systems hold.
constexpr size_t kMessageFileSubjectMax = 200;

// The unfolded value of the first field Name (with its colon) in the header
// block at the start of In; empty when the block has none.
std::string FirstFieldValue(std::FILE* In, std::string_view Name) {
    std::string line, value;
    bool inField = false;
    while (ReadLine(In, line) && !line.empty()) {
        const bool continuation = line[0] == ' ' || line[0] == '\t';
        if (inField && continuation) {
            value += line;
            continue;
        }
        if (inField) break;
        if (!continuation && StartsWithNoCase(line, Name)) {
            inField = true;
            value = line.substr(Name.size());
        }
    }
    const size_t first = value.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : value.substr(first);
}

std::string FieldOfFile(const char* Path, std::string_view Name) {
    std::FILE* in = std::fopen(Path, "rb");
    if (!in) return {};
    std::string value = FirstFieldValue(in, Name);
    std::fclose(in);
    return value;
}

bool ReadWholeFile(const char* Path, std::string* Text) {
    std::FILE* in = std::fopen(Path, "rb");
    if (!in) return false;
    char chunk[8192];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) Text->append(chunk, got);
    const bool read = !std::ferror(in);
    std::fclose(in);
    return read;
}

// Where the blank line that ends a header block starts; npos when the text
// has none.
size_t BlankLineStart(const std::string& Block) {
    for (size_t i = Block.find('\n'); i != std::string::npos; i = Block.find('\n', i + 1)) {
        const size_t next = i + 1;
        if (Block.compare(next, 1, "\n") == 0 || Block.compare(next, 2, "\r\n") == 0) return next;
    }
    return std::string::npos;
}

}  // namespace

std::string HeaderPartField(const mdat* Record, const char* WorkDir, std::string_view Name) {
    for (int i = 0; i < Record->nparts; ++i) {
        const mdat_part* part = Record->PartList[i];
        if (!part || part->PartType != PART_HEADERS) continue;
        char path[1200];
        std::snprintf(path, sizeof path, PART_FILE_FORMAT, WorkDir ? WorkDir : "", Record->Gen, i);
        return FieldOfFile(path, Name);
    }
    return {};
}

std::vector<ReplyAddress> ReplyToAddresses(const mdat* Record, const char* WorkDir) {
    std::vector<ReplyAddress> addresses;
    const std::string value = HeaderPartField(Record, WorkDir, "Reply-To:");
    if (value.empty()) return addresses;
    // The header parser's own address list reading, into a record of its
    // own: a Reply-To list reads like a To list.
    mdat list{};
    ParseAddressList(&list, value.c_str(), RECIP_TO);
    for (int r = 0; r < list.nrecip; ++r)
        if (const mdat_recip* recip = list.RecipList[r]; recip && recip->RecipEmail[0])
            addresses.push_back({recip->RecipName, recip->RecipEmail});
    com_Deallocate_All(&list, WorkDir ? WorkDir : "");
    return addresses;
}

bool IsMessageHeaderBlock(const mdat_part* Part) {
    return Part && Part->PartType == PART_HEADERS && !(Part->PartAux1 & PART_HEADER_FIELDS_ONLY);
}

bool AddReplyToField(mdat* Record, const char* WorkDir, const std::vector<ReplyAddress>& Addresses) {
    if (Addresses.empty()) return true;
    int headers = -1;
    for (int i = 0; i < Record->nparts && headers < 0; ++i)
        if (Record->PartList[i] && Record->PartList[i]->PartType == PART_HEADERS) headers = i;
    if (headers >= 0 && !HeaderPartField(Record, WorkDir, "Reply-To:").empty()) return true;
    std::string value;
    for (const ReplyAddress& a : Addresses) {
        if (!value.empty()) value += ",\r\n ";
        value += MailboxText(a.name, a.address, CP_UTF8);
    }
    const std::string dir = WorkDir ? WorkDir : "";
    // The field goes before the blank line that ends the block the record
    // holds, or makes a block of its own.
    std::string block;
    if (headers >= 0 && !ReadWholeFile(PartFilePath(dir.c_str(), Record->Gen, headers).c_str(), &block)) return false;
    size_t end = BlankLineStart(block);
    if (end == std::string::npos) {
        if (!block.empty() && block.back() != '\n') block += "\r\n";
        end = block.size();
    }
    const std::string temp = dir + "replyto.tmp";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) return false;
    std::fwrite(block.data(), 1, end, out);
    WriteHeader(out, "Reply-To", value);
    if (headers < 0) std::fputs("\r\n", out);
    std::fwrite(block.data() + end, 1, block.size() - end, out);
    const bool failed = std::ferror(out) != 0;
    const bool written = std::fclose(out) == 0 && !failed;
    mdat_part* part = !written ? nullptr : headers >= 0 ? Record->PartList[headers] : com_AllocPart(Record);
    const int index = headers >= 0 ? headers : Record->nparts;
    const std::string path = PartFilePath(dir.c_str(), Record->Gen, index);
    if (!part || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        com_Log("VL Warning: unable to write where replies to %s go", Record->Subject);
        return false;
    }
    if (headers < 0) {
        com_strncpy(part->PartName, "Reply-To.txt", sizeof part->PartName - 1);
        part->PartType = PART_HEADERS;
        part->PartAux1 |= PART_HEADER_FIELDS_ONLY;
        ++Record->nparts;
    }
    com_GetFileSize(path.c_str(), &part->Len);
    return true;
}

std::string MessageFileSubject(const char* Path) {
    std::string subject = FieldOfFile(Path, "Subject:");
    if (subject.empty()) return subject;
    std::vector<char> text(subject.size() * 4 + 64, '\0');
    std::memcpy(text.data(), subject.data(), subject.size());
    com_Decode_iso(text.data(), 1, text.size());
    return text.data();
}

std::string MessageFileName(std::string_view Subject) {
    Utf8Check check;
    check.Feed(Subject);
    // A subject in no known charset names nothing a target could show.
    std::string name(Subject.empty() || !check.Valid() ? std::string_view("Message") : Subject);
    if (name.size() > kMessageFileSubjectMax) {
        size_t cut = kMessageFileSubjectMax;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    for (char& c : name)
        if (std::strchr("/\\:*?\"<>|", c) || static_cast<unsigned char>(c) < 0x20) c = '_';
    return name + ".eml";
}
