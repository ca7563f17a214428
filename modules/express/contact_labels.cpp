/*
 * Holds the built-in label table and the label set built from it. The constructor takes each
 * field's first text as its label, Replace swaps that label, and FieldOf matches a column label
 * against the current labels and the alternates. fixed_ keeps the columns a label file pins.
 * MatchContactHeader splits a header line and maps each cleaned label through FieldOf,
 * ApplyFixedColumns overlays the fixed columns on that result, and HasUsableContactLabels decides
 * whether it can be used.
 */
#include "contact_labels.h"

#include "vcs_text.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

namespace {

struct LabelEntry {
    ContactField field;
    std::initializer_list<const char*> texts;  // the built-in label, then its alternates
};

// Entries follow the enum order, and FieldOf tries them in this order, so a text that fits two
// fields goes to the earlier one.
const std::array<LabelEntry, static_cast<size_t>(ContactField::Count)> kLabels{{
    {ContactField::Email, {"e-mail address", "E-mail", "email", "EmailAddress"}},
    {ContactField::FirstName, {"first name", "firstName"}},
    {ContactField::LastName, {"last name", "lastName"}},
    {ContactField::FullName, {"name", "fullName"}},
    {ContactField::BusinessPhone, {"business phone", "companyPhone", "workPhone", "BusinessPhone"}},
    {ContactField::BusinessFax, {"business fax", "BusinessFax"}},
    {ContactField::Company, {"company"}},
    {ContactField::JobTitle, {"job title", "jobTitle"}},
    {ContactField::BusinessStreet, {"business street", "workStreet", "BusinessStreet"}},
    {ContactField::BusinessStreet2, {"business street 2"}},
    {ContactField::BusinessStreet3, {"business street 3"}},
    {ContactField::BusinessCity, {"business city", "workCity", "BusinessCity"}},
    {ContactField::BusinessState, {"business state", "workState", "BusinessState"}},
    {ContactField::BusinessPostalCode, {"business postal code", "workPostalCode", "BusinessPostalCode"}},
    {ContactField::BusinessCountry, {"business country", "workCountry", "BusinessCountry"}},
    {ContactField::MobilePhone, {"mobile phone", "mobilePhone"}},
    {ContactField::Notes, {"notes"}},
    {ContactField::HomePhone, {"home phone", "homePhone"}},
    {ContactField::HomeStreet, {"Home Street", "homeStreet"}},
    {ContactField::HomeCity, {"Home City", "homeCity"}},
    {ContactField::HomePostalCode, {"Home Postal Code", "homePostalCode"}},
    {ContactField::HomeState, {"Home State", "homeState"}},
    {ContactField::HomeCountry, {"Home Country", "homeCountry"}},
    {ContactField::Department, {"Department"}},
    {ContactField::Suffix, {"Suffix"}},
    {ContactField::Title, {"Title"}},
    {ContactField::MiddleName, {"Middle Name", "middleName"}},
    {ContactField::Birthday, {"Birthday"}},
    {ContactField::Email2, {"e-mail 2 address", "Email2Address"}},
    {ContactField::Email3, {"e-mail 3 address", "Email3Address"}},
    {ContactField::Type, {"type"}},
    {ContactField::DList, {"dlist"}},
    {ContactField::Nickname, {"nickname"}},
    {ContactField::DirectPhone, {"Direct Phone"}},
    {ContactField::DirectFax, {"Direct Fax"}},
    {ContactField::Pager, {"Pager"}},
    {ContactField::WebPage, {"Web Page"}},
    {ContactField::Categories, {"Categories"}},
    {ContactField::HomeStreet2, {"Home Street 2"}},
    {ContactField::Location, {"Location"}},
    {ContactField::Spouse, {"Spouse"}},
    {ContactField::Manager, {"Manager's Name"}},
    {ContactField::Assistant, {"Assistant's Name"}},
    {ContactField::HomeFax, {"Home Fax"}},
    {ContactField::Children, {"Children"}},
    {ContactField::EmailDisplayName, {"E-mail Display Name"}},
}};

// Trims the label; a label opening with a double quote keeps only the text up to the next quote,
// or to the end when there is none. '  "Company"x ' becomes 'Company'.
std::string CleanLabel(std::string label) {
    label = VcsTrim(label);
    if (!label.empty() && label[0] == '"') {
        const size_t close = label.find('"', 1);
        label = label.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return VcsTrim(label);
}

}  // namespace

ContactLabelSet::ContactLabelSet() {
    // Each field's label starts as its first text; the alternates stay in kLabels and are never
    // replaced.
    for (const LabelEntry& entry : kLabels) labels_[static_cast<size_t>(entry.field)] = *entry.texts.begin();
    // -1 in every slot: no field is fixed until FixColumn is called.
    fixed_.fill(-1);
}

void ContactLabelSet::Replace(ContactField field, std::string label) {
    labels_[static_cast<size_t>(field)] = std::move(label);
}

ContactField ContactLabelSet::FieldOf(const std::string& label) const {
    for (const LabelEntry& entry : kLabels) {
        // The current label, which a label file may have replaced, is tried first. The alternates
        // are tried from the second text on, so a replaced first text no longer matches.
        if (strcasecmp(label.c_str(), labels_[static_cast<size_t>(entry.field)].c_str()) == 0) return entry.field;
        for (auto text = entry.texts.begin() + 1; text != entry.texts.end(); ++text)
            if (strcasecmp(label.c_str(), *text) == 0) return entry.field;
    }
    return ContactField::None;
}

void ContactLabelSet::FixColumn(ContactField field, int column) {
    fixed_[static_cast<size_t>(field)] = column;
}

bool ContactLabelSet::Headerless() const {
    return fixed_[static_cast<size_t>(ContactField::Email)] >= 0 ||
           fixed_[static_cast<size_t>(ContactField::FirstName)] >= 0 ||
           fixed_[static_cast<size_t>(ContactField::LastName)] >= 0;
}

void ContactLabelSet::ApplyFixedColumns(std::vector<ContactField>& columns) const {
    // Fields are walked in enum order, so when two fields are fixed at the same column the later
    // field wins.
    for (size_t field = 0; field < fixed_.size(); ++field) {
        const int column = fixed_[field];
        if (column < 0) continue;
        // Columns past the header's end are padded with None. Example: with 3 header columns and
        // Email fixed at column 5, columns grows to 6, slots 3 and 4 become None and slot 5
        // becomes Email.
        if (static_cast<size_t>(column) >= columns.size()) columns.resize(column + 1, ContactField::None);
        columns[column] = static_cast<ContactField>(field);
    }
}

std::vector<ContactField> MatchContactHeader(const std::string& header, const ContactLabelSet& labels) {
    std::vector<ContactField> columns;
    std::string label;
    bool quoted = false;
    // Quote characters toggle quoted and are kept in label for CleanLabel. Only a ',' or ';'
    // outside quotes closes a label, so a,"b;c";d gives three labels: a, "b;c" and d.
    for (char c : header) {
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == ',' || c == ';')) {
            columns.push_back(labels.FieldOf(CleanLabel(label)));
            label.clear();
        } else {
            label += c;
        }
    }
    // The last label is pushed after the loop. An empty header still yields one column, and a
    // trailing separator yields an empty last label.
    columns.push_back(labels.FieldOf(CleanLabel(label)));
    return columns;
}

bool HasUsableContactLabels(const std::vector<ContactField>& columns) {
    // True once any column is Email, Company, DList, FirstName or LastName; FullName, Email2 or
    // Email3 alone do not count.
    return std::any_of(columns.begin(), columns.end(), [](ContactField field) {
        return field == ContactField::Email || field == ContactField::Company ||
               field == ContactField::DList || field == ContactField::FirstName ||
               field == ContactField::LastName;
    });
}
