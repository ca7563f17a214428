// How the store-file readers (DBX, MBX) hand on the messages they find: each
// message is written whole into one message file, which the handler then
// reads (the message's RFC-822 text goes to the parser from there).
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

// What a store file gave of one message.
enum class StoreItem {
    kWhole,       // the message as the file holds it
    kDamaged,     // what a damaged part of the file left of it; the rest is lost
    kUnreadable,  // nothing of it could be read (no message file is written)
};

// Called once per message with the path of the file that holds it and what
// that file holds of it; answers false to end the folder.
using StoreMessageHandler = std::function<bool(const std::string& messageFile, StoreItem item)>;

enum class StoreRead {
    kDone,         // every message of the file was handed on
    kStopped,      // the handler asked to end the folder
    kCannotOpen,   // the store file did not open
    kCannotWrite,  // a message file could not be written; the messages before it were handed on
};

// A store file open for reading, closed when it goes.
struct InputFileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<FILE, InputFileCloser>;

inline InputFile OpenInputFile(const std::string& path) { return InputFile(std::fopen(path.c_str(), "rb")); }

// One message file being written: every write, the flush and the close are
// checked, and a failure is logged with the file's path.
class MessageFileWriter {
public:
    explicit MessageFileWriter(std::string path) : path_(std::move(path)) {}
    ~MessageFileWriter();
    MessageFileWriter(const MessageFileWriter&) = delete;
    MessageFileWriter& operator=(const MessageFileWriter&) = delete;

    bool Open();
    bool Write(const char* bytes, size_t length);
    // Closes the file; true only when every write since Open went through.
    bool Close();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    FILE* out_ = nullptr;
    bool failed_ = false;
};
