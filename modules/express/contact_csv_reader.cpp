#include "contact_csv_reader.h"

#include "contact_hand_on.h"
#include "contact_label_file.h"
#include "contact_labels.h"
#include "csv_cell.h"
#include "csv_scanner.h"
#include "reader_text.h"
#include "utf16_text.h"
#include "utf8_check.h"
#include "vcs_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr size_t kHeaderMin = 20;
// A value keeps at most this many bytes (the rest is skipped, with a
// warning), so no row can make memory grow; notes of the longest text item
// a source holds (64 KB) fit.
constexpr size_t kContactValueMax = 65536;
// A header line longer than this is cut (with a warning); no real one comes near.
constexpr size_t kHeaderMax = 65536;

// The first line without its line end; false when the file is empty.
bool ReadHeaderLine(FILE* in, const std::string& path, std::string& header) {
    header.clear();
    int c = std::getc(in);
    if (c == EOF) return false;
    bool cut = false;
    for (; c != EOF && c != '\n'; c = std::getc(in)) {
        if (header.size() < kHeaderMax) header += static_cast<char>(c);
        else cut = true;
    }
    if (cut) com_Log("VL Warning: header line of %s cut at %zu bytes", path.c_str(), kHeaderMax);
    while (!header.empty() && header.back() == '\r') header.pop_back();
    return true;
}

// A number of at most nine digits at *at (so it always fits an int).
bool TakeNumber(const char*& at, int& number) {
    const char* start = at;
    number = 0;
    while (*at >= '0' && *at <= '9' && at - start < 9) number = number * 10 + (*at++ - '0');
    return at != start;
}

// "2001-12-31" or "2001/12/31" (year first) becomes "12/31/2001"; any other
// value stays as it is.
std::string BirthdayText(const std::string& value) {
    const char* at = value.c_str();
    int year = 0, month = 0, day = 0;
    if (!TakeNumber(at, year) || year < 1000 || (*at != '-' && *at != '/')) return value;
    ++at;
    if (!TakeNumber(at, month) || *at == '\0') return value;
    ++at;
    if (!TakeNumber(at, day)) return value;
    return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
}

class ContactRowReader {
public:
    // utf8: the file's text is UTF-8 (else ISO-8859-1).
    ContactRowReader(CalendarRun& run, ContactSwitches& switches, std::vector<ContactField> columns, bool utf8)
        : run_(run), switches_(switches), record_(*run.record), columns_(std::move(columns)), utf8_(utf8) {}

    void Read(velcore::CsvScanner& scanner, const std::string& path) {
        Reset();
        std::string value;
        bool rowEnd = false;
        int column = 0;
        while (!run_.stopped) {
            const bool more = scanner.Next(value, rowEnd);
            if (more && scanner.Unclosed())
                com_Log("VL Warning: unterminated quote in %s, value from line %d", path.c_str(), scanner.ValueLine());
            if (more && scanner.Cut()) {
                // Cut between characters, and named in the contact's warning.
                if (utf8_) value.resize(Utf8Boundary(value.data(), value.size()));
                const std::string text = utf8_ ? value : FromLatin1(value);
                cutValues_.push_back(text.substr(0, Utf8Boundary(text.data(), 20)));
            }
            if (more) Take(column++, value);
            if (!more || rowEnd) {
                if (column > 1) Finish();
                Reset();
                column = 0;
            }
            if (!more) break;
        }
        com_Deallocate(&record_, run_.workDir.c_str());
    }

private:
    void Reset() {
        com_ResetObject(&record_);
        record_.ObjectType = OBJ_CONTACT;
        notes_.clear();
        fullName_.clear();
        cutValues_.clear();
    }

    void WarnOfCutValues() const {
        if (cutValues_.empty()) return;
        std::string name = VcsTrim(std::string(record_.FirstName) + " " + record_.LastName);
        if (name.empty()) name = !fullName_.empty() ? fullName_ : record_.Company[0] ? record_.Company : record_.ApptTitle;
        std::string openings;
        for (const std::string& value : cutValues_) openings += (openings.empty() ? "\"" : ", \"") + value + "...\"";
        com_Log("VL Warning: contact \"%s\" <%s>: %zu value(s) longer than the record holds were cut: %s",
                name.c_str(), record_.Email, cutValues_.size(), openings.c_str());
    }

