#include "nab_writer.h"

#include "velcore.h"

#include <cstring>
#include <vector>

namespace {

constexpr size_t kNotesCap = 16384;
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

void WriteRow(std::FILE* f, const mdat* r, const NabRowValues& v, const std::string& notes,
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
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), f);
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

bool NabWriter::Open(const std::string& Path, bool Append) {
    Close();
    file_ = std::fopen(Path.c_str(), Append ? "ab" : "wb");
    if (!file_) return false;
    notes_.assign(kNotesCap, '\0');
    if (Append) return true;
    std::string header = "\xEF\xBB\xBF";
    for (size_t i = 0; i < std::size(kHeadings); ++i) {
        if (i) header += ',';
        header += kHeadings[i];
    }
    header += "\r\n";
    std::fwrite(header.data(), 1, header.size(), file_);
    return true;
}

void NabWriter::WriteEntry(mdat* Record, const char* WorkDir) {
    if (!file_) return;
    notes_[0] = '\0';
    com_ReadNotes(Record, notes_.data(), notes_.size(), WorkDir);
    std::string notes = notes_.data();
    if (notes.size() == 2 && notes[0] == '\r') notes.clear();

    NabRowValues v{"U", EntryName(Record), "SMTP", Record->ApptTitle, Record->Email, Record->Email};
    for (const char* more : {Record->Email2, Record->Email3})
        if (more[0]) v.emails += std::string(" ") + more;
    const bool list = Record->entry_type == ENTRY_DISTLIST;
    if (list) {
        v.type = "G>";
        v.name = Record->ApptTitle;
        v.emailType = "MAPIPDL";
    }
    WriteRow(file_, Record, v, notes, true);
    if (!list) return;

    v.title.clear();
    v.type = "UT";
    v.emailType = "SMTP";
    for (int i = 0; i < Record->nrecip; ++i) {
        v.name = Record->RecipList[i]->RecipName;
        v.email = Record->RecipList[i]->RecipEmail;
        WriteRow(file_, Record, v, notes, false);
    }
    v.type = "G<";
    v.name.clear();
    v.emailType.clear();
    v.email.clear();
    WriteRow(file_, Record, v, notes, false);
}

void NabWriter::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    notes_ = {};
}
