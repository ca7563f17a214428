// Attached message files (".eml") as a MIME writer sends them.
#pragma once

#include <cstddef>
#include <string_view>

// How an attached message file goes out. A message is message/rfc822 with
// its bytes as they stand, which allows only the 7bit, 8bit and binary
// encodings: binary when a line is longer than the 998 octets 8bit allows
// (readers take such lines whole). Bytes that are no message a reader would
// take as they stand (no header field first, a NUL, a CR that does not end
// its line with LF, where readers break the line) go as a file in base64,
// which keeps every byte.
enum class MessageFileForm { kBase64File, kSevenBit, kEightBit, kBinary };

// Finds a message file's form from its bytes, fed in order.
class MessageFileCheck {
public:
    void Feed(std::string_view Bytes);
    MessageFileForm Form() const;

private:
    enum class FirstLine { kName, kField, kNoField };
    void NoteFirstLine(unsigned char Byte);

    FirstLine firstLine_ = FirstLine::kName;
    bool inFirstLine_ = true;
    size_t nameLength_ = 0;
    size_t bytes_ = 0;
    size_t line_ = 0;  // octets of the line so far
    size_t longest_ = 0;
    bool crPending_ = false;
    bool strayCr_ = false;
    bool nul_ = false;
    bool eightBit_ = false;
};

// The Content-Transfer-Encoding a message form is sent in; null for a file.
const char* MessageTransferEncoding(MessageFileForm Form);

// Whether a part's name is that of a message file.
bool IsMessageFileName(const char* Name);
