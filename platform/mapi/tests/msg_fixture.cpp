#include "msg_fixture.h"

#include <algorithm>

#include "mapi/mapi_text.h"

namespace mapi::testing {

namespace fs = std::filesystem;

fs::path MsgCorpus() {
    fs::path dir = fs::path(VELMORA_SOURCE_DIR) / ".." / "shared" / "testdata" / "msg";
    return fs::is_directory(dir) ? dir : fs::path();
}

std::vector<fs::path> MsgFiles() {
    std::vector<fs::path> files;
    fs::path dir = MsgCorpus();
    if (dir.empty()) return files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".msg") files.push_back(e.path());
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
