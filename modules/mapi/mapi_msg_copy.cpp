#include "mapi_msg_copy.h"

#include "mapi_handles.h"
#include "mapi_settings.h"
#include "velcore.h"

#include <ole/ole.h>

#include <cstdio>

using namespace mapi;

namespace {

// A message over a compound file, with the session and storage it needs.
class MsgOnStorage {
public:
    MsgOnStorage() { OpenIMsgSession(MAPIGetDefaultMalloc(), 0, &session_); }
    ~MsgOnStorage() {
        UlRelease(message_);
        if (storage_) storage_->Release();
        if (session_) CloseIMsgSession(session_);
    }
    MsgOnStorage(const MsgOnStorage&) = delete;
    MsgOnStorage& operator=(const MsgOnStorage&) = delete;

    bool Open(const std::string& path) {
        return session_ && !ole::Failed(ole::StgOpenStorage(path.c_str(), ole::STGM_READ, &storage_)) &&
               Attach(Settings().d90 ? MAPI_UNICODE : 0);
    }
    bool Create(const std::string& path) {
        return session_ &&
               !ole::Failed(ole::StgCreateDocfile(path.c_str(), ole::STGM_READWRITE | ole::STGM_CREATE, &storage_)) &&
               Attach(MAPI_UNICODE);
    }
    IMessage* message() const { return message_; }

private:
    bool Attach(ULONG flags) {
        return OpenIMsgOnIStg(session_, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer,
                              MAPIGetDefaultMalloc(), nullptr, storage_, nullptr, 0, flags, &message_) == S_OK;
    }

    MSGSESS* session_ = nullptr;
    ole::IStorage* storage_ = nullptr;
    IMessage* message_ = nullptr;
};

}  // namespace

bool CopyMsgFileInto(const std::string& Path, IMessage* Message) {
    MsgOnStorage file;
    if (!file.Open(Path)) return false;
    return file.message()->CopyTo(0, nullptr, nullptr, 0, nullptr, &IID_IMessage, Message, 0, nullptr) == S_OK;
}

bool SaveMsgCopy(IMessage* Message, const std::string& Name) {
    const std::string& dir = Settings().msgDir;
    char path[1024];
    if (dir.empty() || !com_Make_Unique_Fname(dir.c_str(), Name.empty() ? "message" : Name.c_str(), ".msg",
                                              path, sizeof path)) {
        com_Log("VL Warning: no file for the .msg copy of %s", Name.c_str());
        return false;
    }
    bool saved = false;
    {
        MsgOnStorage copy;
        saved = copy.Create(path) &&
                Message->CopyTo(0, nullptr, nullptr, 0, nullptr, &IID_IMessage, copy.message(), 0, nullptr) == S_OK &&
                copy.message()->SaveChanges(0) == S_OK;
    }
    if (!saved) {
        com_Log("VL Warning: unable to save the .msg copy %s", path);
        std::remove(path);
    }
    return saved;
}
