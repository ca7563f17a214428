// vl-parse [--keep] FILE WORKDIR: reads one RFC-822/MIME message with the
// codec and prints the record and its parts as one JSON object: header
// fields, recipients, and per part its name, type, charset, part file, size
// and the SHA-256 of that file; embedded messages nest. The part files are
// removed again unless --keep is given.
#include "codec_options.h"
#include "dir_paths.h"
#include "program_usage.h"
#include "rfc822_reader.h"
#include "velcore.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// JSON text of a byte string: valid UTF-8 passes, any other byte is taken
// as Latin-1 so that the output always parses.
std::string Quoted(const char* Text) {
    std::string out = "\"";
    const auto* at = reinterpret_cast<const unsigned char*>(Text);
    while (*at) {
        const unsigned char c = *at;
        size_t n = 1;
        if (c >= 0x80) {
            // Lead bytes C0, C1, F5 to FF and stray continuation bytes 80 to BF get n = 0.
            n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
            // The terminating NUL fails the (b & 0xC0) == 0x80 test. A sequence cut short at the
            // end therefore sets n = 0, and the loop stops there without reading further.
            for (size_t i = 1; i < n; ++i)
                if ((at[i] & 0xC0) != 0x80) n = 0;
        }
        if (n == 0) {
            char escape[8];
            // A lone byte becomes the code point of the same value, which is its Latin-1 reading.
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            // A whole valid multi-byte sequence is copied at once, and at then advances by n.
            out.append(reinterpret_cast<const char*>(at), n);
        }
        at += n;
    }
    return out + "\"";
}

// Returns the lower-case hex SHA-256 of the file and sets Size to its byte count. When the file
// cannot be opened, it returns "" and sets Size to -1.
std::string FileSha256(const std::string& Path, long long& Size) {
    Size = -1;
    FILE* file = std::fopen(Path.c_str(), "rb");
    if (!file) return "";
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    Size = 0;
    char chunk[65536];
    // The file is read in 64 KiB chunks, so its size is not limited by memory.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0; Size += static_cast<long long>(n))
        EVP_DigestUpdate(context.get(), chunk, n);
    std::fclose(file);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// Any type other than to, cc and bcc is reported as "other".
const char* RecipTypeName(int Type) {
    switch (Type) {
    case RECIP_TO: return "to";
    case RECIP_CC: return "cc";
    case RECIP_BCC: return "bcc";
    default: return "other";
    }
}

// Builds one JSON object from the record and recurses for each part that carries an embedded
// message. Part files are looked up under WorkDir.
std::string RecordJson(const mdat* Record, const char* WorkDir) {
    char date[32];
    com_FileTimeToText(&Record->MsgDate, date, sizeof date);
    std::string out = "{\"subject\":" + Quoted(Record->Subject) +
                      ",\"sender_name\":" + Quoted(Record->SenderName) +
                      ",\"sender_email\":" + Quoted(Record->SenderEmail) + ",\"date\":" + Quoted(date) +
                      ",\"date_defaulted\":" + std::to_string(Record->DateDefaulted) +
                      ",\"message_id\":" + Quoted(Record->MessageId) +
                      ",\"charset\":" + Quoted(Record->MsgCharset) +
                      ",\"code_page\":" + std::to_string(Record->CodePage) +
                      ",\"priority\":" + std::to_string(Record->Priority) +
                      ",\"importance\":" + std::to_string(Record->Importance) +
                      ",\"unread\":" + std::to_string(Record->MsgUnRead) +
                      ",\"flagged\":" + std::to_string(Record->flagged) + ",\"recipients\":[";
    for (int i = 0; i < Record->nrecip; ++i) {
        const mdat_recip* recip = Record->RecipList[i];
        out += std::string(i ? "," : "") + "{\"type\":\"" + RecipTypeName(recip->RecipType) +
               "\",\"name\":" + Quoted(recip->RecipName) + ",\"email\":" + Quoted(recip->RecipEmail) + "}";
    }
    out += "],\"parts\":[";
    for (int i = 0; i < Record->nparts; ++i) {
        const mdat_part* part = Record->PartList[i];
        char name[64];
        // The part file name is formed from PART_FILE_FORMAT with an empty prefix, the record's
        // Gen and the part index. It is printed relative, and joined with WorkDir to find the
        // file.
        std::snprintf(name, sizeof name, PART_FILE_FORMAT, "", Record->Gen, i);
        long long size = 0;
        // When the part file is missing, the size is -1 and the sha256 is "".
        const std::string sha = FileSha256(std::string(WorkDir) + name, size);
        out += std::string(i ? "," : "") + "{\"name\":" + Quoted(part->PartName) +
               ",\"type\":" + std::to_string(part->PartType) + ",\"charset\":" + Quoted(part->Charset) +
               ",\"content_id\":" + Quoted(part->ContentId) + ",\"file\":" + Quoted(name) +
               ",\"len\":" + std::to_string(part->Len) +
               ",\"size\":" + std::to_string(size) + ",\"sha256\":" + Quoted(sha.c_str());
        // The nested record uses the same WorkDir and so yields the same object shape.
        if (part->SubMsg) out += ",\"message\":" + RecordJson(part->SubMsg, WorkDir);
        out += "}";
    }
    return out + "]}";
}

}  // namespace

const char* const kUsage =
    "usage: vl-parse [--keep] FILE WORKDIR\n"
    "Reads one message with the codec and prints the record and its parts as\n"
    "JSON; WORKDIR holds the part files (kept with --keep).\n";

int main(int argc, char** argv) {
    // --keep is recognised only as the first of exactly three arguments.
    const bool keep = argc == 4 && std::strcmp(argv[1], "--keep") == 0;
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    // FILE and WORKDIR are always the last two arguments, with or without --keep.
    if (argc != 3 && !keep) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* path = argv[argc - 2];
    // The trailing slash lets part file names be appended directly.
    const std::string workDir = sys::WithTrailingSlash(argv[argc - 1]);
    FILE* in = std::fopen(path, "rb");
    if (!in) {
        std::fprintf(stderr, "vl-parse: cannot open %s\n", path);
        return 1;
    }
    // The codec would fail on its first part file with a bare code.
    struct stat st {};
    // A failed stat reports its errno; an existing path that is not a directory reports ENOTDIR.
    const int statError = ::stat(argv[argc - 1], &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (statError != 0) {
        std::fprintf(stderr, "vl-parse: cannot use the work directory %s: %s\n", argv[argc - 1],
                     std::strerror(statError));
        std::fclose(in);
        return 1;
    }
    auto record = std::make_unique<mdat>();
    const int result = Parse_RFC822_Msg(in, record.get(), workDir.c_str(), "", 1);
    std::fclose(in);
    // The record is printed whatever the parse result, and that result is carried in the JSON.
    std::printf("{\"result\":%d,\"record\":%s}\n", result, RecordJson(record.get(), workDir.c_str()).c_str());
    // Without a work directory (none is set in this process) the release
    // frees the record and leaves the part files.
    com_Deallocate(record.get(), keep ? "" : workDir.c_str());
    // The exit status is 0 even when parsing failed; callers read "result" instead.
    return 0;
}
