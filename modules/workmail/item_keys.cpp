#include "item_keys.h"

#include "ews_folders.h"
#include "find_item_pages.h"

#include "velcore.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

// Our own property set, so that no other program's property is taken for it.
constexpr char kKeyFieldUri[] =
    "<t:ExtendedFieldURI PropertySetId=\"58c61244-de2c-4b64-8e4b-287ee836fb02\" "
    "PropertyName=\"VelmoraItemKey\" PropertyType=\"String\"/>\n";
constexpr size_t kKeyLength = 32;
constexpr size_t kLineMax = 4096;

// The keys of each target folder learned in this session.
std::unordered_map<std::string, std::unordered_set<std::string>> gFolderKeys;

bool IsKey(const std::string& Text) {
    return Text.size() == kKeyLength && Text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string LineOf(const char* Line) { return std::string(Line, std::strcspn(Line, "\r\n")); }

// The keys of one laid-out FindItem page into Keys; the number of items on
// it not seen before.
size_t ReadKeyPage(FILE* Page, std::unordered_set<std::string>& Keys, std::unordered_set<std::string>& Ids) {
    size_t added = 0;
    bool inValue = false;
    char line[kLineMax];
    while (std::fgets(line, sizeof line, Page)) {
        const std::string text = LineOf(line);
        if (inValue && IsKey(text)) Keys.insert(text);
        inValue = text == "<t:Value>";
        if (text.rfind("<t:ItemId ", 0) == 0 && Ids.insert(LineAttribute(text, "Id")).second) ++added;
    }
    return added;
}

bool LearnFolderKeys(const std::string& FolderId, const std::string& FolderName, const std::string& WorkDir) {
    const std::string shape = std::string("<ItemShape>\n<t:BaseShape>IdOnly</t:BaseShape>\n<t:AdditionalProperties>\n") +
                              kKeyFieldUri + "</t:AdditionalProperties>\n</ItemShape>\n";
    const std::string restriction = std::string("<Restriction>\n<t:Exists>\n") + kKeyFieldUri + "</t:Exists>\n</Restriction>\n";
    std::unordered_set<std::string> keys, ids;
    const FindItemOutcome outcome =
        FindItemPages(FolderId, FolderName, WorkDir, "itemkeys.xml", shape, restriction,
                      [&](FILE* page) { return ReadKeyPage(page, keys, ids); });
    if (outcome != FindItemOutcome::Listed) {
        com_Log("VL Warning: cannot learn which items folder %s already holds; its items are not written",
                FolderName.c_str());
        return false;
    }
    if (!keys.empty()) com_Log("Folder %s already holds %zu items of earlier runs", FolderName.c_str(), keys.size());
    gFolderKeys[FolderId] = std::move(keys);
    return true;
}

}  // namespace

std::string CurrentItemKey() {
    char key[64];
    return com_CurrentItemKey(key, sizeof key) ? key : "";
}

bool WriteItemKeyProperty(FILE* Request, const std::string& Key) {
    if (Key.empty()) return true;
    return std::fprintf(Request, "<t:ExtendedProperty>\n%s<t:Value>%s</t:Value>\n</t:ExtendedProperty>\n",
                        kKeyFieldUri, Key.c_str()) > 0;
}

KeyLookup FindItemKey(const std::string& FolderId, const std::string& FolderName, const std::string& WorkDir,
                      const std::string& Key) {
    auto known = gFolderKeys.find(FolderId);
    if (known == gFolderKeys.end()) {
        if (!LearnFolderKeys(FolderId, FolderName, WorkDir)) return KeyLookup::Unknown;
        known = gFolderKeys.find(FolderId);
    }
    return known->second.count(Key) ? KeyLookup::Held : KeyLookup::Absent;
}

void NoteItemKey(const std::string& FolderId, const std::string& Key) {
    const auto known = gFolderKeys.find(FolderId);
    if (known != gFolderKeys.end() && !Key.empty()) known->second.insert(Key);
}

void NoteNewFolder(const std::string& FolderId) { gFolderKeys[FolderId]; }

void ForgetItemKeys() { gFolderKeys.clear(); }
