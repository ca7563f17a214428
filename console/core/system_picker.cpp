/*
 * Maps between row indexes of one system table and a picker's section and item positions, adds
 * italic markup to item text and strips it off again, and turns a chosen row into the system, code
 * and address-book format it stands for. A heading starts a new section and resets the item count,
 * so both position functions walk the table from row 0 and count the same way. ValidRow and
 * IsHeading guard the row lookups. Row 0, negative or out-of-range rows and headings therefore
 * give the default ChosenSystem or the page's help topic.
 */
#include "system_picker.h"

#include "system_tables.h"

namespace {

// The address-book format numbers of the pages without address books.
constexpr int kMailAdrType = 0;
constexpr int kCalendarAdrType = 99;
constexpr int kTaskAdrType = 100;

// Row 0 is left out along with negative rows and rows past the table's end, because index 0 means
// no system.
bool ValidRow(int dataType, int row) {
    return row > 0 && static_cast<size_t>(row) < SystemTable(dataType).size();
}

}  // namespace

ListPosition ListPositionOfRow(int dataType, int row) {
    const auto table = SystemTable(dataType);
    ListPosition at;
    // Counts up to and including row. For example, with heading, item, item, heading, item and row
    // 4, the result is section 1, item 0. A row past the table stops at the last row.
    for (int i = 0; i <= row && static_cast<size_t>(i) < table.size(); ++i) {
        if (IsHeading(table[i])) {
            ++at.section;
            at.item = -1;
        } else {
            ++at.item;
        }
    }
    return at;
}

int RowOfListPosition(int dataType, ListPosition position) {
    const auto table = SystemTable(dataType);
    ListPosition at;
    for (size_t i = 0; i < table.size(); ++i) {
        if (IsHeading(table[i])) {
            ++at.section;
            at.item = -1;
            continue;
        }
        ++at.item;
        // The comparison runs only after an item is counted, so a heading never matches, and a
        // position with item -1 gives -1.
        if (at == position) return static_cast<int>(i);
    }
    return -1;
}

std::string PickerItemMarkup(std::string_view display) {
    const size_t open = display.find('(');
    if (open == std::string_view::npos) return std::string(display);
    std::string markup(display.substr(0, open));
    markup += "<i>(";
    // The '(' is kept inside the tag. For example, "Foo (bar)" becomes "Foo <i>(bar) </i>".
    markup += display.substr(open + 1);
    markup += " </i>";
    return markup;
}

std::string ShownText(std::string_view markup) {
    std::string shown;
    shown.reserve(markup.size());
    bool inTag = false;
    for (char c : markup) {
        if (inTag) {
            // Stays inside a tag until it reaches the '>'. A '<' with no closing '>' drops the
            // rest of the text.
            inTag = c != '>';
        } else if (c == '<') {
            inTag = true;
        } else {
            shown += c;
        }
    }
    return shown;
}

ChosenSystem ChosenSystemOfRow(int dataType, int row) {
    ChosenSystem chosen;
    if (!ValidRow(dataType, row)) return chosen;
    const SystemRow& r = SystemTable(dataType)[row];
    if (IsHeading(r)) return chosen;
    if (r.system == -1) {
        chosen.moreInformation = true;
        return chosen;
    }
    chosen.system = r.system;
    chosen.code = r.code;
    // Tables come in source and target pairs for each kind of data, so halving dataType picks the
    // page: 0-1 mail, 2-3 address book, 4-5 calendar, and 6-7 (or any higher value) tasks.
    switch (dataType / 2) {
        case 0: chosen.adrType = kMailAdrType; break;
        case 1: chosen.adrType = AdrTypeOfCode(r.code); break;
        case 2: chosen.adrType = kCalendarAdrType; break;
        default: chosen.adrType = kTaskAdrType; break;
    }
    return chosen;
}

int SystemHelpTopic(int dataType, int row) {
    if (ValidRow(dataType, row) && !IsHeading(SystemTable(dataType)[row]))
        return SystemTable(dataType)[row].helpTopic;
    // Used for row 0, headings and invalid rows. For example, dataType 5 gives 100 + 10*2 = 120. A
    // valid item row returns its own topic, even when that topic is 0.
    return 100 + 10 * (dataType / 2);
}
