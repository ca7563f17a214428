#include "contact_label_file.h"

#include "vcs_text.h"
#include "velcore.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr size_t kLabelMax = 61;

// The fields a label file may fix at a column.
constexpr std::array kFixable{
    ContactField::Email,          ContactField::FirstName,     ContactField::LastName,
    ContactField::BusinessPhone,  ContactField::BusinessFax,   ContactField::Company,
    ContactField::JobTitle,       ContactField::BusinessStreet, ContactField::BusinessCity,
    ContactField::BusinessState,  ContactField::BusinessPostalCode, ContactField::BusinessCountry,
    ContactField::MobilePhone,    ContactField::Department,    ContactField::Birthday,
};

// The next line without its line end, at most kLabelMax bytes of it (cut on
// a character boundary); false at the end of the file. One byte more than the
// limit is kept so that a CR just past it is still taken for the line end.
bool ReadLabelLine(FILE* in, std::string& line) {
    line.clear();
    int c = std::getc(in);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::getc(in))
        if (line.size() < kLabelMax + 1) line += static_cast<char>(c);
    com_StripCR(line.data());
    line.resize(std::strlen(line.c_str()));
    if (line.size() > kLabelMax) {
        char cut[kLabelMax + 1];
        VcsCopy(cut, sizeof cut, line, kLabelMax);
        line = cut;
    }
    return true;
}

}  // namespace

void ReadContactLabelFile(FILE* in, const std::string& path, ContactLabelSet& labels) {
    std::string line;
    for (int index = 0; index < kReplaceableLabels && ReadLabelLine(in, line); ++index) {
        const auto field = static_cast<ContactField>(index);
        if (std::find(kFixable.begin(), kFixable.end(), field) != kFixable.end()) {
            bool isNumber = false;
            const int column = VcsNumber(line.c_str(), &isNumber);
            if (isNumber && column > kMaxFixedColumn) {
                com_Log("VL Warning: label file %s: column %d of line %d is beyond %d, ignored", path.c_str(),
                        column, index + 1, kMaxFixedColumn);
            } else if (isNumber && column >= 1) {
                labels.FixColumn(field, column - 1);
            }
        }
        labels.Replace(field, line);
    }
}
