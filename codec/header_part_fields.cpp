#include "header_part_fields.h"

#include "mime_text.h"
#include "reader_steps.h"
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
