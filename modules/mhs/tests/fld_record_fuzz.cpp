// The ExpressIT record reader on arbitrary bytes: every field stays within
// its width, names from records stay bare, and the text splitter keeps the
// recipient limit and the recipient name width.
#include "fld_record.h"
#include "fld_text.h"
#include "velcore.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Bare(const std::string& name) {
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

// A private directory for the text and part files, removed at exit. Plain
// storage, so the exit handler never sees a destroyed object.
char gScratch[] = "/tmp/fld-fuzz-XXXXXX";
char gText[sizeof gScratch + 8], gPart[sizeof gScratch + 8];

void RemoveScratch() {
    std::remove(gText);
    std::remove(gPart);
    rmdir(gScratch);
}

void MakeScratch() {
    if (gText[0]) return;
    if (!mkdtemp(gScratch)) std::abort();
    std::snprintf(gText, sizeof gText, "%s/text", gScratch);
    std::snprintf(gPart, sizeof gPart, "%s/part", gScratch);
    std::atexit(RemoveScratch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (size_t at = 0; at + kFldRecordSize <= size; at += kFldRecordSize) {
        unsigned char bytes[kFldRecordSize];
        std::memcpy(bytes, data + at, sizeof bytes);
        const FldRecord r = ReadFldRecord(bytes);
        if (r.senderName.size() > 42 || r.subject.size() > 69 || r.senderField.size() > 96 ||
            r.attachFile.size() > 9 || r.attachName.size() > 17 || r.textFile.size() > 768)
            std::abort();
        if (!Bare(r.textFile) || !Bare(r.attachFile)) std::abort();
        for (const std::string& line : r.textLines)
            if (line.size() > kFldLineWidth) std::abort();
    }

    // The same bytes as a text file of 77-byte lines.
    MakeScratch();
    std::FILE* f = std::fopen(gText, "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    constexpr int kLimit = 3;
    mdat* record = new mdat{};
    if (SplitFldText(record, gText, gPart, kLimit) != 0) std::abort();
    if (record->nrecip > kLimit) std::abort();
    for (int i = 0; i < record->nrecip; ++i)
        if (std::strlen(record->RecipList[i]->RecipName) > 120) std::abort();
    com_Deallocate_All(record, gScratch);
    delete record;
    return 0;
}