    void Take(int column, std::string value) {
        // A row with more values than the header has labels: the rest are no field.
        if (column >= static_cast<int>(columns_.size())) return;
        // The files the writing side makes guard some values against a
        // spreadsheet; the guard is no part of the value.
        value = velcore::SpreadsheetUnguardedCell(value);
        if (!utf8_ && !value.empty()) value = FromLatin1(value);
        switch (columns_[column]) {
            case ContactField::Email: Fit(record_.Email, value); break;
            case ContactField::FirstName: Fit(record_.FirstName, value); break;
            case ContactField::LastName: Fit(record_.LastName, value); break;
            case ContactField::FullName: fullName_ = value; break;
            case ContactField::BusinessPhone: Fit(record_.BusinessPhone, value); break;
            case ContactField::BusinessFax: Fit(record_.BusinessFax, value); break;
            case ContactField::Company: Fit(record_.Company, value); break;
            case ContactField::JobTitle: Fit(record_.ApptTitle, value); break;
            case ContactField::BusinessStreet: Fit(record_.BusinessStreet, value); break;
            case ContactField::BusinessStreet2: Fit(record_.BusinessStreet2, value); break;
            case ContactField::BusinessCity: Fit(record_.BusinessCity, value); break;
            case ContactField::BusinessState: Fit(record_.BusinessState, value); break;
            case ContactField::BusinessPostalCode: Fit(record_.BusinessPostalCode, value); break;
            case ContactField::BusinessCountry: Fit(record_.BusinessCountry, value); break;
            case ContactField::MobilePhone: Fit(record_.MobilePhone, value); break;
            case ContactField::Notes: notes_ = value; break;
            case ContactField::HomePhone: Fit(record_.HomePhone, value); break;
            case ContactField::HomeStreet: Fit(record_.HomeStreet, value); break;
            case ContactField::HomeCity: Fit(record_.HomeCity, value); break;
            case ContactField::HomePostalCode: Fit(record_.HomePostalCode, value); break;
            case ContactField::HomeState: Fit(record_.HomeState, value); break;
            case ContactField::HomeCountry: Fit(record_.HomeCountry, value); break;
            case ContactField::Department: Fit(record_.Department, value); break;
            case ContactField::Suffix: Fit(record_.Suffix, value); break;
            case ContactField::Title: Fit(record_.NamePrefix, value); break;
            case ContactField::MiddleName: Fit(record_.MiddleName, value); break;
            case ContactField::Birthday: Fit(record_.Birthday, BirthdayText(value)); break;
            case ContactField::Email2: Fit(record_.Email2, value); break;
            case ContactField::Email3: Fit(record_.Email3, value); break;
            case ContactField::DList: if (!value.empty()) TakeMembers(value); break;
            case ContactField::Nickname:
                if (record_.entry_type == ENTRY_DISTLIST) Fit(record_.ApptTitle, value);
                break;
            case ContactField::DirectPhone: Fit(record_.DirectPhone, value); break;
            case ContactField::DirectFax: Fit(record_.DirectFax, value); break;
            case ContactField::Pager: Fit(record_.Pager, value); break;
            case ContactField::WebPage: Fit(record_.WebPage, value); break;
            case ContactField::Categories: Fit(record_.Categories, value); break;
            case ContactField::HomeStreet2: Fit(record_.HomeStreet2, value); break;
            case ContactField::Location: Fit(record_.Location, value); break;
            case ContactField::Spouse: Fit(record_.Spouse, value); break;
            case ContactField::Manager: Fit(record_.Manager, value); break;
            case ContactField::Assistant: Fit(record_.Assistant, value); break;
            case ContactField::HomeFax: Fit(record_.HomeFax, value); break;
            case ContactField::Children: Fit(record_.Children, value); break;
            case ContactField::EmailDisplayName: Fit(record_.EmailDisplayName, value); break;
            default: break;
        }
    }

