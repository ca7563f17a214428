#include "nab_writer.h"

#include "module.h"
#include "nab_fields.h"
#include "reader_text.h"
#include "velcore.h"

#include <cstring>
#include <vector>

namespace {

// A NAB field holds at most this many bytes: longer notes are cut between
// characters, and the entry named.
constexpr size_t kNotesFieldMax = kNabFieldCap - 1;
// Entries taken between two syncs: a sync per entry would cost a disk round
// trip per contact.
constexpr int kSyncEveryEntries = 16;
constexpr int kEmailsColumn = 18;  // "E-Mail Addresses", left out of list rows

const char* const kHeadings[] = {
    ":::TAGMAP:::0FFE0003:***",      "3001001E:Name",
    "3A06001E:First Name",           "3A11001E:Last Name",
    "3002001E:E-Mail Type",          "3A08001E:Office Phone Number",
    "3A23001E:Fax Number",           "3A1C001E:Cellular Phone Number",
    "3A09001E:Home Phone Number",    "3A16001E:Organization",
    "3A18001E:Department",           "3A17001E:Title",
    "3A29001E:Address",              "3A27001E:City",
    "3A28001E:State",                "3A2A001E:Zip Code",
    "3A26001E:Country",              "3003001E:E-Mail Address",
    "3A56101F:E-Mail Addresses",     "3004001E:Comments",
    "3A5D001E:Home Address",         "3A59001E:Home City",
    "3A5C001E:Home State",           "3A5B001E:Home ZIP",
    "3A5A001E:Home Country"};

// The values of one row, in heading order.
struct NabRowValues {
    std::string type, name, emailType, title, email, emails;
};

std::string Trimmed(std::string text) {
    text.push_back('\0');
    com_ltrim(text.data());
    return text.c_str();
}

void AppendRow(std::string& rows, const mdat* r, const NabRowValues& v, const std::string& notes,
               bool withEmails) {
    const std::string fields[] = {
        v.type, v.name, r->FirstName, r->LastName, v.emailType, r->BusinessPhone,
        r->BusinessFax, r->MobilePhone, r->HomePhone, r->Company, r->Department, v.title,
        r->BusinessStreet, r->BusinessCity, r->BusinessState, r->BusinessPostalCode,
        r->BusinessCountry, v.email, v.emails, notes, r->HomeStreet, r->HomeCity, r->HomeState,
        r->HomePostalCode, r->HomeCountry};
    std::vector<std::string> row;
    for (int i = 0; i < static_cast<int>(std::size(fields)); ++i)
        if (withEmails || i != kEmailsColumn) row.push_back(i == 0 ? fields[i] : NabQuoted(fields[i]));
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0) line += i + 1 == row.size() ? ", " : ",";
        line += '"' + row[i] + '"';
    }
    rows += line + "\r\n";
}

std::string EntryName(const mdat* r) {
    std::string name = r->DisplayName;
    if (name.empty()) name = r->NickName;
    if (name.empty()) name = std::string(r->FirstName) + " " + r->LastName;
    name = Trimmed(name);
    if (name.empty()) name = Trimmed(r->Email);
    if (name.empty()) name = r->Company;
    return name;
}

}  // namespace

std::string NabQuoted(const std::string& Value) {
    std::string out;
    for (const char c : Value) {
        out += c;
        if (c == '"') out += '"';
    }
    return out;
}

namespace {

// The byte order mark and the tag map a NAB file begins with.
std::string NabHeader() {
    std::string header = "\xEF\xBB\xBF";
    for (size_t i = 0; i < std::size(kHeadings); ++i) {
        if (i) header += ',';
        header += kHeadings[i];
    }
    return header + "\r\n";
}

}  // namespace

bool NabWriter::Prepare(const std::string& Path) {
    path_ = Path;
    taken_ = 0;
    return keys_.Prepare(Path, "", {NabHeader(), "", "", {}});
}

bool NabWriter::Open() {
    if (file_.IsOpen()) return true;
    // A further folder of the job, or a later job, goes on after the rows
    // there; a file that holds none gets the header.
    return keys_.CutBack() && keys_.StartBlock() && file_.OpenBlock(path_, NabHeader(), HeaderMode::Append);
}

int NabWriter::WriteEntry(mdat* Record, const char* WorkDir) {
    if (!file_.IsOpen()) return WRITE_ITEM_FAILED;
    char key[64] = "";
    com_CurrentItemKey(key, sizeof key);
    // Written by a run that died before velcore recorded the entry.
    if (key[0] && keys_.Holds(key)) return WRITE_OK;
    std::string notes = ReadWholeNotes(Record, WorkDir);
    if (notes.size() == 2 && notes[0] == '\r') notes.clear();
    if (notes.size() > kNotesFieldMax) {
        const size_t whole = notes.size();
        notes.resize(Utf8Boundary(notes.data(), kNotesFieldMax));
        com_Log("VL Warning: the notes of NAB entry \"%s\" cut from %zu to %zu bytes: a NAB field holds no more",
                Record->entry_type == ENTRY_DISTLIST ? Record->ApptTitle : EntryName(Record).c_str(), whole,
                notes.size());
    }

    std::string rows;
    NabRowValues v{"U", EntryName(Record), "SMTP", Record->ApptTitle, Record->Email, Record->Email};
    for (const char* more : {Record->Email2, Record->Email3})
        if (more[0]) v.emails += std::string(" ") + more;
    const bool list = Record->entry_type == ENTRY_DISTLIST;
    if (list) {
        v.type = "G>";
        v.name = Record->ApptTitle;
        v.emailType = "MAPIPDL";
    }
    AppendRow(rows, Record, v, notes, true);
    if (list) {
        v.title.clear();
        v.type = "UT";
        v.emailType = "SMTP";
        for (int i = 0; i < Record->nrecip; ++i) {
            v.name = Record->RecipList[i]->RecipName;
            v.email = Record->RecipList[i]->RecipEmail;
            AppendRow(rows, Record, v, notes, false);
        }
        v.type = "G<";
        v.name.clear();
        v.emailType.clear();
        v.email.clear();
        AppendRow(rows, Record, v, notes, false);
    }
    if (!file_.PutPendingHeader() || !file_.Put(rows)) return WRITE_ITEM_FAILED;
    if (!keys_.Note(key, file_.End(), -1)) {
        file_.Discard();
        return WRITE_ITEM_FAILED;
    }
    if (++taken_ < kSyncEveryEntries) return WRITE_TAKEN;
    // The sync covers this entry too: the ones taken before are reported
    // with it, and this one is answered for at once.
    --taken_;
    return SyncTaken() ? WRITE_OK : WRITE_ITEM_FAILED;
}

bool NabWriter::SyncTaken() {
    const bool durable = file_.Sync() && keys_.Sync();
    if (taken_ > 0) com_TargetFlushed(durable ? 0 : 1);
    taken_ = 0;
    return durable;
}

int NabWriter::Close() {
    if (!file_.IsOpen()) return CLOSE_OK;
    const bool synced = SyncTaken();
    const bool closed = file_.Close();
    // A block that could not be made durable stays open in the key file:
    // the next run cuts it back to its last entry.
    return synced && closed && keys_.EndBlock() ? CLOSE_OK : CLOSE_FAILED;
}
