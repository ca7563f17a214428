#include "item_keys.h"

#include "ews_folders.h"
#include "find_item_pages.h"
#include "item_attachments.h"
#include "soap_envelope.h"
#include "soap_request.h"

#include "velcore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

// Our own property set, so that no other program's property is taken for it.
constexpr char kKeyFieldUri[] =
    "<t:ExtendedFieldURI PropertySetId=\"58c61244-de2c-4b64-8e4b-287ee836fb02\" "
    "PropertyName=\"VelmoraItemKey\" PropertyType=\"String\"/>\n";
constexpr size_t kKeyLength = 32;
constexpr char kPartialSuffix[] = "-partial";
constexpr size_t kLineMax = 4096;

// An item of the folder as FindItem listed it.
struct ListedItem {
    std::string id, changeKey;
};

struct FolderKeys {
    std::unordered_map<std::string, ListedItem> held;  // by key (id empty for one noted in this session)
    // By key, every item with its partial form: a whole copy beside one is
    // what an unanswered request left.
    std::unordered_multimap<std::string, ListedItem> partial;
};

// The keys of each target folder learned in this session.
std::unordered_map<std::string, FolderKeys> gFolderKeys;

bool IsKey(const std::string& Text) {
    return Text.size() == kKeyLength && Text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string LineOf(const char* Line) { return std::string(Line, std::strcspn(Line, "\r\n")); }

// The keys of one laid-out FindItem page into Keys; the number of items on
// it not seen before.
size_t ReadKeyPage(FILE* Page, FolderKeys& Keys, std::unordered_set<std::string>& Ids) {
    size_t added = 0;
    bool inValue = false;
    ListedItem item;
    char line[kLineMax];
    while (std::fgets(line, sizeof line, Page)) {
        const std::string text = LineOf(line);
        if (inValue && IsKey(text)) Keys.held[text] = item;
        else if (inValue && text.size() == kKeyLength + sizeof kPartialSuffix - 1 &&
                 text.compare(kKeyLength, std::string::npos, kPartialSuffix) == 0 && IsKey(text.substr(0, kKeyLength)))
            Keys.partial.emplace(text.substr(0, kKeyLength), item);
        inValue = text == "<t:Value>";
        if (text.rfind("<t:ItemId ", 0) == 0) {
            item = {LineAttribute(text, "Id"), LineAttribute(text, "ChangeKey")};
            if (Ids.insert(item.id).second) ++added;
        }
    }
    return added;
}

bool LearnFolderKeys(const std::string& FolderId, const std::string& FolderName, const std::string& WorkDir) {
    const std::string shape = std::string("<ItemShape>\n<t:BaseShape>IdOnly</t:BaseShape>\n") +
                              "<t:AdditionalProperties>\n" + kKeyFieldUri + "</t:AdditionalProperties>\n</ItemShape>\n";
    const std::string restriction =
        std::string("<Restriction>\n<t:Exists>\n") + kKeyFieldUri + "</t:Exists>\n</Restriction>\n";
    FolderKeys keys;
    std::unordered_set<std::string> ids;
    const FindItemOutcome outcome =
        FindItemPages(FolderId, FolderName, WorkDir, "itemkeys.xml", shape, restriction,
                      [&](FILE* page) { return ReadKeyPage(page, keys, ids); });
    if (outcome != FindItemOutcome::Listed) {
        com_Log("VL Warning: cannot learn which items folder %s already holds; its items are not written",
                FolderName.c_str());
        return false;
    }
    if (!keys.held.empty() || !keys.partial.empty())
        com_Log("Folder %s already holds %zu items of earlier runs, %zu of them without all attachments",
                FolderName.c_str(), keys.held.size() + keys.partial.size(), keys.partial.size());
    gFolderKeys[FolderId] = std::move(keys);
    return true;
}

}  // namespace

bool RequestSucceeds(const char* Operation, const std::string& Attributes, const std::string& Body,
                     const std::string& WorkDir) {
    const std::string answer = WorkDir + "itemkey-out.xml";
    const bool sent = SoapRequest(Operation, Attributes, Body.c_str(), answer, "", 0, "");
    const auto outcomes = sent ? ResponseOutcomes(answer) : std::vector<ResponseOutcome>{};
    std::remove(answer.c_str());
    return !outcomes.empty() && outcomes[0].success;
}

std::string CurrentItemKey() {
    char key[64];
    return com_CurrentItemKey(key, sizeof key) ? key : "";
}

std::string PartKey(const std::string& Key, uint64_t Part) {
    // The key's last 16 digits mixed with an odd number made from Part and
    // spread over all of them by an odd multiplier: a one-to-one map whose
    // values are odd, so parts of one key differ and none is the key itself.
    const uint64_t tail = std::strtoull(Key.substr(kKeyLength / 2).c_str(), nullptr, 16);
    char text[kKeyLength / 2 + 1];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(tail ^ ((2 * Part + 1) * 0x9e3779b97f4a7c15ULL)));
    return Key.substr(0, kKeyLength / 2) + text;
}

bool WriteItemKeyProperty(FILE* Request, const std::string& Key, bool Partial) {
    if (Key.empty()) return true;
    return std::fprintf(Request, "<t:ExtendedProperty>\n%s<t:Value>%s%s</t:Value>\n</t:ExtendedProperty>\n",
                        kKeyFieldUri, Key.c_str(), Partial ? kPartialSuffix : "") > 0;
}

