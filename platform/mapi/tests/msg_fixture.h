// .msg files for the stand-in's tests: the public corpus, and opening a file
// as a message through an IMsg session.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace mapi::testing {

// The .msg corpus directory under tests/data, or empty when it is absent.
std::filesystem::path MsgCorpus();
std::vector<std::filesystem::path> MsgFiles();

// A session, its storage and the message on it, released in order.
class MsgFile {
public:
    MsgFile();
    ~MsgFile();
    MsgFile(const MsgFile&) = delete;
    MsgFile& operator=(const MsgFile&) = delete;

    HRESULT Open(const std::string& path, ULONG mode = ole::STGM_READ, ULONG flags = MAPI_UNICODE);
    // A new file of the given sector size, empty until the message is saved.
    HRESULT Create(const std::string& path, ULONG sectorSize, ULONG flags);
    IMessage* message() const { return msg_; }

private:
    MSGSESS* session_ = nullptr;
    ole::IStorage* stg_ = nullptr;
    IMessage* msg_ = nullptr;
};

// Copies a message with CopyTo into a new .msg file and saves it.
HRESULT CopyToMsgFile(IMessage* from, const std::string& path, ULONG sectorSize, ULONG flags);

// A text value as UTF-8, "<none>" when missing.
std::string TextProp(IMAPIProp* obj, ULONG tag);

// An OLE object as a compound file: class kOleClass, a "CONTENTS" stream
// holding kOleContents.
inline constexpr ole::CLSID kOleClass = {0x00030003, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr char kOleContents[] = "picture bytes";
std::string OleObjectBytes();
// Adds an ATTACH_OLE attachment whose data object is written through
// IID_IStreamDocfile (none when data is empty).
void AddOleAttachment(IMessage* msg, const std::string& data);

}  // namespace mapi::testing
