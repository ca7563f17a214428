#include "html_folder.h"

#include "archive_names.h"
#include "field_text.h"
#include "html_pager.h"
#include "html_state.h"
#include "html_text.h"
#include "module.h"
#include "velcore.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>

namespace {

std::string CaretsToDots(std::string name) {
    for (char& c : name)
        if (c == '^') c = '.';
    return name;
}

// A base whose pages "<base><n>.htm" and folder file "<base>.htm" no other
// folder can name: it never ends in a digit (so a base and a page number
// cannot be read another way), it is not the master index, and no folder of
// this session or of an earlier run into this directory has it.
std::string FreeFolderBase(HtmlState& h, const std::string& name) {
    std::string wanted = name;
    if (std::isdigit(static_cast<unsigned char>(wanted.back())) ||
        !strcasecmp(wanted.c_str(), "kxindex"))
        wanted += '_';
    std::string base = wanted;
    for (int n = 2; h.takenBases.count(base) || PathExists(h.outputDir + base + ".htm") ||
                    PathExists(h.outputDir + base + "0.htm");
         ++n)
        base = wanted + "(" + std::to_string(n) + ")";
    h.takenBases.insert(base);
    return base;
}

void AppendIndexLine(const HtmlState& h) {
    const std::string path = h.outputDir + "kxindex.htm";
    const bool fresh = !PathExists(path);
    std::FILE* index = std::fopen(path.c_str(), "a");
    if (!index) return;
    if (fresh) std::fputs("<META CHARSET=\"UTF-8\">\n", index);
    std::fprintf(index, "%s: <A HREF=\"%s0.htm\">%s</A><BR>\n", HtmlEscape(h.groupName).c_str(),
                 UrlEncode(h.folderBase).c_str(), HtmlEscape(h.folderBase).c_str());
    std::fclose(index);
}

int OpenFolderFile(HtmlState& h, const mdat* Record, const char* FolderName) {
    h.groupName = FieldText(Record->GroupFolder);
    const std::string name = CleanedName(CaretsToDots(FolderName), NameCleaner::RemoveBadChars);
    h.folderBase = FreeFolderBase(h, name);
    h.folderTitle = CleanedName(h.folderBase, NameCleaner::Normalize);
    h.folderFile = h.outputDir + h.folderBase + ".htm";
    h.folder = std::fopen(h.folderFile.c_str(), "w");
    if (!h.folder) {
        com_Log("VL Error: Error %d on fopen of %s", errno, h.folderFile.c_str());
        return INITWRITE_FAILED;
    }
    AppendIndexLine(h);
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

void CloseHtmlFolder() {
    HtmlState& h = Html();
    if (!h.folder) return;
    std::fclose(h.folder);
    h.folder = nullptr;
    PagerSettings p;
    p.outputDir = h.outputDir;
    p.workDir = h.workDir.empty() ? h.outputDir : h.workDir;
    p.groupName = HtmlEscape(h.groupName);
    p.base = h.folderBase;
    p.title = HtmlEscape(h.folderTitle);
    p.pageSize = h.settings.pageSize;
    p.tableIndex = h.settings.tableIndex;
    p.keepFolderCopy = h.settings.keepFolderCopy;
    PaginateFolder(h.folderFile, p);
}