KeyLookup FindItemKey(const std::string& FolderId, const std::string& FolderName, const std::string& WorkDir,
                      const std::string& Key, std::string* PartialId, std::string* ChangeKey) {
    auto known = gFolderKeys.find(FolderId);
    if (known == gFolderKeys.end()) {
        if (!LearnFolderKeys(FolderId, FolderName, WorkDir)) return KeyLookup::Unknown;
        known = gFolderKeys.find(FolderId);
    }
    const ListedItem* found = nullptr;
    KeyLookup lookup = KeyLookup::Absent;
    if (const auto held = known->second.held.find(Key); held != known->second.held.end()) {
        found = &held->second;
        lookup = KeyLookup::Held;
    } else if (const auto partial = known->second.partial.find(Key); partial != known->second.partial.end()) {
        found = &partial->second;
        lookup = KeyLookup::Partial;
    }
    if (found) *PartialId = found->id;
    if (found && ChangeKey) *ChangeKey = found->changeKey;
    return lookup;
}

bool RemovePartialCopies(const std::string& FolderId, const std::string& Key, const std::string& WorkDir) {
    const auto known = gFolderKeys.find(FolderId);
    if (known == gFolderKeys.end()) return true;
    bool removed = true;
    auto [from, to] = known->second.partial.equal_range(Key);
    while (from != to) {
        com_Log("VL Info: the folder holds the item whole and a copy an earlier request left partial; the copy is "
                "removed");
        if (RemovePartialItem(from->second.id, WorkDir)) {
            from = known->second.partial.erase(from);
        } else {
            removed = false;
            ++from;
        }
    }
    return removed;
}

bool RelearnFolderKeys(const std::string& FolderId, const std::string& FolderName, const std::string& WorkDir) {
    gFolderKeys.erase(FolderId);
    return LearnFolderKeys(FolderId, FolderName, WorkDir);
}

bool RemovePartialItem(const std::string& ItemId, const std::string& WorkDir) {
    const std::string body = "<ItemIds>\n<t:ItemId Id=\"" + XmlEscaped(ItemId) + "\"/>\n</ItemIds>\n";
    if (RequestSucceeds("DeleteItem", "DeleteType=\"HardDelete\"", body, WorkDir)) return true;
    com_Log("VL Warning: unable to remove the item an earlier run left without all attachments");
    return false;
}

bool FinishCreatedItem(const mdat* Record, const std::string& WorkDir, const ResponseOutcome& Created,
                       const char* Element, bool WithAttachments, const std::string& FolderId,
                       const std::string& Key) {
    std::string changeKey = Created.changeKey;
    if (WithAttachments && !AttachOrRemoveItem(Record, WorkDir, Created.id, changeKey)) return false;
    if (WithAttachments) CompleteItemKey(Created.id, changeKey, Element, Key, WorkDir);
    NoteItemKey(FolderId, Key);
    return true;
}

bool AttachOrRemoveItem(const mdat* Record, const std::string& WorkDir, const std::string& ItemId,
                        std::string& ChangeKey) {
    if (AddItemAttachments(Record, WorkDir, ItemId, ChangeKey) == 0) return true;
    // An item without one of its attachments is not the source's: it goes
    // again whole. Left on the server, its key is still partial, so the next
    // run removes it before writing the item again.
    if (!RemovePartialItem(ItemId, WorkDir))
        com_Log("VL Warning: the item stays without an attachment until the next run");
    return false;
}

void CompleteItemKey(const std::string& ItemId, const std::string& ChangeKey, const char* Element,
                     const std::string& Key, const std::string& WorkDir) {
    if (Key.empty()) return;
    const std::string body = "<ItemChanges>\n<t:ItemChange>\n<t:ItemId Id=\"" + XmlEscaped(ItemId) +
                             "\" ChangeKey=\"" + XmlEscaped(ChangeKey) + "\"/>\n<t:Updates>\n<t:SetItemField>\n" +
                             kKeyFieldUri + "<t:" + Element + ">\n<t:ExtendedProperty>\n" + kKeyFieldUri +
                             "<t:Value>" + Key + "</t:Value>\n</t:ExtendedProperty>\n</t:" + Element +
                             ">\n</t:SetItemField>\n</t:Updates>\n</t:ItemChange>\n</ItemChanges>\n";
    // The item is whole and counts as written, so a re-run passes it over;
    // only one that meets it again (the job died before it was recorded)
    // takes the partial key for an unfinished item and writes it anew.
    if (!RequestSucceeds("UpdateItem", "ConflictResolution=\"AlwaysOverwrite\"", body, WorkDir))
        com_Log("VL Warning: unable to mark the item as complete; it is in the folder whole and a re-run leaves it "
                "as it is");
}

void NoteItemKey(const std::string& FolderId, const std::string& Key) {
    const auto known = gFolderKeys.find(FolderId);
    if (known == gFolderKeys.end() || Key.empty()) return;
    known->second.held.emplace(Key, ListedItem{});
    known->second.partial.erase(Key);
}

void NoteNewFolder(const std::string& FolderId) { gFolderKeys[FolderId]; }

void ForgetItemKeys() { gFolderKeys.clear(); }