    // A value keeps as much as its record field holds; one longer is cut on
    // a character boundary and the contact's warning names it.
    template <size_t N>
    void Fit(char (&field)[N], const std::string& value) {
        VcsCopy(field, N, value, N - 1);
        if (value.size() > N - 1) cutValues_.push_back(value.substr(0, Utf8Boundary(value.data(), 20)));
    }

    static std::string FromLatin1(const std::string& value) {
        std::vector<char> text(value.size() * 2 + 1);
        std::memcpy(text.data(), value.c_str(), value.size() + 1);
        com_CodepageToWindows(text.data(), 28591, 65001, text.size());
        return text.data();
    }

    // Members separated by ',' outside double quotes; one blank after the
    // comma is skipped.
    void TakeMembers(const std::string& value) {
        record_.entry_type = ENTRY_DISTLIST;
        std::string member;
        bool quoted = false;
        for (size_t at = 0; at < value.size(); ++at) {
            const char c = value[at];
            if (c == '"') quoted = !quoted;
            if (c == ',' && !quoted) {
                AddMember(member);
                member.clear();
                if (at + 1 < value.size() && value[at + 1] == ' ') ++at;
            } else {
                member += c;
            }
        }
        AddMember(member);
    }

    // "name <address>"; a name in double quotes ends at its closing quote; an
    // empty name is the address.
    void AddMember(const std::string& member) {
        const size_t open = member.find('<');
        const size_t close = open == std::string::npos ? std::string::npos : member.find('>', open);
        std::string name, address;
        if (close != std::string::npos) {
            address = VcsTrim(member.substr(open + 1, close - open - 1));
            name = VcsTrim(member.substr(0, open));
        } else {
            name = VcsTrim(member);
        }
        if (!name.empty() && name[0] == '"') name = VcsTrim(name.substr(1, name.find('"', 1) - 1));
        if (name.empty()) name = address;
        if (name.empty()) return;
        if (record_.nrecip >= switches_.maxRecipients) return;
        mdat_recip* recip = com_AllocRecip(&record_);
        if (!recip) return;
        recip->RecipType = RECIP_TO;
        Fit(recip->RecipName, name);
        Fit(recip->RecipEmail, address);
        ++record_.nrecip;
    }

    void Finish() {
        com_AddrCharConvert(&record_);
        if (!record_.FirstName[0] && !record_.LastName[0] && !fullName_.empty()) {
            char scratch[512] = "";
            com_NameConvert(fullName_.c_str(), "/fn/ln", record_.FirstName, sizeof record_.FirstName,
                            record_.LastName, sizeof record_.LastName, scratch, sizeof scratch, nullptr);
        }
        WarnOfCutValues();
        if (!notes_.empty()) com_WriteNotes(&record_, notes_.c_str(), run_.workDir.c_str());
        if (switches_.logNames)
            com_Log("CSV Contact: %s %s <%s>", record_.FirstName, record_.LastName, record_.Email);
        HandOnContact(run_, switches_);
    }

    CalendarRun& run_;
    ContactSwitches& switches_;
    mdat& record_;
    std::vector<ContactField> columns_;
    bool utf8_;
    std::string notes_;
    std::string fullName_;
    std::vector<std::string> cutValues_;  // the openings of values cut to fit
};

}  // namespace

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// The label set: the built-in one, with the label file's labels and fixed
// columns when the file opens.
ContactLabelSet ReadLabels(const std::string& csvPath, const ContactSwitches& switches) {
    ContactLabelSet labels;
    const std::string path = !switches.labelFile.empty()
                                 ? switches.labelFile
                                 : (std::filesystem::path(csvPath).parent_path() / "fieldlab.dat").string();
    if (switches.debug) com_Log("debug: attempting to open alternate label file: %s", path.c_str());
    File in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) return labels;
    if (switches.debug) com_Log("debug: parsing field labels");
    ReadContactLabelFile(in.get(), path, labels);
    return labels;
}

