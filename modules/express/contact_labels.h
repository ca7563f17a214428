// The column labels of contact CSV files: the label set (each label matches
// its own text and fixed alternates, without regard to case) and the match of
// a header line against it.
#pragma once

#include <string>
#include <vector>

enum class ContactField {
    None = -1,
    Email, FirstName, LastName, FullName, BusinessPhone, BusinessFax, Company, JobTitle,
    BusinessStreet, BusinessStreet2, BusinessStreet3, BusinessCity, BusinessState,
    BusinessPostalCode, BusinessCountry, MobilePhone, Notes, HomePhone, HomeStreet, HomeCity,
    HomePostalCode, HomeState, HomeCountry, Department, Suffix, Title, MiddleName, Birthday,
    Email2, Email3, Type, DList, Nickname,
    Count
};

// The field of each column of a header line (ContactField::None for columns
// no label matches). Labels are separated by ',' or ';' outside double
// quotes; a quoted label is cut at its closing quote; labels are trimmed.
std::vector<ContactField> MatchContactHeader(const std::string& header);

// Whether the columns name an e-mail address, company, list or name.
bool HasUsableContactLabels(const std::vector<ContactField>& columns);
