#include "smime_parts.h"

#include "codec_options.h"
#include "reader_steps.h"
#include "velcore.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The content types S/MIME gives a smime-type for, by the DER bytes of their
// object identifiers (1.2.840.113549.1.7.3 and .2; 1.2.840.113549.1.9.16.1.9
// and .23).
struct PkcsType {
    unsigned char oid[11];
    size_t length;
    const char* smimeType;
};
constexpr PkcsType kPkcsTypes[] = {
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x03}, 9, "enveloped-data"},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02}, 9, "signed-data"},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x01, 0x09}, 11, "compressed-data"},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x01, 0x17}, 11, "authEnveloped-data"},
};

constexpr char kMultipart[] = "multipart/";

}  // namespace

int SignedEntityPart(const mdat& Record) {
    for (int I = 0; I < Record.nparts; ++I) {
        const mdat_part* part = Record.PartList[I];
        if (part && part->PartType == PART_SKIP && strcmp(part->PartName, kSignedEntityPartName) == 0) return I;
    }
    return -1;
}

// A ContentInfo is a SEQUENCE (definite or indefinite length) whose first
// element is the content type's OBJECT IDENTIFIER.
std::string SmimeTypeOfFile(const char* Path) {
    FILE* in = fopen(Path, "rb");
    if (!in) return "";
    unsigned char head[32];
    const size_t got = fread(head, 1, sizeof head, in);
    fclose(in);
    if (got < 2 || head[0] != 0x30) return "";
    size_t at = 2;
    if (head[1] & 0x80) at += head[1] & 0x7F;
    if (at + 2 > got || head[at] != 0x06) return "";
    const size_t length = head[at + 1];
    at += 2;
    if (at + length > got) return "";
    for (const PkcsType& type : kPkcsTypes)
        if (type.length == length && memcmp(head + at, type.oid, length) == 0) return type.smimeType;
    return "";
}

// A store keeps the entity with header lines of its own (MIME-Version) before
// or after its Content-Type; a PKCS#7 file begins with bytes no header name
// holds.
std::string MultipartEntityType(const char* Path) {
    FILE* in = fopen(Path, "rb");
    if (!in) return "";
    char head[2048];
    const size_t got = fread(head, 1, sizeof head - 1, in);
    fclose(in);
    head[got] = '\0';
    size_t name = 0;
    while (head[name] > ' ' && head[name] <= '~' && head[name] != ':') ++name;
    if (name == 0 || head[name] != ':') return "";
    static constexpr char kField[] = "Content-Type:";
    for (const char* line = head; *line && *line != '\r' && *line != '\n';) {
        if (strncasecmp(line, kField, sizeof kField - 1) == 0) {
            const char* value = line + sizeof kField - 1;
            while (*value == ' ' || *value == '\t' || *value == '\r' || *value == '\n') ++value;
            if (strncasecmp(value, kMultipart, sizeof kMultipart - 1) != 0) return "";
            std::string type;
            for (; *value && !strchr("; \t\r\n", *value); ++value)
                type += static_cast<char>(tolower(static_cast<unsigned char>(*value)));
            return type;
        }
        const char* end = strchr(line, '\n');
        if (!end) break;
        line = end + 1;
    }
    return "";
}

bool SaveSignedEntity(FILE* In, mdat* Record, const char* WorkDir, const std::string& Header,
                      const char* OuterBoundary) {
    if (SaveRawMessagePart(In, Record, WorkDir, kSignedEntityPartName, PART_SKIP, Header, OuterBoundary)) return true;
    // A cut entity would be written as the message's body: the message is
    // not converted rather than given on broken.
    gPartLost = 1;
    return false;
}
