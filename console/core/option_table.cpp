/*
 * Builds the option table from the catalogue and holds the enabled state and value of each row.
 * Read walks the catalogue records and uses TreePosition to track which category and subcategory
 * are open, so each row gets its tree level. It cuts texts to the table's limits and stops at
 * kOptionRowsMax rows. AddRow indexes each switch so FindSwitch finds the first row that has it,
 * and SetOption changes a row only after CheckValue accepts the value.
 */
#include "option_table.h"

#include "option_catalogue.h"
#include "switch_value.h"
#include "text_util.h"

#include <algorithm>
#include <fstream>

namespace {

// The Custom Options tree's place for the next entry: which category and
// subcategory are open, as their rows' levels.
struct TreePosition {
    // -1 means that no category or subcategory is open.
    int category = -1;
    int subcategory = -1;

    // A category sits at level 0, a subcategory under it at 1 and an option under that at 2; an
    // option before any heading sits at level 0.
    int OptionLevel() const {
        if (subcategory >= 0) return subcategory + 1;
        return category >= 0 ? category + 1 : 0;
    }
};

// Cuts by bytes; the text is taken by value so it can be shortened in place.
std::string Cut(std::string text, size_t max) {
    if (text.size() > max) text.resize(max);
    return text;
}

}  // namespace

OptionParm EditorKind(int32_t parm) {
    // Known kinds map to themselves; kParmHeading (-1) and any unknown number such as 7 are edited
    // as kParmText.
    switch (parm) {
    case kParmNone:
    case kParmFolder:
    case kParmFile:
    case kParmNumber:
        return static_cast<OptionParm>(parm);
    default:
        return kParmText;
    }
}

std::string CatalogueOpenFailedMessage(const std::string& path) {
    return "Cannot open options data file\n(" + path + ")";
}

std::string CatalogueDamagedMessage(const std::string& path, const std::string& problem) {
    return "Options data file " + path + " is damaged: " + problem;
}

CatalogueLoad OptionTable::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // When the file cannot be opened, the table is emptied and opened stays false.
    if (!in) {
        rows_.clear();
        bySwitch_.clear();
        return {};
    }
    return Read(in);
}

CatalogueLoad OptionTable::Read(std::istream& in) {
    rows_.clear();
    bySwitch_.clear();
    // opened is true even if the stream holds no record.
    CatalogueLoad load{true, {}};
    CatalogueReader reader(in);
    CatalogueRecord record;
    TreePosition at;
    CatalogueReader::Result result;
    while ((result = reader.Next(record)) == CatalogueReader::kRecord) {
        // No row is added; the following options fall back to the category's level.
        if (record.type == kCatalogueEndOfSubcategory) {
            at.subcategory = -1;
            continue;
        }
        // Further entries would have tree positions beyond the table, so the
        // tree and the table would no longer agree.
        if (rows_.size() == kOptionRowsMax) {
            load.problem = "the catalogue holds more than " + std::to_string(kOptionRowsMax) +
                           " entries; the rest is left out";
            return load;
        }
        OptionRow row;
        row.name = Cut(std::move(record.name), kOptionNameMax);
        if (record.type == kCatalogueCategory) {
            // A category row keeps level 0 and closes any open subcategory.
            at = TreePosition{0, -1};
        } else if (record.type == kCatalogueSubcategory) {
            // Before any category, category is -1, so the subcategory gets level 0.
            row.level = at.category + 1;
            at.subcategory = row.level;
        } else {
            // A switch cut short would be some other switch: leave the
            // option out rather than pass that on.
            if (record.switch_.size() > kOptionSwitchMax) {
                // Only the first overlong switch is reported; later ones are dropped without a
                // message.
                if (load.problem.empty())
                    load.problem = "the switch \"" + record.switch_ + "\" at offset " +
                                   std::to_string(reader.offset()) + " is longer than " +
                                   std::to_string(kOptionSwitchMax) + " characters; left out";
                continue;
            }
            row.switch_ = std::move(record.switch_);
            row.desc = Cut(std::move(record.desc), kOptionDescMax);
            row.parm = record.parm;
            row.topic = record.topic;
            row.level = at.OptionLevel();
        }
        AddRow(std::move(row));
    }
    // A damage message replaces an earlier long-switch message; the rows read before the damage
    // stay.
    if (result == CatalogueReader::kDamaged) load.problem = reader.problem();
    return load;
}

void OptionTable::AddRow(OptionRow row) {
    // try_emplace keeps the first row's index when a switch repeats, so FindSwitch returns the
    // first such row.
    if (!row.switch_.empty()) bySwitch_.try_emplace(row.switch_, rows_.size());
    rows_.push_back(std::move(row));
}

const OptionRow* OptionTable::FindSwitch(std::string_view switchText) const {
    const auto it = bySwitch_.find(switchText);
    return it == bySwitch_.end() ? nullptr : &rows_[it->second];
}

const OptionRow* OptionTable::FindSwitchNoCase(std::string_view switchText) const {
    // A linear scan in table order, so among case variants the earliest row wins.
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const OptionRow& row) {
        return !row.switch_.empty() && velcore::EqualsNoCase(row.switch_, switchText);
    });
    return it == rows_.end() ? nullptr : &*it;
}

void OptionTable::ClearAll() {
    for (OptionRow& row : rows_) {
        row.enabled = false;
        row.parmval.clear();
    }
}

std::string OptionTable::CheckValue(size_t index, std::string_view parmval) const {
    // at throws for an index out of range. The free-text row's messages name the row, any other
    // row's messages name its switch; the switch-value check runs first, so its message wins over
    // the length message.
    const OptionRow& row = rows_.at(index);
    const std::string& owner = row.IsFreeText() ? row.name : row.switch_;
    if (std::string refused = CheckSwitchValue(owner, parmval); !refused.empty())
        return refused;
    if (parmval.size() > kOptionParmvalMax)
        return "The value of " + owner + " is longer than " +
               std::to_string(kOptionParmvalMax) + " characters.";
    return {};
}

std::string OptionTable::SetOption(size_t index, bool enabled, std::string_view parmval) {
    if (std::string refused = CheckValue(index, parmval); !refused.empty()) return refused;
    // The index is known to be in range, because CheckValue's at accepted it.
    OptionRow& row = rows_[index];
    row.enabled = enabled;
    row.parmval = parmval;
    return {};
}

std::vector<const OptionRow*> OptionTable::EnabledRows() const {
    std::vector<const OptionRow*> enabled;
    for (const OptionRow& row : rows_)
        if (row.enabled) enabled.push_back(&row);
    return enabled;
}
