/*
 * Parses the option catalogue's tab-separated source into CatalogueRecords and stops at the first
 * bad line. ReadCatalogueSource drops a trailing carriage return, skips blank and '#' lines, and
 * hands each line's fields to one SourceBuilder. Before each option the builder emits a category
 * heading when the category changes, and a subcategory heading or an end-of-subcategory record
 * when the subcategory changes. Its sets remember every category, every subcategory of the current
 * category and every switch, so a group that comes back after another one, or a repeated switch,
 * is refused.
 */
#include "catalogue_source.h"

#include "option_table.h"
#include "tab_fields.h"

#include <array>
#include <charconv>
#include <set>

namespace {

constexpr size_t kFields = 7;

// The word's index becomes the option's parm: "folder" gives 2.
constexpr std::array<std::string_view, 5> kParmWords = {"none", "text", "folder", "file",
                                                        "number"};

std::vector<std::string> SplitFields(const std::string& line) {
    const std::vector<std::string_view> pieces = SplitAtTabs(line);
    return {pieces.begin(), pieces.end()};
}

// Builds the records of a table in which each line is one option and the
// headings come from the first two fields.
class SourceBuilder {
public:
    std::string AddLine(const std::vector<std::string>& fields);
    std::vector<CatalogueRecord> Finish() { return std::move(records_); }

private:
    std::string Heading(uint8_t type, const std::string& name);
    std::string Option(const std::vector<std::string>& fields);

    std::vector<CatalogueRecord> records_;
    // Counts headings and options together against kOptionRowsMax; end-of-subcategory records are
    // not counted.
    size_t rows_ = 0;
    std::string category_, subcategory_;
    std::set<std::string, std::less<>> categories_, subcategories_, switches_;
};

std::string SourceBuilder::Heading(uint8_t type, const std::string& name) {
    if (name.size() > kOptionNameMax)
        return "the heading \"" + name + "\" is longer than " + std::to_string(kOptionNameMax) +
               " characters";
    records_.push_back(HeadingRecord(type, name));
    ++rows_;
    return {};
}

std::string SourceBuilder::AddLine(const std::vector<std::string>& fields) {
    if (fields.size() != kFields)
        return std::to_string(fields.size()) + " fields instead of " + std::to_string(kFields);
    const std::string& category = fields[0];
    const std::string& subcategory = fields[1];
    if (category.empty()) return "the category is empty";
    std::string problem;
    if (records_.empty() || category != category_) {
        // insert fails for a name seen before: categories A, B, A fail on the second A.
        if (!categories_.insert(category).second)
            return "the category \"" + category + "\" appears again after another one";
        // A category closes any open subcategory.
        category_ = category;
        subcategory_.clear();
        // Subcategory names are checked for repeats only within one category; the same name under
        // another category is accepted.
        subcategories_.clear();
        if (!(problem = Heading(kCatalogueCategory, category)).empty()) return problem;
    }
    // An empty subcategory after a named one closes it with an end record; an empty one after an
    // empty one adds nothing, since both are then equal.
    if (subcategory.empty() && !subcategory_.empty()) {
        records_.push_back(EndOfSubcategoryRecord());
        subcategory_.clear();
    } else if (subcategory != subcategory_) {
        if (!subcategories_.insert(subcategory).second)
            return "the subcategory \"" + subcategory + "\" appears again after another one";
        subcategory_ = subcategory;
        if (!(problem = Heading(kCatalogueSubcategory, subcategory)).empty()) return problem;
    }
    return Option(fields);
}

std::string SourceBuilder::Option(const std::vector<std::string>& fields) {
    // parm and topic are filled in below, once their fields have been checked.
    CatalogueRecord option = OptionRecord(fields[2], fields[3], 0, fields[6], 0);
    const std::string& parm = fields[4];
    const std::string& topic = fields[5];
    if (option.name.empty() || option.name.size() > kOptionNameMax)
        return "the name must have 1 to " + std::to_string(kOptionNameMax) + " characters";
    const bool freeText = option.switch_ == kFreeTextSwitch;
    // The free-text switch skips only this shape test, not the length and repeat checks: "/a b"
    // fails on the blank, "/" alone on its length.
    if (!freeText && (option.switch_.size() < 2 || option.switch_[0] != '/' ||
                      option.switch_.find_first_of(" /^", 1) != std::string::npos))
        return "\"" + option.switch_ + "\" is not a switch (a slash and a name without blanks)";
    if (option.switch_.size() > kOptionSwitchMax)
        return "the switch " + option.switch_ + " is longer than " +
               std::to_string(kOptionSwitchMax) + " characters";
    if (!switches_.insert(option.switch_).second)
        return "the switch " + option.switch_ + " is listed twice";
    size_t kind = 0;
    while (kind < kParmWords.size() && kParmWords[kind] != parm) ++kind;
    if (kind == kParmWords.size()) return "unknown kind of parameter \"" + parm + "\"";
    option.parm = static_cast<int8_t>(kind);
    // Both results are checked: "12a" stops at 'a' and fails the end test, an empty field fails
    // with an error code, and so does a number too large for topic.
    const auto [end, ec] = std::from_chars(topic.data(), topic.data() + topic.size(), option.topic);
    if (ec != std::errc{} || end != topic.data() + topic.size())
        return "the help topic \"" + topic + "\" is not a number from 0 to 65535";
    if (option.desc.size() > kOptionDescMax)
        return "the description is longer than " + std::to_string(kOptionDescMax) + " characters";
    // rows_ is raised before the test, so the limit counts this option too.
    if (++rows_ > kOptionRowsMax)
        return "more than " + std::to_string(kOptionRowsMax) + " entries";
    records_.push_back(std::move(option));
    return {};
}

}  // namespace

CatalogueSource ReadCatalogueSource(std::istream& in) {
    SourceBuilder builder;
    std::string line;
    // number counts every line read, skipped ones included, so a reported line number matches the
    // file.
    for (size_t number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (std::string problem = builder.AddLine(SplitFields(line)); !problem.empty())
            return {{}, "line " + std::to_string(number) + ": " + problem};
    }
    return {builder.Finish(), {}};
}
