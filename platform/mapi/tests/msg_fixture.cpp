/*
 * Helpers shared by the .msg tests: locating the sample corpus, holding a message opened on or
 * created as a compound file, copying a message into a new file, reading a property as UTF-8 text,
 * and building an OLE attachment. A MsgFile opens an IMsg session when it is constructed. Open or
 * Create then opens a storage and builds the message on it. The destructor releases the message,
 * then the storage, then closes the session. CopyToMsgFile and TextProp both work through a
 * message's MAPI interface, whether it comes from a file or is nested in one.
 */
#include "msg_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "mapi/mapi_text.h"

namespace mapi::testing {

namespace fs = std::filesystem;

fs::path MsgCorpus() {
    fs::path dir = fs::path(VELMORA_SOURCE_DIR) / "tests" / "data" / "msg";
    // An empty path means no corpus, which callers test with empty().
    return fs::is_directory(dir) ? dir : fs::path();
}

std::vector<fs::path> MsgFiles() {
    std::vector<fs::path> files;
    fs::path dir = MsgCorpus();
    if (dir.empty()) return files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".msg") files.push_back(e.path());
    // Sorted because directory_iterator order is unspecified, and tests rely on a stable front()
    // and on counts.
    std::sort(files.begin(), files.end());
    return files;
}

MsgFile::MsgFile() { OpenIMsgSession(MAPIGetDefaultMalloc(), 0, &session_); }

MsgFile::~MsgFile() {
    UlRelease(msg_);
    if (stg_) stg_->Release();
    CloseIMsgSession(session_);
}

HRESULT MsgFile::Open(const std::string& path, ULONG mode, ULONG flags) {
    ole::HRESULT hr = ole::StgOpenStorage(path.c_str(), mode, &stg_);
    if (ole::Failed(hr)) return hr;
    return OpenIMsgOnIStg(session_, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, MAPIGetDefaultMalloc(),
                          nullptr, stg_, nullptr, 0, flags, &msg_);
}

HRESULT MsgFile::Create(const std::string& path, ULONG sectorSize, ULONG flags) {
    ole::STGOPTIONS options;
    // 4096-byte sectors need compound file version 4; every other size is written as version 3.
    options.usVersion = sectorSize == 4096 ? 4 : 3;
    options.ulSectorSize = sectorSize;
    ole::HRESULT hr = ole::StgCreateStorageEx(path.c_str(), ole::STGM_READWRITE | ole::STGM_CREATE,
                                              ole::STGFMT_DOCFILE, &options, &stg_);
    if (ole::Failed(hr)) return hr;
    return OpenIMsgOnIStg(session_, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, MAPIGetDefaultMalloc(),
                          nullptr, stg_, nullptr, 0, flags, &msg_);
}

HRESULT CopyToMsgFile(IMessage* from, const std::string& path, ULONG sectorSize, ULONG flags) {
    MsgFile copy;
    HRESULT hr = copy.Create(path, sectorSize, flags);
    // Each step runs only after the one before succeeds, so the first failing result is returned.
    // The copy's destructor closes the file.
    if (Succeeded(hr))
        hr = from->CopyTo(0, nullptr, nullptr, 0, nullptr, &IID_IMessage, copy.message(), 0, nullptr);
    if (Succeeded(hr)) hr = copy.message()->SaveChanges(0);
    return hr;
}

std::string TextProp(IMAPIProp* obj, ULONG tag) {
    SPropValue* v = nullptr;
    if (HrGetOneProp(obj, PROP_TAG(PT_UNICODE, PROP_ID(tag)), &v) != S_OK) return "<none>";
    std::string text = Utf16ToUtf8(v->Value.lpszW);
    MAPIFreeBuffer(v);
    return text;
}

}  // namespace mapi::testing

namespace mapi::testing {

std::string OleObjectBytes() {
    ole::IStorage* root = nullptr;
    std::string bytes;
    // mkdtemp fills in the XXXXXX through dir.data(); the directory is removed at the end whether
    // the rest works or not.
    std::string dir = std::filesystem::temp_directory_path() / "ole_objectXXXXXX";
    if (!mkdtemp(dir.data())) return bytes;
    std::string path = dir + "/object";
    if (ole::StgCreateDocfile(path.c_str(), ole::STGM_CREATE | ole::STGM_READWRITE, &root) == ole::S_OK) {
        ole::IStream* s = nullptr;
        root->SetClass(kOleClass);
        if (root->CreateStream("CONTENTS", ole::STGM_READWRITE, &s) == ole::S_OK) {
            // Writes all of kOleContents except its last byte.
            s->Write(kOleContents, sizeof kOleContents - 1, nullptr);
            s->Release();
        }
        // The file is read only after a successful commit; otherwise bytes stays empty.
        if (root->Commit(ole::STGC_DEFAULT) == ole::S_OK) {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        root->Release();
    }
    std::filesystem::remove_all(dir);
    return bytes;
}

void AddOleAttachment(IMessage* msg, const std::string& data) {
    Ref<IAttach> attach;
    ASSERT_EQ(msg->CreateAttach(nullptr, 0, nullptr, attach.put()), S_OK);
    // With empty data, the attachment gets no data object, only the method and file name below.
    if (!data.empty()) {
        Ref<IStream> s;
        ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IStreamDocfile, 0, MAPI_CREATE | MAPI_MODIFY,
                                       s.putUnknown()),
                  S_OK);
        ASSERT_EQ(s->Write(data.data(), static_cast<ULONG>(data.size()), nullptr), S_OK);
        // The stream is committed before the attachment's properties are set and it is saved.
        ASSERT_EQ(s->Commit(STGC_DEFAULT), S_OK);
    }
    SPropValue props[] = {Long(PR_ATTACH_METHOD, ATTACH_OLE), Text(PR_ATTACH_FILENAME_A, "object")};
    ASSERT_EQ(attach->SetProps(2, props, nullptr), S_OK);
    ASSERT_EQ(attach->SaveChanges(0), S_OK);
}

}  // namespace mapi::testing
