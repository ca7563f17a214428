#include "nab_reader.h"

#include "cc_recipients.h"
#include "nab_fields.h"
#include "reader_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kTagCount = 28;
constexpr int kRenamableTags = 21;
constexpr size_t kTagMapCap = 4800;
constexpr size_t kValueChars = 128;

enum Tag : int {
    TAG_ADDRESS_A = 0, TAG_MIDDLE = 1, TAG_DISPLAY = 2, TAG_LAST = 3, TAG_FIRST = 4,
    TAG_ADDRESS_TYPE = 5, TAG_PRIMARY_PHONE = 16, TAG_ADDRESS_B = 20, TAG_NOTES = 21,
    TAG_ADDRESSES = 27,
};

const std::array<const char*, kTagCount> kDefaultTags = {
    "3003001E", "3A00001E", "3001001E", "3A11001E", "3A06001E", "3002001E", "3A08001E",
    "3A17001E", "3A16001E", "3A23001E", "3A27001E", "3A28001E", "3A29001E", "3A2A001E",
    "3A26001E", "3A09001E", "3A1A001E", "3A1C001E", "3A18001E", "3A21001E", "Internet Addr",
    "3004001E", "3A5D001E", "3A59001E", "3A5C001E", "3A5B001E", "3A5A001E",
    // The writer's "E-Mail Addresses": every address of the entry, one blank
    // between them.
    "3A56101F"};

// The record field a tag fills directly, or null for the work values.
char* RecordField(mdat* r, int tag) {
    switch (tag) {
        case TAG_MIDDLE: return r->MiddleName;
        case 6: return r->BusinessPhone;
        case 7: return r->ApptTitle;
        case 8: return r->Company;
        case 9: return r->BusinessFax;
        case 10: return r->BusinessCity;
        case 11: return r->BusinessState;
        case 12: return r->BusinessStreet;
        case 13: return r->BusinessPostalCode;
        case 14: return r->BusinessCountry;
        case 15: return r->HomePhone;
        case 17: return r->MobilePhone;
        case 18: return r->Department;
        case 19: return r->Pager;
        case 22: return r->HomeStreet;
        case 23: return r->HomeCity;
        case 24: return r->HomeState;
        case 25: return r->HomePostalCode;
        case 26: return r->HomeCountry;
        default: return nullptr;
    }
}

// At most 128 characters: a value in another script keeps as many
// characters as one in Latin letters.
std::string Cut(const std::string& text) {
    size_t chars = 0, n = 0;
    for (; n < text.size(); ++n)
        if ((static_cast<unsigned char>(text[n]) & 0xC0) != 0x80 && ++chars > kValueChars) break;
    return text.substr(0, n);
}

// Copies the value into a record field, never ending inside a character.
template <size_t N>
void SetField(char (&field)[N], const std::string& value) {
    CopyField(field, N, value.c_str());
}
constexpr size_t kRecordFieldCap = sizeof(mdat::Company);  // every field RecordField names

std::array<std::string, kTagCount> LoadTags(const std::string& nabDir) {
    std::array<std::string, kTagCount> tags;
    for (int i = 0; i < kTagCount; ++i) tags[i] = kDefaultTags[i];
    std::FILE* f = std::fopen((nabDir + "nabfield.txt").c_str(), "r");
    if (!f) return tags;
    char line[64];
    for (int i = 0; i < kRenamableTags && std::fgets(line, sizeof line, f); ++i) {
        line[std::strcspn(line, "\r\n")] = '\0';
        tags[i] = line;
    }
    std::fclose(f);
    return tags;
}

// A tag's column: the commas outside double quotes before its first
// occurrence in the tag map; -1 when it does not occur.
int ColumnOf(const std::string& map, const std::string& tag) {
    const size_t at = map.find(tag);
    if (tag.empty() || at == std::string::npos) return -1;
    int column = 0;
    bool quoted = false;
    for (size_t i = 0; i < at; ++i) {
        if (map[i] == '"') quoted = !quoted;
        else if (map[i] == ',' && !quoted) ++column;
    }
    return column;
}

