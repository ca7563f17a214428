/*
 * Turns the entries of a note's name lists into recipient names and addresses. ParseMailAddress
 * takes a bracketed Internet address out of an entry. When no address comes out, SplitNotesName
 * handles hierarchical Notes names and the other Internet forms. ReadNameList adds one recipient
 * per entry. ReadInetList then pairs a second list with the recipients of the same Type already in
 * the record, so it only has an effect after ReadNameList has run for that Type. ReadReplyToList
 * returns name and address pairs and leaves the record alone.
 */
#include "notes_recipients.h"

#include "notes/notes_api.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "velcore.h"

#include <strings.h>

#include <cstring>

namespace {

// One list entry is read into a buffer of this many characters plus the terminator; reply-to
// entries, read before their UTF-8 conversion, get three times as much.
constexpr size_t kRecipientEntryCap = 250;
// The limits handed to com_strncpy for the recipient's name and address fields.
constexpr size_t kRecipNameLimit = 134;
constexpr size_t kRecipEmailLimit = 250;

void CutBefore(std::string& Text, size_t At) {
    Text.resize(At);
    if (!Text.empty() && Text.back() == ' ') Text.pop_back();
}

// The text after Open up to the next Close, or to the end when no Close follows: Between("x
// <a@b>", 2, '>') gives "a@b". With Open 0 and '"' it unquotes a leading quoted name.
std::string Between(const std::string& Text, size_t Open, char Close) {
    const size_t end = Text.find(Close, Open + 1);
    return Text.substr(Open + 1, end == std::string::npos ? std::string::npos : end - Open - 1);
}

void TrimTrailingWhitespace(std::string& Text) {
    while (!Text.empty() && std::strchr(" \t\r\n", Text.back())) Text.pop_back();
}

}  // namespace

std::string ParseMailAddress(std::string& Text) {
    if (Text.find('@') == std::string::npos) return "";
    std::string address = Text;
    const size_t open = Text.find('<');
    if (open != std::string::npos && Text.find('@', open) != std::string::npos) {
        address = Between(Text, open, '>');
        CutBefore(Text, open);
    }
    if (!address.empty() && static_cast<unsigned char>(address.back()) == 0xFF) address.pop_back();
    return address;
}

// The fullNames setting keeps every name whole. "CN=Ann Lee/O=Acme" becomes "Ann Lee" and, when
// Address is empty, gives the full hierarchical name as the address. The CN form counts only with
// a '/' somewhere after "CN=".
void SplitNotesName(std::string& Name, std::string& Address) {
    if (gNotes.fullNames) return;
    const size_t cn = Name.find("CN=");
    if (cn != std::string::npos && Name.find('/', cn) != std::string::npos) {
        if (Address.empty()) Address = Name;
        Name = Name.substr(cn + 3, Name.find('/', cn) - cn - 3);
        return;
    }
    const size_t at = Name.find('@');
    if (at == std::string::npos) return;
    // A quoted name is a name as written, whatever it holds, and the address
    // that may follow it in brackets is the address.
    if (Name[0] == '"' && Name.find('"', 1) != std::string::npos) {
        const size_t open = Name.find('<', Name.find('"', 1));
        if (open != std::string::npos && Address.empty()) Address = Between(Name, open, '>');
        Name = Between(Name, 0, '"');
        return;
    }
    // An '@' with no '.' after it ("ann@acme") keeps the part before the '@' as the name and sets
    // no address.
    if (Name.find('.', at) == std::string::npos) {
        Name.resize(at);
        return;
    }
    // From here on, a name that already has an address stays as written.
    if (!Address.empty()) return;
    const size_t open = Name.find('<');
    if (open != std::string::npos) {
        Address = Between(Name, open, '>');
        CutBefore(Name, open);
        if (!Name.empty() && Name[0] == '"') Name = Between(Name, 0, '"');
        return;
    }
    Address = Name.substr(0, Name.find(' '));
    const size_t paren = Name.find('(');
    if (paren != std::string::npos) Name = Between(Name, paren, ')');
}

// Nothing is added, and nrecip is not counted up, when com_AllocRecip gives no entry.
void AddNotesRecipient(mdat* Record, int Type, const std::string& Name, const std::string& Address) {
    mdat_recip* recip = com_AllocRecip(Record);
    if (!recip) return;
    recip->RecipType = Type;
    recip->RecipStatus = 0;
    com_strncpy(recip->RecipName, Name.c_str(), kRecipNameLimit);
    com_strncpy(recip->RecipEmail, Address.c_str(), kRecipEmailLimit);
    ++Record->nrecip;
}

void ReadNameList(notes::NOTEHANDLE Note, const char* Item, mdat* Record, int Type) {
    const notes::WORD count = notes::ItemListCount(Note, Item);
    for (notes::WORD i = 0; i < count; ++i) {
        char text[kRecipientEntryCap + 1] = "";
        if (!notes::ItemListEntryRead(Note, Item, i, text, sizeof text) || !*text) continue;
        std::string entry = text, address;
        // With the d46 setting the whole entry is the address and also stays as the name.
        if (gNotes.d46) {
            address = entry;
        } else {
            address = ParseMailAddress(entry);
            if (address.empty()) SplitNotesName(entry, address);
            if (address.empty() && entry.find('@') != std::string::npos) address = entry;
        }
        TrimTrailingWhitespace(entry);
        char name[kRecipientEntryCap + 1];
        com_strncpy(name, entry.c_str(), kRecipientEntryCap);
        com_Remove_Quotes(name);
        AddNotesRecipient(Record, Type, name, address);
    }
}

// Entry i goes to the i-th recipient counted from the first one of Type, and skipped entries use
// up a recipient too. The loop ends when either the list or the record's recipients run out.
void ReadInetList(notes::NOTEHANDLE Note, const char* Item, mdat* Record, int Type) {
    int at = 0;
    while (at < Record->nrecip && Record->RecipList[at]->RecipType != Type) ++at;
    const notes::WORD count = notes::ItemListCount(Note, Item);
    for (notes::WORD i = 0; i < count && at < Record->nrecip; ++i, ++at) {
        char text[kRecipientEntryCap + 1] = "";
        notes::ItemListEntryRead(Note, Item, i, text, sizeof text);
        if (!*text || std::strcmp(text, ".") == 0) continue;
        std::string entry = text;
        std::string address = ParseMailAddress(entry);
        if (address.empty()) continue;
        com_strncpy(Record->RecipList[at]->RecipEmail, address.c_str(), kRecipEmailLimit);
    }
}

std::vector<ReplyAddress> ReadReplyToList(notes::NOTEHANDLE Note, const char* Item) {
    std::vector<ReplyAddress> addresses;
    const notes::WORD count = notes::ItemListCount(Note, Item);
    for (notes::WORD i = 0; i < count; ++i) {
        char text[kRecipientEntryCap * 3 + 1] = "";
        if (!notes::ItemListEntryRead(Note, Item, i, text, sizeof text) || !*text) continue;
        std::string entry = NotesTextToUtf8(text);
        std::string address = ParseMailAddress(entry);
        if (address.empty()) SplitNotesName(entry, address);
        if (address.find('@') == std::string::npos) continue;
        TrimTrailingWhitespace(entry);
        if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') entry = entry.substr(1, entry.size() - 2);
        addresses.push_back({entry == address ? std::string() : entry, address});
    }
    return addresses;
}
