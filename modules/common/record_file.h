// An output file that takes whole records: each record is flushed when it is
// complete, and one the disk refused is cut off again, so that the file only
// ever holds whole records and the next one starts where the last good one
// ended. A file that cannot be cut back is closed; nothing more goes into it.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

// Where the last record ended in an output file and in its companion file
// (-1 without one).
struct RecordEnds {
    off_t output = 0;
    off_t companion = -1;
};

// When an output file opened for a folder gets its header: at once, or as
// the file's content asks (Append): a file that holds nothing
// gets the header at once; a file that holds records (this job's, another
// job's or its user's own) gets none, and the records go where its layout
// takes them: before its last line when that line is the layout's trailer
// (the end of a calendar), else after its last line, a line end first where
// that line has none. Nothing of such a file changes before the first record.
enum class HeaderMode { Now, Append };

// What the end of a file holds: its length, where its last line begins when
// that line is `trailer` with nothing but white space after it (else -1),
// the line end its last line lacks ("" when it has one, or the file is
// empty), and the line end its lines end with ("\r\n" or "\n", from the
// last; "" when its end holds none). Length -1 when the file is not there;
// false (logged) when it could not be read.
struct FileTail {
    off_t length = -1;
    off_t trailerAt = -1;
    std::string missingLineEnd;
    std::string lineEnd;
};

// What the line ends of a record are: each one the file's (Text), or, in
// rows of CSV fields, those between double-quoted fields only: a line end
// inside a quoted field is the value's own (CsvRows).
enum class RecordLines { Text, CsvRows };
bool ReadFileTail(const std::string& path, const std::string& trailer, FileTail& tail);

class RecordFile {
public:
    // Opens path for appending. False, logged, when it does not open.
    bool Open(const std::string& path);
    // Before OpenBlock: what the line ends of the records written are, for
    // a file that holds records and ends its lines otherwise than the
    // writer does (CsvRows unless said).
    void SetRecordLines(RecordLines lines) { recordLines_ = lines; }
    // Opens path for appending as a block of records begins, and writes the
    // block's header when headerMode says (`trailer`: the layout's last line,
    // for Append); false (logged, the file closed) when the file did not open
    // or the header could not be written.
    bool OpenBlock(const std::string& path, const std::string& header, HeaderMode headerMode,
                   const std::string& trailer = "");
    // Readies the file for the block's first record as OpenBlock deferred it
    // (cuts the trailer off, writes a line end); false (logged) when it could
    // not be.
    bool PutPendingHeader();
    // Whether the block's start is still to come: nothing written yet into a
    // file that held records.
    bool HeaderPending() const { return !pendingHeader_.empty() || pendingCut_ >= 0; }
    bool IsOpen() const { return file_ != nullptr; }
    // The stream a record is written to between Begin and Commit.
    FILE* Stream() const { return record_ && record_->stream ? record_->stream : file_.get(); }
    const std::string& Path() const { return path_; }

    // Marks where the next record starts.
    void Begin();
    // Flushes the record written since Begin; true when all of it reached the
    // file. Else it is cut off again (logged) and false.
    bool Commit();
    // Begin, the text, Commit.
    bool Put(const std::string& text);
    // Cuts the record begun last off again, committed or not: a record of
    // another file that belongs with it could not be written.
    void Discard();
    // The file's length once the last record was committed.
    off_t End() const { return end_; }
    // Syncs what was committed to the disk; false (logged) when that failed.
    // True when nothing is open.
    bool Sync();
    // Syncs and closes the file; false (logged) when that failed. True when
    // nothing was open.
    bool Close();

private:
    // A record held in memory until its line ends are the file's (where
    // its stream writes: it stays put while the stream is open).
    struct HeldRecord {
        FILE* stream = nullptr;
        char* text = nullptr;
        size_t size = 0;
        HeldRecord() = default;
        HeldRecord(const HeldRecord&) = delete;
        HeldRecord& operator=(const HeldRecord&) = delete;
        ~HeldRecord() { Drop(); }
        // The record's text, the stream closed; false when it could not be.
        bool Take(std::string& out);
        void Drop();
    };

    std::unique_ptr<FILE, int (*)(FILE*)> file_{nullptr, std::fclose};
    std::unique_ptr<HeldRecord> record_;
    RecordLines recordLines_ = RecordLines::CsvRows;
    std::string lineEnd_;  // the line end the records get; "" for the writer's own
    std::string path_;
    std::string pendingHeader_;
    off_t pendingCut_ = -1;  // where the trailer begins that the first record goes before
    off_t start_ = 0;
    off_t end_ = 0;
};
