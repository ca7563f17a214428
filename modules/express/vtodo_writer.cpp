/*
 * Writes one task record as a VTODO block to a FILE stream. WriteVTodo writes, in this order: the
 * header lines built in memory, the categories, the description streamed in chunks from the notes
 * part, the attachments when gEmbedCalAttach is set, and the END line. The category and attachment
 * writers send their output through the global gVCalFile. Each helper therefore points gVCalFile
 * at out for the call and puts the previous stream back afterwards.
 */
#include "vtodo_writer.h"

#include "codec_options.h"
#include "item_hash.h"
#include "qp_value.h"
#include "system_time.h"
#include "vcal_writer.h"
#include "velcore.h"

#include "filetime_ticks.h"

#include <cstring>
#include <memory>

namespace {

// The property prefixes are written before their values, and their lengths give the column at
// which the quoted-printable value starts.
constexpr char kSummary[] = "SUMMARY;ENCODING=QUOTED-PRINTABLE:";
constexpr char kDescription[] = "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:";
// Size of each read from the notes part; it bounds the memory the description needs, whatever its
// length.
constexpr size_t kVtodoChunk = 8192;

int Column(const char* propertyStart) { return static_cast<int>(std::strlen(propertyStart)); }

// IMPORTANCE_HIGH gives priority 1, IMPORTANCE_LOW gives 9, and any other importance gives 5.
int PriorityOf(int importance) {
    if (importance == IMPORTANCE_HIGH) return 1;
    if (importance == IMPORTANCE_LOW) return 9;
    return 5;
}

// "yyyymmddThhmm00Z" of a UTC date.
std::string UtcMinuteText(const FILETIME& date) {
    const SYSTEMTIME t = FileTimeToSystemTime(date);
    char text[48];
    // Seconds are always written as 00, so dates keep only minute precision.
    std::snprintf(text, sizeof text, "%d%02d%02dT%02d%02d00Z", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return text;
}

// The source's UID where the record carries one (calendar files keep it, or
// one made from the entry, in MessageId), else one made from the item's
// hash: the same on every run.
std::string UidOf(mdat& record, const std::string& workDir) {
    std::string uid;
    // Bytes below 0x20 are dropped, so control characters in MessageId cannot break the UID line.
    for (const char* p = record.MessageId; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x20) uid += *p;
    // "No Message ID" counts as no UID, the same as an empty one.
    return uid.empty() || uid == "No Message ID" ? CurrentItemHashText(record, workDir.c_str()) : uid;
}

std::string HeaderLines(mdat& record, const std::string& workDir) {
    std::string title = record.ApptTitle;
    // Only the title's first line, up to the first CR or LF, becomes the summary.
    title.resize(title.find_first_of("\r\n") == std::string::npos ? title.size() : title.find_first_of("\r\n"));
    std::string text = "BEGIN:VTODO\nVERSION:3.0\nUID:" + UidOf(record, workDir) + "\n";
    text += "PRIORITY:" + std::to_string(PriorityOf(record.Importance)) + "\n";
    text += "PERCENT-COMPLETE:" + std::to_string(record.percent) + "\n";
    // TASK_COMPLETE gives COMPLETED; every other entry type gives IN-PROCESS.
    text += std::string("STATUS:") + (record.entry_type == TASK_COMPLETE ? "COMPLETED" : "IN-PROCESS") + "\n";
    text += kSummary;
    QpValueWriter summary(text, Column(kSummary));
    summary.Put(title.data(), title.size());
    summary.Finish();
    // A null FILETIME means the record has no such date, and the line is left out.
    if (!FileTimeIsNull(record.StartDate)) text += "DTSTART:" + UtcMinuteText(record.StartDate) + "\n";
    if (!FileTimeIsNull(record.EndDate)) text += "DUE:" + UtcMinuteText(record.EndDate) + "\n";
    return text;
}

// The description streamed from the notes part, however long it is. An
// empty one is left out: readers refuse a property without a value.
bool WriteDescription(mdat& record, const std::string& workDir, FILE* out) {
    // The unique_ptr closes the notes part with fclose on every return below.
    std::unique_ptr<FILE, int (*)(FILE*)> notes(com_OpenNotes(&record, workDir.c_str()), std::fclose);
    // A record without a notes part gets no DESCRIPTION and still counts as written.
    if (!notes) return true;
    std::string text = kDescription;
    QpValueWriter value(text, Column(kDescription));
    char chunk[kVtodoChunk];
    bool empty = true;
    // Each chunk is encoded into text, which is written out and cleared at once; the first write
    // also carries the prefix. The loop increment clears empty only after a chunk has been read.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, notes.get())) > 0; empty = false) {
        value.Put(chunk, n);
        std::fwrite(text.data(), 1, text.size(), out);
        text.clear();
    }
    // On a read error, part of the property may already be in out. WriteVTodo then returns false
    // without the END line.
    if (std::ferror(notes.get())) {
        com_Log("VL Error: cannot read the description of task \"%s\"", record.ApptTitle);
        return false;
    }
    // When nothing was read, text was never flushed, so not even the prefix reached out.
    if (empty) return true;
    value.Finish();
    std::fwrite(text.data(), 1, text.size(), out);
    return true;
}

void WriteCategories(const mdat& record, FILE* out) {
    FILE* const kept = gVCalFile;
    gVCalFile = out;
    WriteCalCategories(record.Categories);
    gVCalFile = kept;
}

void WriteAttachments(mdat& record, const std::string& workDir, FILE* out) {
    FILE* const kept = gVCalFile;
    gVCalFile = out;
    // Attachments are base64-encoded with LF-only line ends while this is set; it is reset to 0
    // afterwards.
    gBase64LfOnly = 1;
    // At most MAX_PARTS parts are examined; null parts and parts other than PART_FILE are skipped.
    for (int i = 0; i < record.nparts && i < MAX_PARTS; ++i) {
        const mdat_part* part = record.PartList[i];
        if (!part || part->PartType != PART_FILE) continue;
        char path[1200];
        // Part i's file is named from the work directory, the record's Gen and the part index.
        std::snprintf(path, sizeof path, PART_FILE_FORMAT, workDir.c_str(), record.Gen, i);
        WriteCalAttachment(path, part);
    }
    gBase64LfOnly = 0;
    gVCalFile = kept;
}

}  // namespace

bool WriteVTodo(mdat& record, const std::string& workDir, FILE* out) {
    const std::string header = HeaderLines(record, workDir);
    std::fwrite(header.data(), 1, header.size(), out);
    WriteCategories(record, out);
    // The description comes after the categories, and a failure there stops the block before the
    // attachments and END:VTODO.
    if (!WriteDescription(record, workDir, out)) return false;
    if (gEmbedCalAttach) WriteAttachments(record, workDir, out);
    std::fputs("END:VTODO\n", out);
    return true;
}
