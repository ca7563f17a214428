#include "html_folder.h"

#include "archive_names.h"
#include "durable_file.h"
#include "field_text.h"
#include "html_folder_file.h"
#include "html_pager.h"
#include "html_state.h"
#include "html_text.h"
#include "module.h"
#include "text_util.h"
#include "velcore.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace {

std::string CaretsToDots(std::string name) {
    for (char& c : name)
        if (c == '^') c = '.';
    return name;
}

// A base whose pages "<base><n>.htm" and folder file "<base>.htm" no other
// folder of this session names: it never ends in a digit (so a base and a
// page number cannot be read another way) and it is not the master index. An
// earlier run's folder of the same name is the same folder: this run finds
// its folder file and pages and goes on with them.
std::string FolderBase(HtmlState& h, const std::string& name) {
    std::string wanted = name;
    if (std::isdigit(static_cast<unsigned char>(wanted.back())) ||
        !strcasecmp(wanted.c_str(), "kxindex"))
        wanted += '_';
    std::string base = wanted;
    for (int n = 2; h.takenBases.count(base); ++n)
        base = wanted + "(" + std::to_string(n) + ")";
    h.takenBases.insert(base);
    return base;
}

PagerSettings PagerSettingsOf(const HtmlState& h) {
    PagerSettings p;
    p.outputDir = h.outputDir;
    p.workDir = h.workDir.empty() ? h.outputDir : h.workDir;
    p.groupName = HtmlEscape(h.groupName);
    p.base = h.folderBase;
    p.title = HtmlEscape(h.folderTitle);
    p.pageSize = h.settings.pageSize;
    p.tableIndex = h.settings.tableIndex;
    p.keepFolderCopy = h.settings.keepFolderCopy;
    return p;
}

// Copies the master index line by line to `out` (when not null) and tells
// whether a line holds `link`; false (logged) when it cannot be read whole.
bool ReadIndex(const std::string& path, const std::string& link, std::FILE* out, bool& listed) {
    listed = false;
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (!in) {
        if (errno == ENOENT) return true;
        LogFileError("open", path, errno);
        return false;
    }
    char* line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(&line, &cap, in)) > 0) {
        const std::string_view text(line, static_cast<size_t>(n));
        listed = listed || text.find(link) != std::string_view::npos;
        if (out) std::fwrite(line, 1, text.size(), out);
    }
    std::free(line);
    const bool read = !std::ferror(in);
    if (!read) LogFileError("read", path, errno);
    std::fclose(in);
    return read;
}

// The master index links a folder's page 0 once that page exists, and once
// only; it is replaced whole, never left half written.
bool EnsureIndexLine(const HtmlState& h) {
    if (!PathExists(h.outputDir + h.folderBase + "0.htm")) return true;
    const std::string path = h.outputDir + "kxindex.htm";
    const std::string link = "<A HREF=\"" + velcore::PercentEncoded(h.folderBase, "/") + "0.htm\">";
    bool listed = false;
    if (!ReadIndex(path, link, nullptr, listed)) return false;
    if (listed) return true;
    const std::string temporary = TemporaryNameFor(path);
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out) {
        LogFileError("create", temporary, errno);
        return false;
    }
    if (!PathExists(path)) std::fputs("<META CHARSET=\"UTF-8\">\n", out);
    bool copied = ReadIndex(path, link, out, listed);
    std::fprintf(out, "%s: %s%s</A><BR>\n", HtmlEscape(h.groupName).c_str(), link.c_str(),
                 HtmlEscape(h.folderBase).c_str());
    copied = CloseFileSynced(out, temporary) && copied;
    if (copied && ReplaceFile(temporary, path)) return true;
    std::remove(temporary.c_str());
    return false;
}

int OpenFolderFile(HtmlState& h, const mdat* Record, const char* FolderName) {
    h.groupName = FieldText(Record->GroupFolder);
    const std::string name = CleanedName(CaretsToDots(FolderName), NameCleaner::RemoveBadChars);
    h.folderBase = FolderBase(h, name);
    h.folderTitle = CleanedName(h.folderBase, NameCleaner::Normalize);
    h.folderFile = h.outputDir + h.folderBase + ".htm";
    if (!RecoverPaging(h.folderFile, PagerSettingsOf(h))) return INITWRITE_FAILED;
    if (!h.folder.Open(h.folderFile, PagedItems(PagerSettingsOf(h)))) return INITWRITE_FAILED;
    EnsureIndexLine(h);
    return INITWRITE_READY;
}

void MakeDir(const std::string& dir) {
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        com_Log("VL Error: Unable to create dir %s: %d (%d)", dir.c_str(), -1, errno);
}

int OpenMessageDir(HtmlState& h, const char* FolderName) {
    std::string dir = h.outputDir;
    if (h.settings.folderLevels) {
        std::string levels = FolderName;
        for (size_t start = 0;;) {
            const size_t caret = levels.find('^', start);
            dir += CleanedName(levels.substr(start, caret - start), NameCleaner::RemoveBadChars);
            MakeDir(dir);
            if (caret == std::string::npos) break;
            dir += '/';
            start = caret + 1;
        }
    } else {
        dir += CleanedName(CaretsToDots(FolderName), NameCleaner::DosFolderName);
        MakeDir(dir);
    }
    h.messageDir = dir + '/';
    h.attachDir = h.messageDir;
    h.linkBase = h.messageDir;
    return INITWRITE_READY;
}

}  // namespace

int OpenHtmlFolder(const mdat* Record, const char* FolderName) {
    HtmlState& h = Html();
    CloseHtmlFolder();
    if (!FolderName) FolderName = "";
    return h.settings.singleHtml ? OpenMessageDir(h, FolderName)
                                 : OpenFolderFile(h, Record, FolderName);
}

bool SyncHtmlFolder() {
    HtmlState& h = Html();
    if (!h.folder.Sync()) {
        h.attachmentList.Drop();
        return false;
    }
    h.attachmentList.Keep(h.outputDir);
    return true;
}

int CloseHtmlFolder() {
    HtmlState& h = Html();
    if (!h.folder.IsOpen()) return CLOSE_OK;
    bool ok = SyncHtmlFolder();
    ok = h.folder.Close() && ok;
    // What the folder file holds durably is paged even after a failed sync.
    ok = PaginateFolder(h.folderFile, PagerSettingsOf(h)) && ok;
    ok = EnsureIndexLine(h) && ok;
    return ok ? CLOSE_OK : CLOSE_FAILED;
}

namespace {

// The marks of the message files of `dir`: each file's first line that
// begins "From: " with a mark after its first "<BR>" (the head line; the
// raw headers before it carry none).
std::unordered_set<std::string> ReadMessageFileItems(const std::string& dir) {
    std::unordered_set<std::string> items;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (it->path().extension() != ".htm" || !it->is_regular_file(kind)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        for (std::string line; std::getline(in, line);)
            if (std::string item = MarkedItem(line, "From: "); !item.empty()) {
                items.insert(std::move(item));
                break;
            }
    }
    return items;
}

}  // namespace

bool MessageFilesHold(const std::string& dir, const std::string& item) {
    if (item.empty()) return false;
    auto& known = Html().messageFileItems;
    auto found = known.find(dir);
    if (found == known.end()) found = known.emplace(dir, ReadMessageFileItems(dir)).first;
    return found->second.count(item) != 0;
}

void NoteMessageFileItem(const std::string& dir, const std::string& item) {
    if (!item.empty()) Html().messageFileItems[dir].insert(item);
}
