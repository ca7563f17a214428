// An output file that takes whole records: each record is flushed when it is
// complete, and one the disk refused is cut off again, so that the file only
// ever holds whole records and the next one starts where the last good one
// ended. A file that cannot be cut back is closed; nothing more goes into it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

class RecordFile {
public:
    // Opens path for appending, or (mode "wb") afresh. False, logged, when it
    // does not open.
    bool Open(const std::string& path, const char* mode = "ab");
    bool IsOpen() const { return file_ != nullptr; }
    // The stream a record is written to between Begin and Commit.
    FILE* Stream() const { return file_.get(); }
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
    // Syncs and closes the file; false (logged) when that failed. True when
    // nothing was open.
    bool Close();

private:
    std::unique_ptr<FILE, int (*)(FILE*)> file_{nullptr, std::fclose};
    std::string path_;
    off_t start_ = 0;
};
