#include "cc_archive.h"

#include "cc_record.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

std::vector<std::string> ListCcArchives(const std::string& Dir) {
    std::vector<std::string> names;
    DIR* d = opendir(Dir.c_str());
    if (!d) return names;
    while (const dirent* e = readdir(d)) {
        const size_t n = std::strlen(e->d_name);
        if (n > 4 && !strcasecmp(e->d_name + n - 4, ".CCA")) names.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

int64_t FileSize(std::FILE* f) {
    const int64_t at = ftello(f);
    fseeko(f, 0, SEEK_END);
    const int64_t size = ftello(f);
    fseeko(f, at, SEEK_SET);
    return size;
}

bool ReadHeader(std::FILE* f, CcRecordHeader& h) {
    unsigned char stored[kCcHeaderSize];
    if (std::fread(stored, 1, sizeof stored, f) != sizeof stored) return false;
    h = ParseCcRecordHeader(stored);
    return true;
}

// A record shorter than its own header gives no way on to the next one.
bool LengthUsable(const CcRecordHeader& h) {
    if (h.length >= kCcHeaderSize) return true;
    com_Log("VL Error: bad record length: %d", h.length);
    return false;
}

// An archive asks about duplicates only of items still to be converted,
// reports attachments it could not detach, and moves dates by the job's offset.
constexpr ArchiveHandOnRules kCcHandOnRules{
    .duplicateOverrides = false, .logUndetached = true, .shiftDate = true};

// Mail text stored as an attachment goes on as text; the rest are counted.
int ReadyParts(mdat* r) {
    int attachments = 0;
    for (int i = 0; i < r->nparts; ++i) {
        mdat_part* part = r->PartList[i];
        if (!std::strcmp(part->PartName, "rfc822.txt")) part->PartType = PART_TEXT;
        attachments += part->PartType == PART_FILE ? 1 : 0;
    }
    return attachments;
}

}  // namespace

// A damaged record (a header cut by the end of the file, a length that
// leads nowhere) counts as a record: the reader reports it failed, and the
// records after it, which cannot be found, are not counted.
int CountCcRecords(const std::string& Path) {
    std::FILE* f = std::fopen(Path.c_str(), "rb");
    if (!f) return 0;
    const int64_t size = FileSize(f);
    int count = 0;
    CcRecordHeader h;
    for (int64_t at = 0; at < size; at += h.length) {
        ++count;
        if (!ReadHeader(f, h) || h.length < kCcHeaderSize) break;
        fseeko(f, at + h.length, SEEK_SET);
    }
    std::fclose(f);
    return count;
}

namespace {

// Reports the record the reader could not read; false when the folder ends.
bool ReportFailed(FolderRun& Run) {
    int countA = 0, countB = 0, stop = 0;
    Run.StatusMsg(Run.Record, "", ITEM_FAILED, &countA, &countB, &stop);
    ReleaseItem(Run);
    com_ResetObject(Run.Record);
    return !stop;
}

}  // namespace

int ReadCcArchive(std::FILE* Archive, FolderRun& Run, const CcReadContext& Context) {
    const int64_t size = FileSize(Archive);
    com_ResetObject(Run.Record);
    CcRecordHeader h;
    for (int64_t start = 0; start < size; start += h.length) {
        if (!ReadHeader(Archive, h)) {
            com_Log("VL Error: the archive ends inside the header of record %d", Run.ItemCount + 1);
            ReportFailed(Run);
            break;
        }
        const int64_t end = std::min(start + h.length, size);
        if (h.deleted && !Context.settings.undelete) {
            if (!LengthUsable(h)) break;
            int countA = 0, countB = 0, stop = 0;
            Run.StatusMsg(Run.Record, "", ITEM_DELETED_IN_SOURCE, &countA, &countB, &stop);
            com_Log("VL Warning: skipping deleted message, use /UNDELETE to retrieve");
            com_ResetObject(Run.Record);
            if (stop) break;
            fseeko(Archive, end, SEEK_SET);
            continue;
        }
        if (Run.ItemCount == 0 && !h.reservedZero) return CC_FOLDER_NOT_AN_ARCHIVE;
        // A record that cannot be read is a failed item; where its length
        // still leads to the next record, the folder goes on there.
        if (!LengthUsable(h)) {
            ReportFailed(Run);
            break;
        }
        if (h.alen < kCcHeaderSize || h.alen - kCcHeaderSize > kCcMaxHeadBlock) {
            com_Log("VL Error: bad alen: %d", h.alen - kCcHeaderSize);
            if (!ReportFailed(Run)) break;
            fseeko(Archive, end, SEEK_SET);
            continue;
        }
        const int rc = DecodeCcRecord(Archive, end, h, Run.Record, Context);
        if (rc == CC_RECORD_FILE_ENDED) {
            com_Log("VL Error: the archive ends inside the head block of a record");
            ReportFailed(Run);
            break;
        }
        if (rc != CC_RECORD_DONE) {
            ReportFailed(Run);
            return rc;
        }
        if (Context.settings.logSubjects) com_Log("CCA Subject: %s", Run.Record->Subject);
        mdat* record = Run.Record;
        if (ArchiveHandOnItem(Run, kCcHandOnRules, [record] { return ReadyParts(record); }) ==
            ArchiveItemEnd::StopFolder)
            break;
        com_ResetObject(Run.Record);
        fseeko(Archive, end, SEEK_SET);
    }
    return CC_FOLDER_DONE;
}