struct NabRow {
    std::string type, addressA, addressB, display, first, last, primaryPhone, addressType, addresses;
    // A list's member or end row: it repeats the list's own values in its
    // other columns (shifted by one from the notes on), so only its name
    // and address are its own.
    bool listRow = false;
};

// The names that are there, one blank between them: a missing last name
// leaves no trailing blank behind.
std::string JoinNames(std::initializer_list<std::string> names) {
    std::string joined;
    for (const std::string& n : names)
        if (!n.empty()) joined += (joined.empty() ? "" : " ") + n;
    return joined;
}

bool IsEntry(const std::string& t) { return t == "U" || t == "C"; }
bool IsMember(const std::string& t) { return t == "UT" || t == "UC" || t == "GT" || t == "UB"; }

class NabReader {
public:
    NabReader(std::FILE* nab, NabReadRun& run) : nab_(nab), run_(run), field_(kNabFieldCap) {}

    int Read() {
        std::vector<char> map(kTagMapCap);
        if (!std::fgets(map.data(), static_cast<int>(map.size()), nab_)) return 0;
        if (!std::strchr(map.data(), '\n')) SkipRestOfLine();
        // The module's own files are UTF-8 and say so by the byte order mark;
        // other files are Windows-1252.
        utf8_ = std::strncmp(map.data(), "\xEF\xBB\xBF", 3) == 0;
        MapColumns(map.data());
        while (!std::feof(nab_) && !stop_) ReadRow();
        // A list whose end row never came was cut off with the file.
        if (listOpen_ && !stop_) Failed("distribution list \"" + listName_ + "\" has no end row");
        return count_;
    }

private:
    void SkipRestOfLine() {
        for (int c = std::getc(nab_); c != EOF && c != '\n'; c = std::getc(nab_)) {}
    }

    void MapColumns(const std::string& map) {
        columns_ = static_cast<int>(std::count(map.begin(), map.end(), ',')) + 1;
        const bool narrow = map.find("001E") == std::string::npos;
        std::array<std::string, kTagCount> tags = LoadTags(run_.NabDir);
        tagsOfColumn_.assign(static_cast<size_t>(columns_), {});
        for (int t = 0; t < kTagCount; ++t) {
            std::string tag = tags[t];
            if (narrow)
                if (const size_t at = tag.find("001E"); at != std::string::npos) tag.replace(at, 4, "001F");
            const int column = ColumnOf(map, tag);
            if (column >= 0 && column < columns_) tagsOfColumn_[static_cast<size_t>(column)].push_back(t);
        }
    }

    void TakeField(int column, NabRow& row) {
        if (column == 0) {
            row.type = Cut(field_.data());
            row.listRow = IsMember(row.type) || row.type == "G<";
        }
        for (const int tag : tagsOfColumn_[static_cast<size_t>(column)]) {
            std::string text = field_.data();
            if (tag == TAG_ADDRESS_A || tag == TAG_ADDRESS_B) CleanNabAddress(text);
            if (!utf8_) {
                text.resize(std::max(text.size() * 3, size_t{1}) + 1);
                com_CodepageToWindows(text.data(), CP_WINDOWS_1252, CP_UTF8, text.size());
                text.resize(std::strlen(text.c_str()));
            }
            char* field = RecordField(run_.Record, tag);
            if (row.listRow && (field || tag == TAG_NOTES || tag == TAG_ADDRESSES)) continue;
            if (tag == TAG_NOTES) {
                // Notes longer than a field holds: what it took, between characters, and said so.
                if (overflow_) {
                    text.resize(Utf8Boundary(text.data(), text.size()));
                    notesCut_ = true;
                }
                if (!text.empty()) com_WriteNotes(run_.Record, text.c_str(), run_.WorkDir);
                continue;
            }
            // The list of addresses is split before each address is cut.
            const std::string value = tag == TAG_ADDRESSES ? text : Cut(text);
            cut_ = cut_ || value.size() < text.size();
            if (field) CopyField(field, kRecordFieldCap, value.c_str());
            else WorkValue(row, tag) = value;
        }
    }

