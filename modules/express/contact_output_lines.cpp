/*
 * Builds the text lines of the three contact output layouts from an mdat record: the contact CSV
 * header and line, the semicolon-separated name list line, and the directory import header and
 * line. Values go through SpreadsheetSafeCell before any quoting, by way of GuardedCsvQuoted,
 * CsvPlain or CsvQuotedUnlessAngle. Each line ends with LF, and each line builder must keep the
 * column order of its header.
 */
#include "contact_output_lines.h"

#include "csv_cell.h"

#include <strings.h>

#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string_view>

namespace {

using velcore::SpreadsheetSafeCell;

// Notes and street lines become one line of the file: byte 1, CR and LF are
// blanks, and double quotes single ones.
std::string OneLine(const std::string& value) {
    std::string out = value;
    for (char& c : out) {
        // '12 Main\nSuite 4' becomes '12 Main Suite 4', so a street can never split the output
        // line.
        if (c == '\x01' || c == '\r' || c == '\n') c = ' ';
        else if (c == '"') c = '\'';
    }
    return out;
}

bool NeedsQuotes(const std::string& value, char separator) {
    // Only these four characters force quotes; leading or trailing blanks do not.
    return value.find_first_of({separator, '"', '\r', '\n'}) != std::string::npos;
}

// A guarded CSV field, quoted only when its text asks for it.
std::string CsvPlain(const std::string& value, char separator = ',') {
    const std::string cell = SpreadsheetSafeCell(value);
    return NeedsQuotes(cell, separator) ? velcore::QuotedCsvCell(cell) : cell;
}

// Guarded and quoted, unless it begins with '<' (a value the import takes as
// it is) and holds nothing that would break the line.
std::string CsvQuotedUnlessAngle(const std::string& value) {
    // '<x>' is written as it stands. '<a,b>' holds a comma and is quoted, and so is every value
    // that does not open with '<', the empty one included.
    return !value.empty() && value[0] == '<' && !NeedsQuotes(value, ',') ? value : GuardedCsvQuoted(value);
}

// Replaces each %s with the next value in order. Once the values run out, a %s is copied
// unchanged, and no other % sequence is read: Format("CN=%s,%s", {&a}) gives "CN=a,%s".
std::string Format(const char* format, std::initializer_list<const std::string*> values) {
    std::string out;
    auto next = values.begin();
    for (const char* at = format; *at; ++at) {
        if (at[0] == '%' && at[1] == 's' && next != values.end()) {
            out += **next++;
            ++at;
        } else {
            out += *at;
        }
    }
    return out;
}

// Writes each street byte as two lowercase hex digits inside X'...': 'Ab' becomes X'4162'. An
// empty street gives an empty column rather than X''.
std::string HexStreet(const std::string& street) {
    if (street.empty()) return "";
    std::string out = "X'";
    char pair[3];
    for (unsigned char c : street) {
        std::snprintf(pair, sizeof pair, "%02x", c);
        out += pair;
    }
    return out + "'";
}

}  // namespace

std::string GuardedCsvQuoted(const std::string& value) { return velcore::QuotedCsvCell(SpreadsheetSafeCell(value)); }

std::string DnValue(const std::string& value) {
    std::string out;
    for (size_t at = 0; at < value.size(); ++at) {
        const char c = value[at];
        if (c == '\0') {
            out += "\\00";
            continue;
        }
        const bool special = std::string_view(",+\"\\<>;").find(c) != std::string_view::npos;
        const bool edge = (at == 0 && (c == ' ' || c == '#')) || (at + 1 == value.size() && c == ' ');
        if (special || edge) out += '\\';
        out += c;
    }
    return out;
}

// The column names are written in the order ContactCsvLine writes its values: 39 columns, with
// FileAs after E-mail Address and UNID last only when their switches are set, for up to 41.
std::string ContactCsvHeader(const ContactCsvColumns& columns) {
    std::string header = "\"First Name\",\"Last Name\",\"Middle Name\",\"E-mail Address\",";
    if (columns.fileAs) header += "\"FileAs\",";
    header +=
        "\"Business Phone\",\"Business Fax\",\"Direct Phone\",\"Direct Fax\",\"Business Street\","
        "\"Business Street 2\",\"Business City\",\"Business State\",\"Business Postal Code\",\"Business Country\","
        "\"Mobile Phone\",\"Pager\",\"Home Phone\",\"Web Page\",\"Job Title\",\"Company\",\"Title\","
        "\"Categories\","
        "\"Home Street\",\"Home Street 2\",\"Home City\",\"Home State\",\"Home Postal Code\",\"Home Country\","
        "\"Department\",\"Location\",\"Spouse\",\"Manager's Name\",\"Assistant's Name\",\"Home Fax\",\"Suffix\","
        "\"Birthday\",\"Children\",\"E-mail Display Name\",\"Notes\"";
    if (columns.unid) header += ",\"UNID\"";
    return header + "\n";
}

