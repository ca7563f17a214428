// The lines of the three contact output layouts: the contact CSV file (every
// value a quoted CSV field), the name list ("name;address"), and the
// directory import file of Active Directory's csvde tool.
#pragma once

#include "directory_domain.h"
#include "mdat.h"

#include <string>

struct ContactCsvColumns {
    bool fileAs = false;  // /FAS: a "FileAs" column of first and last name
    bool unid = false;    // /UNID: the record's UNID last
};

std::string ContactCsvHeader(const ContactCsvColumns& columns);
// One line of record with its notes; ends in LF.
std::string ContactCsvLine(const mdat& record, const std::string& notes, const ContactCsvColumns& columns);

// "name;address\n", or "address;name\n" with addressFirst. The name is the
// display name, else first and last name.
std::string NameListLine(const mdat& record, bool addressFirst);

std::string DirectoryImportHeader();
std::string DirectoryImportLine(const mdat& record, const DirectoryDomain& domain);

// A value as an RFC 4514 attribute value: ',', '+', '"', '\', '<', '>', ';'
// escaped with a backslash, as are a leading blank or '#' and a trailing
// blank; NUL as "\00".
std::string DnValue(const std::string& value);
// A CSV field in double quotes, each double quote inside doubled, of the
// value guarded against being taken for a formula
// (velcore::SpreadsheetSafeCell).
std::string GuardedCsvQuoted(const std::string& value);
