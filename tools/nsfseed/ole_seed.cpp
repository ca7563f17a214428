#include "ole_seed.h"

#include <filesystem>
#include <map>

#include "notes/notes_attachment_info.h"
#include "notes/notes_cd_layout.h"
#include "nsf_json.h"
#include "ole/ole.h"

namespace nsfseed {
namespace {

using namespace notes;
using nsftools::ToolError;
namespace fs = std::filesystem;

void Check(ole::HRESULT hr, const std::string& what) {
    if (ole::Failed(hr)) throw ToolError{what + " (error " + std::to_string(static_cast<unsigned>(hr)) + ")"};
}

// Writes the streams into a compound file at path.
void WriteCompoundFile(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& streams,
                       const std::string& where) {
    constexpr ole::ULONG kMode = ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE;
    ole::Ref<ole::IStorage> root;
    Check(ole::StgCreateDocfile(path.c_str(), kMode, &root.p), where + ": cannot create the compound file");
    std::map<std::string, ole::IStorage*> storages;  // owned by holders below
    std::vector<std::unique_ptr<ole::Ref<ole::IStorage>>> holders;
    for (const auto& [streamPath, bytes] : streams) {
        ole::IStorage* parent = root.p;
        std::string at;
        size_t start = 0;
        for (size_t slash; (slash = streamPath.find('/', start)) != std::string::npos; start = slash + 1) {
            at += streamPath.substr(start, slash - start) + "/";
            auto it = storages.find(at);
            if (it == storages.end()) {
                holders.push_back(std::make_unique<ole::Ref<ole::IStorage>>());
                Check(parent->CreateStorage(streamPath.substr(start, slash - start), kMode, &holders.back()->p),
                      where + ": cannot create storage " + at);
                it = storages.emplace(at, holders.back()->p).first;
            }
            parent = it->second;
        }
        ole::Ref<ole::IStream> stream;
        Check(parent->CreateStream(streamPath.substr(start), kMode, &stream.p),
              where + ": cannot create stream " + streamPath);
        ole::ULONG written = 0;
        Check(stream.p->Write(bytes.data(), static_cast<ole::ULONG>(bytes.size()), &written),
              where + ": cannot write stream " + streamPath);
        if (written != bytes.size()) throw ToolError{where + ": short write of stream " + streamPath};
    }
    holders.clear();
    Check(root.p->Commit(ole::STGC_DEFAULT), where + ": cannot write the compound file");
}

}  // namespace

OleObject SeedOleObject(const cJSON* object, const TIMEDATE& when, const std::string& where) {
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(object, "name");
    if (!cJSON_IsString(name) || !*name->valuestring || std::string(name->valuestring).find_first_of("/\\") != std::string::npos)
        throw ToolError{where + ": an OLE object needs a bare name"};
    std::vector<std::pair<std::string, std::string>> streams;
    const cJSON* s = nullptr;
    cJSON_ArrayForEach(s, cJSON_GetObjectItemCaseSensitive(object, "streams")) {
        const cJSON* path = cJSON_GetObjectItemCaseSensitive(s, "path");
        const cJSON* text = cJSON_GetObjectItemCaseSensitive(s, "text");
        const cJSON* hex = cJSON_GetObjectItemCaseSensitive(s, "hex");
        if (!cJSON_IsString(path) || !*path->valuestring) throw ToolError{where + ": a stream needs a path"};
        streams.emplace_back(path->valuestring, cJSON_IsString(hex)    ? nsftools::Unhex(hex->valuestring, where)
                                                : cJSON_IsString(text) ? std::string(text->valuestring)
                                                                       : std::string());
    }
    std::string pattern = (fs::temp_directory_path() / "nsfseed-ole-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw ToolError{where + ": cannot make a temporary directory"};
    OleObject result;
    result.name = name->valuestring;
    try {
        fs::path file = fs::path(pattern) / "object.ole";
        WriteCompoundFile(file, streams, where);
        result.compoundFile = nsftools::ReadInput(file.string());
    } catch (...) {
        fs::remove_all(pattern);
        throw;
    }
    fs::remove_all(pattern);
    AttachmentInfo info;
    info.name = result.name;
    info.size = static_cast<DWORD>(result.compoundFile.size());
    info.created = info.modified = when;
    result.items.push_back({"$OLEOBJINFO", TYPE_COMPOSITE, ITEM_SUMMARY,
                            MakeCdRecord(SIG_CD_OLEOBJ_INFO,
                                         {{"FileObjectNameLength", static_cast<DWORD>(result.name.size())}}, result.name)});
    if (result.items.back().value.size() % 2) result.items.back().value += '\0';
    result.items.push_back({"$FILE", TYPE_OBJECT, ITEM_SUMMARY, MakeAttachmentInfo(info)});
    return result;
}

}  // namespace nsfseed