std::string ContactCsvLine(const mdat& r, const std::string& notes, const ContactCsvColumns& columns) {
    std::string line;
    // Every value is quoted and followed by a comma; the notes close the line without one unless
    // UNID follows.
    auto add = [&line](const std::string& value) { (line += GuardedCsvQuoted(value)) += ','; };
    add(r.FirstName);
    add(r.LastName);
    add(r.MiddleName);
    add(r.Email);
    // FileAs is the first and last name joined by one blank, so a record with neither gives a
    // single blank.
    if (columns.fileAs) add(std::string(r.FirstName) + " " + r.LastName);
    for (const char* value : {r.BusinessPhone, r.BusinessFax, r.DirectPhone, r.DirectFax}) add(value);
    add(OneLine(r.BusinessStreet));
    add(OneLine(r.BusinessStreet2));
    // Job Title gets ApptTitle and Title gets NamePrefix, matching the header order.
    for (const char* value : {r.BusinessCity, r.BusinessState, r.BusinessPostalCode, r.BusinessCountry,
                              r.MobilePhone, r.Pager, r.HomePhone, r.WebPage, r.ApptTitle, r.Company,
                              r.NamePrefix, r.Categories})
        add(value);
    add(OneLine(r.HomeStreet));
    add(OneLine(r.HomeStreet2));
    for (const char* value : {r.HomeCity, r.HomeState, r.HomePostalCode, r.HomeCountry, r.Department, r.Location,
                              r.Spouse, r.Manager, r.Assistant, r.HomeFax, r.Suffix, r.Birthday, r.Children,
                              r.EmailDisplayName})
        add(value);
    // The notes keep their line breaks and quotes: a quoted field holds both.
    line += GuardedCsvQuoted(notes);
    if (columns.unid) (line += ',') += GuardedCsvQuoted(r.UNID);
    return line + "\n";
}

std::string NameListLine(const mdat& record, bool addressFirst) {
    std::string name = record.FirstName;
    if (!name.empty()) name += ' ';
    name += record.LastName;
    // A set DisplayName replaces first plus last. Otherwise 'Ann' and 'Lee' give 'Ann Lee', and an
    // empty first name gives just 'Lee', with no leading blank.
    if (record.DisplayName[0]) name = record.DisplayName;
    // The separator here is ';', so a cell is quoted only when it holds ';', a quote, CR or LF.
    // addressFirst swaps the two cells.
    const std::string cell = CsvPlain(name, ';'), address = CsvPlain(record.Email, ';');
    return (addressFirst ? address + ";" + cell : cell + ";" + address) + "\n";
}

std::string DirectoryImportHeader() {
    return "DN,instanceType,distinguishedName,objectCategory,objectClass,name,cn,displayName,mail,givenName,"
           "legacyExchangeDN,middleName,proxyAddresses,showInAddressBook,sn,textEncodedORAddress,"
           "internetEncoding,mailNickname,mAPIRecipient,targetAddress,streetAddress,company,c,co,department,l,"
           "homePhone,mobile,pager,postalCode,st,telephoneNumber,title\n";
}

// Fills the 33 columns of DirectoryImportHeader in its order. The DN and address list values are
// always quoted, the constants are written bare, and most record values go through
// CsvQuotedUnlessAngle.
std::string DirectoryImportLine(const mdat& r, const DirectoryDomain& domain) {
    const std::string first = r.FirstName, last = r.LastName, email = r.Email;
    const std::string fullName = first + " " + last;
    // The c and co columns are filled only when the business country equals this text, regardless
    // of case; any other country leaves both empty.
    const bool unitedStates = strcasecmp(r.BusinessCountry, "United States of America") == 0;
    const std::string country = unitedStates ? "US" : "", countryName = unitedStates ? "UNITED STATES" : "";
    const std::string& org = domain.oldOrganisation;
    const std::string cn = DnValue(fullName);
    // The name goes through DnValue before the domain parts are joined, so a comma in a name stays
    // inside the CN part.
    const std::string dn = GuardedCsvQuoted(Format("CN=%s,%s,%s", {&cn, &domain.ou, &domain.dc}));

    const std::string columns[] = {
        dn,
        "4",
        dn,
        GuardedCsvQuoted("CN=Person,CN=Schema,CN=Configuration," + domain.dc),
        "contact",
        CsvPlain(fullName),
        CsvPlain(fullName),
        CsvPlain(fullName),
        CsvPlain(email),
        CsvPlain(first),
        CsvPlain(Format("/o=%s/ou=first administrative group/cn=Recipients/cn=%s", {&org, &fullName})),
        CsvPlain(r.MiddleName),
        CsvPlain(Format("SMTP:%s;X400:cs=us\\;a=\\;p=%s\\;o=Exchange\\;s=%s\\;g=%s\\;", {&email, &org, &last, &first})),
        GuardedCsvQuoted(Format("CN=Default Global Address List,CN=All Global Address Lists,CN=Address Lists Container,"
                         "CN=%s,CN=Microsoft Exchange,CN=Services,CN=Configuration,%s",
                         {&org, &domain.dc})),
        CsvPlain(last),
        CsvPlain(Format("c=us\\;a=\\;p=%s\\;o=Exchange\\;s=%s\\;g=%s\\;", {&org, &last, &first})),
        "1310720",
        CsvPlain(fullName),
        "FALSE",
        CsvPlain("SMTP:" + email),
        HexStreet(r.BusinessStreet),
        CsvQuotedUnlessAngle(r.Company),
        CsvQuotedUnlessAngle(country),
        CsvPlain(countryName),
        CsvQuotedUnlessAngle(r.Department),
        CsvQuotedUnlessAngle(r.BusinessCity),
        CsvQuotedUnlessAngle(r.HomePhone),
        CsvQuotedUnlessAngle(r.MobilePhone),
        CsvQuotedUnlessAngle(r.Pager),
        CsvQuotedUnlessAngle(r.BusinessPostalCode),
        CsvQuotedUnlessAngle(r.BusinessState),
        CsvQuotedUnlessAngle(r.BusinessPhone),
        CsvQuotedUnlessAngle(r.ApptTitle),
    };
    // Joins the columns with commas. Adding or moving an entry in the array must be matched in
    // DirectoryImportHeader.
    std::string line = columns[0];
    for (size_t i = 1; i < std::size(columns); ++i) (line += ',') += columns[i];
    return line + "\n";
}
