#include "mail_folder_list.h"

#include "dbx_scanner.h"
#include "folders_nch.h"
#include "mbx_splitter.h"
#include "velcore.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool ExtensionIs(const std::string& name, const char* wanted) {
    char ext[16];
    com_ExtractFileExt(name.c_str(), ext, sizeof ext);
    return std::strlen(ext) == std::strlen(wanted) && com_FindNoCase(ext, wanted, 0) == ext;
}

std::string ListedName(const std::string& name) {
    return com_FindNoCase(name.c_str(), "Inbox", 0) == name.c_str() && name.size() == 5 ? "OE Inbox"
                                                                                      : name;
}

void AddStoreFile(const std::string& oedDir, std::string name, const std::string& file, bool countsOff,
                  ExpressFolderTable& table) {
    ExpressFolder folder;
    folder.name = ListedName(name);
    folder.source = file;
    folder.count = StoreFileMessageCount(oedDir + file, countsOff);
    table.Add(std::move(folder));
}

// Walks one folder and its subfolders; false when the walk is to end.
bool WalkStoreFolder(oeapi::IFolder* folder, const std::string& parentPath, ExpressFolderTable& table) {
    com::BSTR name = nullptr;
    if (com::Failed(folder->GetName(&name))) return false;
    const std::u16string wide = name ? std::u16string(name) : std::u16string();
    com::SysFreeString(name);
    std::string path = parentPath.empty() ? "" : parentPath + "^";
    path += com::Utf16ToUtf8(wide);
    com::LONG id = 0, count = 0;
    if (com::Failed(folder->GetId(&id)) || com::Failed(folder->GetMessageCount(&count))) return false;
    ExpressFolder entry;
    entry.name = entry.source = path;
    entry.storeId = id;
    entry.count = static_cast<int>(count);
    if (!table.Add(std::move(entry))) return false;
    com::Ref<oeapi::IFolder> sub;
    com::HRESULT hr = folder->GetFirstSubFolder(&sub.p);
    while (!com::Failed(hr) && sub) {
        if (!WalkStoreFolder(sub.p, path, table)) return false;
        com::SafeRelease(sub.p);
        hr = folder->GetNextSubFolder(&sub.p);
    }
    return !com::Failed(hr);
}

}  // namespace

int StoreFileMessageCount(const std::string& path, bool countsOff) {
    if (countsOff) return 0;
    return ExtensionIs(path, "DBX") ? ExpectedDbxMessages(path) : CountMbxMessages(path);
}

void ListStoreFileFolders(const std::string& oedDir, bool countsOff, ExpressFolderTable& table) {
    std::vector<NchFolder> folders;
    if (ReadFoldersNch(oedDir, folders)) {
        for (const NchFolder& folder : folders) AddStoreFile(oedDir, folder.name, folder.file, countsOff, table);
        return;
    }
    std::vector<std::string> files;
    std::error_code error;
    for (fs::directory_iterator it(oedDir, error), end; !error && it != end; it.increment(error)) {
        const std::string file = it->path().filename().string();
        if (it->is_regular_file(error) && (ExtensionIs(file, "MBX") || ExtensionIs(file, "DBX")))
            files.push_back(file);
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files)
        AddStoreFile(oedDir, file.substr(0, file.find('.')), file, countsOff, table);
}

void ListStoreApiFolders(oeapi::IStore* store, ExpressFolderTable& table) {
    com::Ref<oeapi::IFolderEnum> folders;
    if (!store || com::Failed(store->GetFolderEnum(&folders.p)) || !folders) return;
    com::Ref<oeapi::IFolder> top;
    com::HRESULT hr = folders->GetFirstFolder(&top.p);
    while (!com::Failed(hr) && top) {
        if (!WalkStoreFolder(top.p, "", table)) return;
        com::SafeRelease(top.p);
        hr = folders->GetNextFolder(&top.p);
    }
}
