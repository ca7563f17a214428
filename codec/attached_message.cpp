/*
 * Classifies an attached message file, from bytes fed in any number of chunks, into the form it is
 * sent in, and maps each form to its transfer encoding. Feed keeps its state between calls, so a
 * CR at the end of one chunk and an LF at the start of the next still make one line end. Form
 * reflects only the bytes fed so far.
 */
#include "attached_message.h"

#include "velcore.h"

#include <strings.h>

namespace {

constexpr size_t kEightBitLineOctets = 998;

}  // namespace

// CR and LF never count toward a line's length, so the 998 limit covers only the line's content.
void MessageFileCheck::Feed(std::string_view Bytes) {
    bytes_ += Bytes.size();
    for (const char c : Bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (crPending_) {
            crPending_ = false;
            if (byte != '\n') strayCr_ = true;
        }
        if (byte == '\r') {
            crPending_ = true;
            continue;
        }
        if (byte == '\n') {
            // The first line ended before any colon, so it holds no header field.
            if (inFirstLine_ && firstLine_ == FirstLine::kName) firstLine_ = FirstLine::kNoField;
            inFirstLine_ = false;
            line_ = 0;
            continue;
        }
        if (byte == 0) nul_ = true;
        if (byte >= 0x80) eightBit_ = true;
        if (inFirstLine_) NoteFirstLine(byte);
        if (++line_ > longest_) longest_ = line_;
    }
}

// A header field begins with its name, printable characters up to a colon.
void MessageFileCheck::NoteFirstLine(unsigned char Byte) {
    if (firstLine_ != FirstLine::kName) return;
    // A colon with no name before it, as in a line starting ":", is no field.
    if (Byte == ':') firstLine_ = nameLength_ > 0 ? FirstLine::kField : FirstLine::kNoField;
    else if (Byte > ' ' && Byte < 0x7F) ++nameLength_;
    else firstLine_ = FirstLine::kNoField;
}

MessageFileForm MessageFileCheck::Form() const {
    // Empty input and a CR left unmatched at the very end both go as base64.
    if (bytes_ == 0 || firstLine_ != FirstLine::kField || nul_ || strayCr_ || crPending_)
        return MessageFileForm::kBase64File;
    // A longest line of 999 octets gives binary; one of 998 still allows 7bit or 8bit.
    if (longest_ > kEightBitLineOctets) return MessageFileForm::kBinary;
    return eightBit_ ? MessageFileForm::kEightBit : MessageFileForm::kSevenBit;
}

const char* MessageTransferEncoding(MessageFileForm Form) {
    switch (Form) {
    case MessageFileForm::kSevenBit: return "7bit";
    case MessageFileForm::kEightBit: return "8bit";
    case MessageFileForm::kBinary: return "binary";
    case MessageFileForm::kBase64File: break;
    }
    return nullptr;
}

bool IsMessageFileName(const char* Name) {
    char extension[64] = "";
    com_ExtractFileExt(Name, extension, sizeof extension);
    return strcasecmp(extension, "eml") == 0;
}
