#include "cc_archive.h"

#include "cc_record.h"
#include "cc_record_walk.h"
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

// An archive asks about duplicates only of items still to be converted and
// moves dates by the job's offset.
constexpr ArchiveHandOnRules kCcHandOnRules{.duplicateOverrides = false, .shiftDate = true};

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

// A damaged stretch of the file counts as one record: the reader reports
// it failed.
int CountCcRecords(const std::string& Path) {
    std::FILE* f = std::fopen(Path.c_str(), "rb");
    if (!f) return 0;
    CcRecordWalk walk(f);
    int count = 0;
    for (CcRecordSpan span; walk.Next(span);) ++count;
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

// Reports a record of the archive that cannot be read, saying where it is
// and why; false when the folder ends.
bool ReportDamaged(FolderRun& Run, int Number, int64_t At, const char* Why) {
    com_Log("VL Error: record %d at byte %lld of the archive cannot be read: %s", Number,
            static_cast<long long>(At), Why);
    return ReportFailed(Run);
}

}  // namespace

int ReadCcArchive(std::FILE* Archive, FolderRun& Run, const CcReadContext& Context) {
    CcRecordWalk walk(Archive);
    if (!walk.LooksLikeArchive()) return CC_FOLDER_NOT_AN_ARCHIVE;
    com_ResetObject(Run.Record);
    int number = 0;
    for (CcRecordSpan span; walk.Next(span);) {
        ++number;
        const CcRecordHeader& h = span.header;
        if (span.damage) {
            if (!ReportDamaged(Run, number, span.start, span.damage)) break;
            continue;
        }
        if (h.deleted && !Context.settings.undelete) {
            int countA = 0, countB = 0, stop = 0;
            Run.StatusMsg(Run.Record, "", ITEM_DELETED_IN_SOURCE, &countA, &countB, &stop);
            com_Log("VL Warning: skipping deleted message, use /UNDELETE to retrieve");
            com_ResetObject(Run.Record);
            if (stop) break;
            continue;
        }
        fseeko(Archive, span.start + kCcHeaderSize, SEEK_SET);
        const char* damage = "its parts run past its end";
        const int rc = DecodeCcRecord(Archive, span.end, h, Run.Record, Context, &damage);
        if (rc == CC_RECORD_DAMAGED || rc == CC_RECORD_DESCRIPTORS_DAMAGED) {
            if (!ReportDamaged(Run, number, span.start, damage)) break;
            continue;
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
    }
    return CC_FOLDER_DONE;
}
