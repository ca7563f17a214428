/*
 * Opens a .msg compound file read-only as a MAPI message: first a message session, then the
 * storage, then a message on that storage. The destructor releases them in reverse order.
 * IsCompoundFile only compares the opening signature bytes.
 */
#include "msg_file.h"

#include <cstring>
#include <fstream>

#include "tool_support.h"

namespace mapijson {

MsgFileMessage::MsgFileMessage(const std::string& path) {
    try {
        Check(mapi::OpenIMsgSession(mapi::MAPIGetDefaultMalloc(), 0, &session_), "OpenIMsgSession");
        ole::HRESULT hr = ole::StgOpenStorage(path.c_str(), ole::STGM_READ, &stg_);
        if (ole::Failed(hr)) throw ToolError{path + " is not a compound file"};
        Check(mapi::OpenIMsgOnIStg(session_, mapi::MAPIAllocateBuffer, mapi::MAPIAllocateMore, mapi::MAPIFreeBuffer,
                                   mapi::MAPIGetDefaultMalloc(), nullptr, stg_, nullptr, 0, mapi::MAPI_UNICODE, &msg_),
              "reading " + path);
    } catch (...) {
        // A constructor that throws never gets its destructor run, so it is called here to release
        // whatever was opened before rethrowing.
        this->~MsgFileMessage();
        throw;
    }
}

MsgFileMessage::~MsgFileMessage() {
    mapi::UlRelease(msg_);
    msg_ = nullptr;
    if (stg_) stg_->Release();
    stg_ = nullptr;
    mapi::CloseIMsgSession(session_);
    session_ = nullptr;
}

bool IsCompoundFile(const std::string& path) {
    static const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    char head[8] = {};
    std::ifstream in(path, std::ios::binary);
    // A file shorter than eight bytes, or one that cannot be read, fails the read and counts as no
    // compound file.
    return in.read(head, sizeof head) && std::memcmp(head, kSignature, sizeof head) == 0;
}

}  // namespace mapijson
