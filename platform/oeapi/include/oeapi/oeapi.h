// The Outlook Express store API stand-in: a store of folders and messages
// with the calls our module makes, over a directory tree on disk.
//
// Objects are reference counted (com::IUnknown): every object handed out
// through an out argument carries one reference for the caller to Release,
// and every BSTR handed out is the caller's to SysFreeString. Folder ids are
// numbers; id 0 is the store's top. A message's source text carries its
// bytes one character per byte both ways (each character 0-255), so an 8-bit
// message comes back byte for byte. A process that ends with objects not
// released prints "oeapi: N objects never released" on standard error.
#pragma once

#include <string>

#include "com/com_object.h"
#include "com/com_result.h"
#include "com/com_string.h"

namespace oeapi {

using com::BSTR;
using com::HRESULT;
using com::LONG;

// Answered for a folder id that names no folder.
inline constexpr HRESULT OE_E_NOTFOUND = com::MakeCode(0x80070490);

// Message state flags.
inline constexpr LONG OE_MSG_UNREAD = 2;

// Top folder id.
inline constexpr LONG OE_ROOT_FOLDER = 0;

class IMessage;
class IFolder;

class IFolderEnum : public com::IUnknown {
public:
    // The store's top-level folders. At the end *folder is null and the
    // answer S_FALSE.
    virtual HRESULT GetFirstFolder(IFolder** folder) = 0;
    virtual HRESULT GetNextFolder(IFolder** folder) = 0;
};

class IFolder : public com::IUnknown {
public:
    virtual HRESULT GetName(BSTR* name) = 0;
    virtual HRESULT GetId(LONG* id) = 0;
    // Committed messages in the folder now.
    virtual HRESULT GetMessageCount(LONG* count) = 0;
    // Subfolders in the order they were created; the end as for IFolderEnum.
    virtual HRESULT GetFirstSubFolder(IFolder** folder) = 0;
    virtual HRESULT GetNextSubFolder(IFolder** folder) = 0;
    // A walk over the messages present when GetFirstMessage ran, in the
    // order they were committed; each step costs the same whatever the
    // folder holds. The end as for IFolderEnum.
    virtual HRESULT GetFirstMessage(IMessage** message) = 0;
    virtual HRESULT GetNextMessage(IMessage** message) = 0;
    // A new message of this source text; nothing is stored until its Commit.
    virtual HRESULT CreateMessage(BSTR source, LONG unread, IMessage** message) = 0;
};

class IMessage : public com::IUnknown {
public:
    virtual HRESULT GetState(LONG* flags) = 0;
    // The next piece of the source text, at most maxLength characters; after
    // the last piece *chunk is null and the answer S_FALSE.
    virtual HRESULT GetSource(LONG maxLength, BSTR* chunk) = 0;
    // Stores a new message durably; *done is 1 once it is stored. A stored
    // message commits again as a no-op.
    virtual HRESULT Commit(LONG* done) = 0;
    // An uncommitted copy of this message in another (or the same) folder.
    virtual HRESULT CopyTo(LONG folderId, IMessage** copy) = 0;
    // Removes a stored message; *done is 1 when it was removed.
    virtual HRESULT Delete(LONG flags, LONG* done) = 0;
};

class IStore : public com::IUnknown {
public:
    virtual HRESULT GetFolderEnum(IFolderEnum** folders) = 0;
    virtual HRESULT GetFolder(LONG id, IFolder** folder) = 0;
    // Creates a folder under parentId, or, when the parent already holds a
    // folder of this name (compared without regard to case), gives its id.
    virtual HRESULT CreateFolder(LONG parentId, BSTR name, LONG* newId) = 0;
};

// The store at the store root of the registry (StoreRoot). Needs
// com::CoInitialize; answers REGDB_E_CLASSNOTREG when the library is absent
// (fault knob), CO_E_NOTINITIALIZED before start-up.
HRESULT CreateStore(IStore** store);

// The store in the directory root, as CreateStore opens the registered one
// (the same answers when the library is absent or COM not started).
HRESULT CreateStoreAt(const std::string& root, IStore** store);

// The store in a named directory, created when missing (tools and tests).
HRESULT OpenStore(const std::string& root, IStore** store);

// Where CreateStore finds the store: the "Store Root" of the default
// identity under HKEY_USERS, else "Velmora/Outlook Express/" in the
// application-data directory. Ends in '/'.
std::string StoreRoot();

// Writes the identity keys so that StoreRoot answers root. False when the
// registry store cannot be written.
bool RegisterStoreRoot(const std::string& root);

}  // namespace oeapi
