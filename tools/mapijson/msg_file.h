// A message in a .msg file, open for the seed and dump tools.
#pragma once

#include <string>

#include "mapi/mapi.h"

namespace mapijson {

// Opens the file read-only; failures throw ToolError.
class MsgFileMessage {
public:
    explicit MsgFileMessage(const std::string& path);
    ~MsgFileMessage();
    MsgFileMessage(const MsgFileMessage&) = delete;
    MsgFileMessage& operator=(const MsgFileMessage&) = delete;

    mapi::IMessage* get() const { return msg_; }

private:
    mapi::MSGSESS* session_ = nullptr;
    ole::IStorage* stg_ = nullptr;
    mapi::IMessage* msg_ = nullptr;
};

// Whether a file starts as a compound file does.
bool IsCompoundFile(const std::string& path);

}  // namespace mapijson
