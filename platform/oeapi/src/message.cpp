/*
 * Implements the message object in two states: unsaved, holding its content (new bytes, or the
 * path of a stored message it copies), and stored, known only by folder and id. GetSource streams
 * the body in chunks, either from the held bytes by offset or from the file through one
 * MessageFile kept open between calls. Commit writes held content through the store directory,
 * then drops it so the object behaves as stored. CopyTo writes nothing and returns an unsaved copy
 * whose own Commit does the work. Fault knobs can fail, shorten or kill individual steps.
 */
#include <signal.h>
#include <unistd.h>

#include <new>
#include <optional>

#include "com/com_guard.h"
#include "faults.h"
#include "objects.h"
#include "oeapi/oeapi_source.h"

namespace oeapi {
namespace {

using com::S_FALSE;
using com::S_OK;

class Message : public IMessage {
public:
    // A stored message.
    Message(SharedState state, LONG folder, LONG id, LONG flags)
        : state_(std::move(state)), folder_(folder), id_(id), flags_(flags) {}
    // A new message or a copy, not yet stored.
    Message(SharedState state, LONG folder, MessageContent content, bool isCopy)
        : state_(std::move(state)), folder_(folder), flags_(content.flags), content_(std::move(content)),
          isCopy_(isCopy) {}

    HRESULT GetState(LONG* flags) override {
        if (!flags) return com::E_POINTER;
        *flags = flags_;
        return S_OK;
    }

    // Each call continues where the previous one stopped; once the body is exhausted it returns
    // S_FALSE and leaves the chunk null.
    HRESULT GetSource(LONG maxLength, BSTR* chunk) override {
        return com::Guarded([&]() -> HRESULT {
            if (!chunk) return com::E_POINTER;
            *chunk = nullptr;
            if (maxLength <= 0) return com::E_INVALIDARG;
            if (TakeChunkFault()) return com::STG_E_READFAULT;
            size_t max = static_cast<size_t>(maxLength);
            // A positive chunkSize knob caps each chunk: with maxLength 1000 and chunkSize 10,
            // each call yields at most 10 bytes.
            if (Faults().chunkSize > 0 && static_cast<size_t>(Faults().chunkSize) < max)
                max = static_cast<size_t>(Faults().chunkSize);
            std::string bytes;
            if (content_ && content_->copyOf.empty()) {
                // The min keeps substr from starting past the end, so reads after the last byte
                // come back empty and end in S_FALSE.
                bytes = content_->bytes.substr(std::min(readAt_, content_->bytes.size()), max);
                readAt_ += bytes.size();
            } else {
                if (!reader_) {
                    reader_.emplace();
                    // The file is opened once, on the first read. Open consumes the flags line, so
                    // only the body is returned, and an unsaved copy reads the message it copies.
                    if (!reader_->Open(content_ ? content_->copyOf : state_->dir().MessagePath(folder_, id_)))
                        return com::STG_E_READFAULT;
                }
                if (!reader_->Read(max, &bytes)) return com::STG_E_READFAULT;
            }
            if (bytes.empty()) return S_FALSE;
            *chunk = SourceFromBytes(bytes);
            return *chunk ? S_OK : com::E_OUTOFMEMORY;
        });
    }

    HRESULT Commit(LONG* done) override {
        return com::Guarded([&]() -> HRESULT {
            if (!done) return com::E_POINTER;
            *done = 0;
            if (!content_) {
                *done = 1;  // stored already
                return S_OK;
            }
            if (isCopy_ ? TakeFault(Faults().failCopyCommit) : TakeFault(Faults().failCommit)) return com::E_FAIL;
            // This knob reports success while *done stays 0 and nothing is stored.
            if (!isCopy_ && TakeFault(Faults().falseCommit)) return S_OK;
            LONG id = 0;
            HRESULT hr = state_->dir().StoreMessage(folder_, *content_, &id);
            if (com::Failed(hr)) return hr;
            id_ = id;
            // Dropping the content turns this into a stored message. Resetting the reader and
            // offset makes the next GetSource start again at the stored file's first body byte.
            content_.reset();
            reader_.reset();
            readAt_ = 0;
            *done = 1;
            // A job that dies between the store and its own record, or
            // between a copy and the delete of what it copied.
            int& killAt = isCopy_ ? Faults().killAfterCopyCommit : Faults().killAfterCommit;
            if (TakeCountdown(killAt)) kill(getpid(), SIGKILL);
            return S_OK;
        });
    }

    HRESULT CopyTo(LONG folderId, IMessage** copy) override {
        return com::Guarded([&]() -> HRESULT {
            if (!copy) return com::E_POINTER;
            *copy = nullptr;
            if (TakeFault(Faults().failCopy)) return com::E_FAIL;
            const FolderTable* table = state_->Folders();
            if (!table) return com::E_FAIL;
            if (!table->count(folderId)) return OE_E_NOTFOUND;
            // An unsaved source is copied whole, either its bytes or its copyOf path. A stored
            // source becomes a copyOf path, so no body is read here.
            MessageContent content = content_ ? *content_ : MessageContent{};
            if (!content_) content.copyOf = state_->dir().MessagePath(folder_, id_);
            content.flags = flags_;
            return NewUnsavedMessage(state_, folderId, std::move(content), true, copy);
        });
    }

    // The first argument is not used.
    HRESULT Delete(LONG, LONG* done) override {
        return com::Guarded([&]() -> HRESULT {
            if (!done) return com::E_POINTER;
            *done = 0;
            if (TakeFault(Faults().failDelete)) return com::E_FAIL;
            if (content_) return S_FALSE;  // nothing stored to delete
            HRESULT hr = state_->dir().RemoveMessage(folder_, id_);
            if (com::Succeeded(hr)) *done = 1;
            return hr;
        });
    }

private:
    SharedState state_;
    LONG folder_;
    LONG id_ = 0;
    LONG flags_ = 0;
    std::optional<MessageContent> content_;  // set until the message is stored
    bool isCopy_ = false;
    std::optional<MessageFile> reader_;  // the source being read in chunks
    // Offset into content_->bytes of the next chunk while unsaved.
    size_t readAt_ = 0;
};

}  // namespace

HRESULT NewStoredMessage(const SharedState& state, LONG folder, LONG id, IMessage** message) {
    MessageFile file;
    // The file is opened only to read its flags, and a missing file or a bad flags line gives
    // OE_E_NOTFOUND. It closes on return, and the object reopens it on its first GetSource.
    if (!file.Open(state->dir().MessagePath(folder, id))) return OE_E_NOTFOUND;
    *message = new (std::nothrow) Message(state, folder, id, file.flags());
    return *message ? S_OK : com::E_OUTOFMEMORY;
}

HRESULT NewUnsavedMessage(const SharedState& state, LONG folder, MessageContent content, bool isCopy,
                          IMessage** message) {
    *message = new (std::nothrow) Message(state, folder, std::move(content), isCopy);
    return *message ? S_OK : com::E_OUTOFMEMORY;
}

}  // namespace oeapi
