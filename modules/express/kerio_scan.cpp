#include "kerio_scan.h"

#include "velcore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kNameCap = 1024;
constexpr size_t kStatusBytes = 1000;
constexpr size_t kKerioLineChars = 1024;
constexpr int kNoClass = -1;

int StatusClass(const fs::path& folder) {
    std::ifstream in(folder / "status.fld", std::ios::binary);
    std::string head(kStatusBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    head = head.c_str();  // the text up to its first NUL, as a C string
    if (head.find("WIPF.Contact") != std::string::npos) return FCLASS_CONTACTS;
    if (head.find("WIPF.Task") != std::string::npos) return FCLASS_TASKS;
    if (head.find("WIPF.Appointment") != std::string::npos) return FCLASS_CALENDAR;
    if (head.find("WIPF.Note") != std::string::npos) return FCLASS_MAIL;
    return kNoClass;
}

bool Skipped(const std::string& relative) {
    for (const char* hidden : {"#assoc", "#deleted", "_hidden_", "#certificates", "Deleted mailbox -"})
        if (com_FindNoCase(relative.c_str(), hidden, 0)) return true;
    return false;
}

bool HasExtensionEml(const fs::path& file) {
    const std::string ext = file.extension().string();
    return ext.size() == 4 && com_FindNoCase(ext.c_str(), ".eml", 0) == ext.c_str();
}

// The ".eml" files of the folder's "#msgs", in name order.
std::vector<fs::path> MessageFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder / "#msgs", error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && !it->is_symlink(error) && HasExtensionEml(it->path()))
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

bool LineStartsNoCase(const std::string& line, const char* start) {
    return com_FindNoCase(line.c_str(), start, 0) == line.c_str();
}

class KerioScan {
public:
    KerioScan(const std::string& root, ExpressFolderTable& table) : root_(root), table_(table) {}

    bool Scan(const fs::path& folder);

private:
    bool AddFolder(const fs::path& folder, const std::string& relative);

    fs::path root_;
    ExpressFolderTable& table_;
};

bool KerioScan::AddFolder(const fs::path& folder, const std::string& relative) {
    int folderClass = StatusClass(folder);
    const std::vector<fs::path> files = MessageFiles(folder);
    if (!files.empty()) folderClass = KerioMessageClass(files.front().string());
    if (folderClass == kNoClass) return true;
    std::string name = relative;
    std::replace(name.begin(), name.end(), '/', '^');
    name = DecodeKerioName(name);
    if (name.rfind("__", 0) == 0) return true;
    ExpressFolder entry;
    entry.name = name;
    entry.source = (folder / "#msgs" / "*.eml").string();
    entry.count = static_cast<int>(files.size());
    entry.folderClass = folderClass;
    if (!table_.Add(std::move(entry))) {
        com_Log("VL Warning: the folder table is full (%zu folders); %s and every folder after it are "
                "left out",
                table_.Capacity(), name.c_str());
        return false;
    }
    return true;
}

bool KerioScan::Scan(const fs::path& folder) {
    const std::string relative = folder.lexically_relative(root_).generic_string();
    if (relative != "." && Skipped(relative)) return true;
    if (relative != "." && !AddFolder(folder, relative)) return false;
    std::error_code error;
    std::vector<fs::path> subfolders;
    fs::directory_iterator it(folder, error);
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code kindError;
        // A link could lead out of the store or back into it.
        if (name.empty() || name[0] == '.' || it->is_symlink(kindError) || !it->is_directory(kindError))
            continue;
        if (name == "#msgs") continue;
        subfolders.push_back(it->path());
    }
    if (error && error != std::errc::no_such_file_or_directory) {
        com_Log("VL Error: unable to access folder %s, check file permissions", folder.string().c_str());
        return false;
    }
    std::sort(subfolders.begin(), subfolders.end());
    for (const fs::path& subfolder : subfolders)
        if (!Scan(subfolder)) return false;
    return true;
}

}  // namespace

bool ScanKerioStore(const std::string& root, ExpressFolderTable& table) {
    return KerioScan(root, table).Scan(fs::path(root).lexically_normal());
}

std::string DecodeKerioName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size() && out.size() < kNameCap - 1;) {
        if (name[i] != '&') {
            out.push_back(name[i++]);
            continue;
        }
        const size_t end = name.find('-', i + 1);
        if (end == i + 1) {  // "&-"
            out.push_back('&');
            i = end + 1;
            continue;
        }
        const std::string run = end == std::string::npos ? "" : name.substr(i + 1, end - i - 1);
        // Room for a result longer than the run: three bytes for 16 bits.
        std::vector<char> decoded(run.size() * 2 + 8, '\0');
        std::memcpy(decoded.data(), run.c_str(), run.size() + 1);
        if (!run.empty() && run.find(' ') == std::string::npos &&
            decode_modified_ut7(decoded.data(), decoded.size())) {
            out += decoded.data();
            i = end + 1;
        } else {
            out.push_back(name[i++]);
        }
    }
    if (out.size() > kNameCap - 1) out.resize(kNameCap - 1);
    return out;
}

int KerioMessageClass(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > kKerioLineChars) line.resize(kKerioLineChars);
        if (!LineStartsNoCase(line, "Content-Type:")) continue;
        // Parameters go on in up to two continuation lines after a ';'.
        for (int joined = 0; joined < 2; ++joined) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            std::string more;
            if (line.empty() || line.back() != ';' || !std::getline(in, more)) break;
            if (more.size() > kKerioLineChars) more.resize(kKerioLineChars);
            line += more;
        }
        const char* text = line.c_str();
        if (com_FindNoCase(text, "text/html", 0)) return FCLASS_MAIL;
        if (com_FindNoCase(text, "component=\"vevent\"", 0) || com_FindNoCase(text, "component=vevent", 0))
            return FCLASS_CALENDAR;
        if (com_FindNoCase(text, "text/x-vcard", 0) || com_FindNoCase(text, "text/vcard", 0))
            return FCLASS_CONTACTS;
        if (com_FindNoCase(text, "component=\"vtodo\"", 0) || com_FindNoCase(text, "component=vtodo", 0))
            return FCLASS_TASKS;
    }
    return FCLASS_MAIL;
}