    static std::string& WorkValue(NabRow& row, int tag) {
        switch (tag) {
            case TAG_ADDRESS_A: return row.addressA;
            case TAG_DISPLAY: return row.display;
            case TAG_LAST: return row.last;
            case TAG_FIRST: return row.first;
            case TAG_ADDRESS_TYPE: return row.addressType;
            case TAG_PRIMARY_PHONE: return row.primaryPhone;
            case TAG_ADDRESSES: return row.addresses;
            default: return row.addressB;
        }
    }

    void ReadRow() {
        mdat* r = run_.Record;
        if (!listOpen_) {
            com_ResetObject(r);
            cut_ = false;
            notesCut_ = false;
        }
        NabRow row;
        bool cut = false;
        for (int i = 0; i < columns_; ++i) {
            const int read = ReadCsvField(field_.data(), nab_, i == columns_ - 1, &overflow_);
            if (read == NAB_ROW_ENDED) {
                cut = std::feof(nab_) && i < columns_ - 1;
                break;
            }
            TakeField(i, row);
            if (read == NAB_LAST_FIELD_READ) break;
        }
        if (!IsEntry(row.type) && !IsMember(row.type) && row.type != "G>" && row.type != "G<") return;
        // The file ends inside the row: what it held is not all there.
        if (cut && row.type != "G<") {
            Failed(listOpen_ && IsMember(row.type)
                       ? "distribution list \"" + listName_ + "\" is cut off by the end of the file"
                       : "the row of \"" + row.display + "\" is cut off by the end of the file");
            return;
        }
        if (IsMember(row.type)) {
            AddMember(row);
            return;
        }
        const std::string name = row.display;
        if (!row.listRow) FillRecord(row);
        if (row.type == "G>") {
            listName_ = name;
            r->entry_type = ENTRY_DISTLIST;
            listOpen_ = true;
        } else if (row.type == "G<") {
            r->entry_type = ENTRY_DISTLIST;
            SetField(r->ApptTitle, listName_);
            listOpen_ = false;
            Output();
        } else {
            r->entry_type = ENTRY_PERSON;
            // The book's own name for a person (family name first, with a
            // title) is its display name; an organisation's is its company.
            if (row.type == "U") SetField(r->DisplayName, name);
            Output();
        }
    }

    void FillRecord(NabRow& row) {
        mdat* r = run_.Record;
        // A list's first and last name are its own columns; its name is the
        // list name.
        if (row.type != "G>" && row.first.empty() && row.last.empty() && !row.display.empty()) {
            row.first = row.display;
            if (const size_t blank = row.first.find(' '); blank != std::string::npos) {
                row.last = row.first.substr(blank + 1);
                row.first.resize(blank);
            }
        }
        if (row.type == "C") {
            row.first.clear();
            row.last.clear();
            SetField(r->Company, row.display);
        }
        if (!r->BusinessPhone[0] && !r->HomePhone[0]) SetField(r->BusinessPhone, row.primaryPhone);
        else if (!r->HomePhone[0]) SetField(r->HomePhone, row.primaryPhone);
        SetField(r->FirstName, row.first);
        SetField(r->LastName, row.last);
        SetField(r->Email, RowAddress(row));
        row.display = JoinNames({row.first, r->MiddleName, row.last});
        r->MiddleName[0] = '\0';
        TakeFurtherAddresses(row.addresses);
    }

    static std::string RowAddress(const NabRow& row) {
        if (row.addressType != "SMTP" && row.addressA.empty()) return "";
        return row.addressB.empty() ? row.addressA : row.addressB;
    }

    // The addresses after Email in the E-Mail Addresses column fill Email2
    // and Email3.
    void TakeFurtherAddresses(const std::string& addresses) {
        mdat* r = run_.Record;
        char* const further[] = {r->Email2, r->Email3};
        size_t next = 0, at = 0;
        while (next < std::size(further) && at < addresses.size()) {
            const size_t end = std::min(addresses.find(' ', at), addresses.size());
            const std::string address = addresses.substr(at, end - at);
            at = end + 1;
            if (!address.empty() && address != r->Email)
                CopyField(further[next++], sizeof r->Email2, Cut(address).c_str());
        }
    }