// Reads the header and the rows of in; path names the file in messages;
// utf8 tells that its text is UTF-8 (a byte-order mark says so as well).
int ReadContactStream(FILE* in, const std::string& path, const ContactLabelSet& labels, CalendarRun& run,
                      ContactSwitches& switches, bool utf8) {
    std::string header;
    if (!ReadHeaderLine(in, path, header) || header.size() < kHeaderMin) {
        com_Log("VL Warning: no header line of at least %zu characters in %s", kHeaderMin, path.c_str());
        return 1;
    }
    long textStart = 0;
    if (header.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        header.erase(0, 3);
        textStart = 3;
        switches.utf8 = true;
        utf8 = true;
    }
    if (header.find(';') != std::string::npos) switches.delimiter = ';';
    std::vector<ContactField> columns;
    int firstLine = 2;
    if (labels.Headerless()) {
        // The first line is a row like every other.
        if (std::fseek(in, textStart, SEEK_SET) != 0) {
            com_Log("VL Error: cannot read %s again from its start, error %d", path.c_str(), errno);
            return 1;
        }
        firstLine = 1;
    } else {
        columns = MatchContactHeader(header, labels);
    }
    labels.ApplyFixedColumns(columns);
    if (!HasUsableContactLabels(columns)) {
        com_Log("VL Warning: unable to locate valid field labels");
        com_Log("VL Info: no e-mail, name, company or list column in the header of %s", path.c_str());
        return 1;
    }
    velcore::CsvScanner scanner([in] { return std::getc(in); }, {switches.delimiter, kContactValueMax},
                                firstLine);
    ContactRowReader(run, switches, std::move(columns), utf8).Read(scanner, path);
    return 0;
}

// A file that begins with a UTF-16 byte-order mark is read from a UTF-8 copy
// in the work directory.
int ReadUtf16Contacts(FILE* in, bool bigEndian, const std::string& path, const ContactLabelSet& labels,
                      CalendarRun& run, ContactSwitches& switches) {
    const std::string copy = run.workDir + "contacts-utf8.tmp";
    File out(std::fopen(copy.c_str(), "wb"), std::fclose);
    bool copied = out && CopyUtf16AsUtf8(in, bigEndian, out.get());
    if (out) copied = std::fclose(out.release()) == 0 && copied;
    if (!copied) {
        com_Log("VL Error: cannot write the UTF-8 copy %s of %s, error %d", copy.c_str(), path.c_str(), errno);
        std::remove(copy.c_str());
        return 1;
    }
    switches.utf8 = true;
    File text(std::fopen(copy.c_str(), "rb"), std::fclose);
    const int answer = text ? ReadContactStream(text.get(), path, labels, run, switches, true) : 1;
    if (!text) com_Log("VL Error: fopen failure %d on file: %s", errno, copy.c_str());
    text.reset();
    std::remove(copy.c_str());
    return answer;
}

}  // namespace

int ReadContactCsv(const std::string& path, CalendarRun& run, ContactSwitches& switches) {
    const ContactLabelSet labels = ReadLabels(path, switches);
    File in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) {
        com_Log("VL Error: fopen failure %d on file: %s", errno, path.c_str());
        return 1;
    }
    unsigned char mark[2] = {0, 0};
    if (std::fread(mark, 1, 2, in.get()) == 2 &&
        ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF)))
        return ReadUtf16Contacts(in.get(), mark[0] == 0xFE, path, labels, run, switches);
    // A file without a byte-order mark is UTF-8 when all of it is, as the
    // writing side makes it; else it is ISO-8859-1.
    std::rewind(in.get());
    const bool utf8 = switches.utf8 || RestIsUtf8(in.get());
    std::rewind(in.get());
    return ReadContactStream(in.get(), path, labels, run, switches, utf8);
}

int CountCsvRecords(const std::string& path) {
    File in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) return 0;
    int lines = 0;
    bool quoted = false;
    int last = '\n';
    for (int c = std::getc(in.get()); c != EOF; c = std::getc(in.get())) {
        if (c == '"') quoted = !quoted;
        else if (c == '\n' && !quoted) ++lines;
        last = c;
    }
    if (last != '\n') ++lines;
    return lines > 1 ? lines - 1 : 0;
}
