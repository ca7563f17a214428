// The column labels of contact CSV files: the label set (each label matches
// its own text and fixed alternates, without regard to case; a label file may
// replace the labels of the first 30 fields and fix some fields at a column)
// and the match of a header line against it.
#pragma once

#include <array>
#include <string>
#include <vector>

enum class ContactField {
    None = -1,
    Email, FirstName, LastName, FullName, BusinessPhone, BusinessFax, Company, JobTitle,
    BusinessStreet, BusinessStreet2, BusinessStreet3, BusinessCity, BusinessState,
    BusinessPostalCode, BusinessCountry, MobilePhone, Notes, HomePhone, HomeStreet, HomeCity,
    HomePostalCode, HomeState, HomeCountry, Department, Suffix, Title, MiddleName, Birthday,
    Email2, Email3, Type, DList, Nickname,
    // The other columns of the contact CSV file the writing side makes.
    DirectPhone, DirectFax, Pager, WebPage, Categories, HomeStreet2, Location, Spouse, Manager,
    Assistant, HomeFax, Children, EmailDisplayName,
    Count
};

inline constexpr int kReplaceableLabels = 30;  // Email .. Email3

class ContactLabelSet {
public:
    ContactLabelSet();

    // The label of one of the first kReplaceableLabels fields.
    void Replace(ContactField field, std::string label);
    // The field a column label names; ContactField::None when none.
    ContactField FieldOf(const std::string& label) const;

    // Fixes field at a column (0-based), whatever the header says.
    void FixColumn(ContactField field, int column);
    // A file with e-mail, first or last name at a fixed column has no header line.
    bool Headerless() const;
    // The fields at their fixed columns over columns (grown as needed).
    void ApplyFixedColumns(std::vector<ContactField>& columns) const;

private:
    std::array<std::string, static_cast<size_t>(ContactField::Count)> labels_;
    std::array<int, static_cast<size_t>(ContactField::Count)> fixed_;  // -1: from the header
};

// The field of each column of a header line (ContactField::None for columns
// no label matches; the last matching column wins). Labels are separated by
// ',' or ';' outside double quotes; a quoted label is cut at its closing
// quote; labels are trimmed.
std::vector<ContactField> MatchContactHeader(const std::string& header, const ContactLabelSet& labels);

// Whether the columns name an e-mail address, company, list or name.
bool HasUsableContactLabels(const std::vector<ContactField>& columns);
