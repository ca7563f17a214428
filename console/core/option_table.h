// The option table: one row per entry of the option catalogue, in the order of
// the Custom Options tree (row i is the tree's entry i counted from its top
// over all levels), holding which switches the current configuration enables
// and with which values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Kinds of parameter of an option (`parm`).
enum OptionParm : int32_t {
    kParmHeading = -1,  // category and subcategory rows
    kParmNone = 0,
    kParmText = 1,
    kParmFolder = 2,  // the editor offers a folder picker
    kParmFile = 3,    // the editor offers a file picker
    kParmNumber = 4,  // the editor accepts digits only
};

// The kind the option editor works with: a kind it does not know edits as
// free text.
OptionParm EditorKind(int32_t parm);

inline constexpr size_t kOptionRowsMax = 500;
inline constexpr size_t kOptionNameMax = 63;
// Long enough for "/DUMPALLNOTESDATA", the longest switch any module knows.
inline constexpr size_t kOptionSwitchMax = 17;
inline constexpr size_t kOptionDescMax = 255;
inline constexpr size_t kOptionParmvalMax = 255;

// The switch text of the free-text row, whose value holds further switches.
inline constexpr std::string_view kFreeTextSwitch = "Not Applicable";

struct OptionRow {
    std::string name;
    std::string switch_;  // with its leading slash; empty for a heading
    std::string desc;     // a backslash marks a line break
    std::string parmval;  // UTF-8; empty when the switch has no value
    int32_t parm = kParmHeading;
    int32_t topic = 0;
    bool enabled = false;
    int level = 0;  // depth in the Custom Options tree, 0 at the top

    bool IsHeading() const { return parm == kParmHeading; }
    bool IsFreeText() const { return switch_ == kFreeTextSwitch; }
};

// What loading the catalogue met. `problem` is empty for a clean catalogue;
// otherwise it tells what was left out (the rows read so far stay).
struct CatalogueLoad {
    bool opened = false;
    std::string problem;
};

// "Cannot open options data file\n(%s)" with the catalogue's full path.
std::string CatalogueOpenFailedMessage(const std::string& path);
// "Options data file <path> is damaged: <problem>".
std::string CatalogueDamagedMessage(const std::string& path, const std::string& problem);

class OptionTable {
public:
    // Replaces the table with the catalogue at path.
    CatalogueLoad Load(const std::string& path);
    CatalogueLoad Read(std::istream& in);

    const std::vector<OptionRow>& rows() const { return rows_; }

    // The first row with exactly this switch (as the configuration reader
    // matches), or null.
    const OptionRow* FindSwitch(std::string_view switchText) const;
    // The first row whose switch matches without regard to case (as the
    // Common Options window matches), or null.
    const OptionRow* FindSwitchNoCase(std::string_view switchText) const;
    // Index of a row found above.
    size_t IndexOf(const OptionRow& row) const { return static_cast<size_t>(&row - rows_.data()); }
    const OptionRow* FreeTextRow() const { return FindSwitch(kFreeTextSwitch); }

    // Disables every row and empties every value; the rows stay.
    void ClearAll();
    // Sets whether row index is enabled and with which value. Empty when
    // done; otherwise the message why the value was refused (the row is then
    // left as it was).
    std::string SetOption(size_t index, bool enabled, std::string_view parmval);
    // The message why SetOption would refuse the value for row index; empty
    // when it would take it.
    std::string CheckValue(size_t index, std::string_view parmval) const;

    // The enabled rows in table order.
    std::vector<const OptionRow*> EnabledRows() const;

private:
    void AddRow(OptionRow row);

    std::vector<OptionRow> rows_;
    std::map<std::string, size_t, std::less<>> bySwitch_;
};