    // A member row names the member in its name column. The module's own
    // member rows repeat the list's first and last name; another program's
    // may name the member there alone.
    void AddMember(const NabRow& row) {
        const std::string name = row.display.empty() && !utf8_ ? JoinNames({row.first, row.last}) : row.display;
        AppendRecipient(run_.Record, MAX_RECIPS, RECIP_TO, name.c_str(), RowAddress(row).c_str());
    }

    void Output() {
        mdat* r = run_.Record;
        ++count_;
        if (cut_ || notesCut_) {
            std::string name = r->entry_type == ENTRY_DISTLIST ? r->ApptTitle : JoinNames({r->FirstName, r->LastName});
            if (name.empty()) name = r->Company[0] ? r->Company : r->Email;
            if (cut_)
                com_Log("VL Warning: NAB entry \"%s\": a value longer than %zu characters was cut", name.c_str(),
                        kValueChars);
            if (notesCut_)
                com_Log("VL Warning: NAB entry \"%s\": its notes were longer than a field holds and were cut at %zu "
                        "bytes", name.c_str(), kNabFieldCap - 1);
        }
        r->ObjectType = OBJ_CONTACT;
        com_AttachSize(r, run_.WorkDir, 0, run_.AttachLimit);
        int status = ITEM_CONVERTED, stop = 0;
        // Asked by the entry's own content, so that a re-run with the store
        // of migrated items passes over what an earlier run handed on.
        if (com_MsgIsDuplicate(r, run_.WorkDir, DUP_ASK, "AddressBook")) {
            status = ITEM_DUPLICATE;
        } else {
            const int answer = run_.OutputMsg(r, "", run_.WorkDir, count_);
            if (answer == OUTPUT_NOT_WRITTEN || answer == OUTPUT_STOP_JOB) status = ITEM_SKIPPED;
            if (answer == OUTPUT_STOP_JOB) stop = 1;
        }
        com_Deallocate_All(r, run_.WorkDir);
        com_Deallocate(r, run_.WorkDir);
        int countA = 0, countB = 0;
        run_.StatusMsg(r, "", status, &countA, &countB, &stop);
        stop_ = stop != 0;
        com_Pause(20);
    }

    // An entry the file holds only in part: a failed item, logged.
    void Failed(const std::string& why) {
        com_Log("VL Error: the NAB file in %s: %s; the entry is not converted", run_.NabDir.c_str(), why.c_str());
        ++count_;
        int countA = 0, countB = 0, stop = 0;
        run_.StatusMsg(run_.Record, "", ITEM_FAILED, &countA, &countB, &stop);
        stop_ = stop != 0;
        com_Deallocate_All(run_.Record, run_.WorkDir);
        com_Deallocate(run_.Record, run_.WorkDir);
        listOpen_ = false;
    }

    std::FILE* nab_;
    NabReadRun& run_;
    std::vector<char> field_;
    bool overflow_ = false;  // the field read last was longer than the buffer
    int columns_ = 0;
    std::vector<std::vector<int>> tagsOfColumn_;
    bool utf8_ = false;
    bool cut_ = false;  // a value of the entry was longer than a value may be
    bool notesCut_ = false;  // its notes were longer than a field holds
    bool listOpen_ = false;
    std::string listName_;
    int count_ = 0;
    bool stop_ = false;
};

}  // namespace

int ReadNabFile(std::FILE* Nab, NabReadRun& Run) { return NabReader(Nab, Run).Read(); }

int EstimateNabEntries(const char* Path) {
    std::FILE* f = std::fopen(Path, "r");
    if (!f) return 0;
    std::vector<char> line(kTagMapCap);
    int count = 0;
    bool first = true, lineStart = true;
    while (std::fgets(line.data(), static_cast<int>(line.size()), f)) {
        const bool starts = lineStart;
        lineStart = std::strchr(line.data(), '\n') != nullptr;
        if (first || !starts) {
            first = first && !lineStart;
            continue;
        }
        const char* l = line.data();
        if ((l[0] == '"' && (l[1] == 'U' || l[1] == 'C') && l[2] == '"') ||
            !std::strncmp(l, "\"G<\"", 4))
            ++count;
    }
    std::fclose(f);
    return count;
}
