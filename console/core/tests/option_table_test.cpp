/*
 * These tests load the option catalogue into an OptionTable. Read turns the records into rows with
 * tree levels, shortens texts that are too long, caps the row count and reports problems in
 * CatalogueLoad. Rows read before any damage are kept. The tests then look up switches, set and
 * clear options, and check which values SetOption refuses, using the row indexes of the loaded
 * table.
 */
#include "catalogue_fixture.h"
#include "option_table.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The load result is written out only when the caller asks for it. The table comes back either
// way.
OptionTable Load(const std::string& bytes, CatalogueLoad* load = nullptr) {
    std::istringstream in(bytes);
    OptionTable table;
    const CatalogueLoad result = table.Read(in);
    if (load) *load = result;
    return table;
}

// Each row as "level name switch", to compare whole tables at a glance.
std::vector<std::string> Shape(const OptionTable& table) {
    std::vector<std::string> shape;
    for (const OptionRow& row : table.rows())
        shape.push_back(std::to_string(row.level) + " " + row.name +
                        (row.IsHeading() ? "" : " " + row.switch_));
    return shape;
}

// Categories sit at level 0. A subcategory goes one below an open category, or to 0 if none is
// open. Options go one below the innermost open heading. EndOfSubcategory and a new Category each
// close the subcategory. An empty catalogue still counts as opened, with no problem.
TEST(OptionTable, TreeLevelsFollowTheOpenHeadings) {
    struct Case {
        const char* what;
        std::string catalogue;
        std::vector<std::string> shape;
    } cases[] = {
        {"empty catalogue", "", {}},
        {"option before any heading", Catalogue({Option("/A", 0, "A")}), {"0 A /A"}},
        {"subcategory before any category",
         Catalogue({Subcategory("S"), Option("/A", 0, "A"), Category("C"), Option("/B", 0, "B")}),
         {"0 S", "1 A /A", "0 C", "1 B /B"}},
        {"option after the end of a subcategory",
         Catalogue({Category("C"), Subcategory("S"), Option("/A", 0, "A"), EndOfSubcategory(),
                    Option("/B", 0, "B")}),
         {"0 C", "1 S", "2 A /A", "1 B /B"}},
        {"a category closes the subcategory",
         Catalogue({Category("C"), Subcategory("S"), Category("D"), Option("/A", 0, "A")}),
         {"0 C", "1 S", "0 D", "1 A /A"}},
    };
    for (const Case& c : cases) {
        CatalogueLoad load;
        const OptionTable table = Load(c.catalogue, &load);
        EXPECT_TRUE(load.opened) << c.what;
        EXPECT_EQ(load.problem, "") << c.what;
        EXPECT_EQ(Shape(table), c.shape) << c.what;
    }
}

// Headings carry no switch and topic 0. Options start disabled with an empty value, and kind 4
// becomes kParmNumber.
TEST(OptionTable, RowsTakeTheirFieldsFromTheRecords) {
    const OptionTable table =
        Load(Catalogue({Category("C"), Option("/MAXSTALL", 4, "Stall", "Seconds\\of silence", 42)}));
    ASSERT_EQ(table.rows().size(), 2u);
    const OptionRow& heading = table.rows()[0];
    EXPECT_TRUE(heading.IsHeading());
    EXPECT_EQ(heading.switch_, "");
    EXPECT_EQ(heading.topic, 0);
    const OptionRow& option = table.rows()[1];
    EXPECT_EQ(option.name, "Stall");
    EXPECT_EQ(option.switch_, "/MAXSTALL");
    EXPECT_EQ(option.desc, "Seconds\\of silence");
    EXPECT_EQ(option.parm, kParmNumber);
    EXPECT_EQ(option.topic, 42);
    EXPECT_FALSE(option.enabled);
    EXPECT_EQ(option.parmval, "");
}

// Names and descriptions are shortened to their limits, but switches are never shortened. The
// switch one character over the limit drops its whole row and is reported as longer than 17
// characters, which ties kOptionSwitchMax to 17.
TEST(OptionTable, OverlongTextsAreCutExceptSwitches) {
    CatalogueLoad load;
    const OptionTable table = Load(
        Catalogue({Category(std::string(70, 'c')),
                   Option(std::string("/").append(kOptionSwitchMax, 'S')),  // one over: left out
                   Option(std::string("/").append(kOptionSwitchMax - 1, 'S'), 0, std::string(64, 'n'),
                          std::string(300, 'd'))}),
        &load);
    ASSERT_EQ(table.rows().size(), 2u);
    EXPECT_EQ(table.rows()[0].name.size(), kOptionNameMax);
    EXPECT_EQ(table.rows()[1].switch_.size(), kOptionSwitchMax);
    EXPECT_EQ(table.rows()[1].name.size(), kOptionNameMax);
    EXPECT_EQ(table.rows()[1].desc.size(), kOptionDescMax);
    EXPECT_NE(load.problem.find("is longer than 17 characters; left out"), std::string::npos)
        << load.problem;
}

// Two records too many are written. The first kOptionRowsMax rows are kept, so the last row is
// /S499, and the overflow is reported.
TEST(OptionTable, EntriesBeyondTheTableAreLeftOut) {
    std::string bytes;
    for (size_t i = 0; i < kOptionRowsMax + 2; ++i)
        bytes += EncodeCatalogueRecord(Option("/S" + std::to_string(i)));
    CatalogueLoad load;
    const OptionTable table = Load(bytes, &load);
    EXPECT_EQ(table.rows().size(), kOptionRowsMax);
    EXPECT_EQ(table.rows().back().switch_, "/S499");
    EXPECT_NE(load.problem.find("more than 500 entries"), std::string::npos);
}

// The record after the option declares 64 bytes but holds only two. Both earlier rows stay in the
// table.
TEST(OptionTable, DamagedCatalogueKeepsTheRowsBeforeTheDamage) {
    CatalogueLoad load;
    const OptionTable table = Load(Catalogue({Category("C"), Option("/A")}) + "\x40\x00xx", &load);
    EXPECT_EQ(table.rows().size(), 2u);
    EXPECT_NE(load.problem.find("damaged record at offset"), std::string::npos);
}

TEST(OptionTable, MissingCatalogueLeavesTheTableEmpty) {
    OptionTable table;
    const CatalogueLoad load = table.Load("/nonexistent/vlod.dat");
    EXPECT_FALSE(load.opened);
    EXPECT_TRUE(table.rows().empty());
    EXPECT_EQ(CatalogueOpenFailedMessage("/opt/velmora/vlod.dat"),
              "Cannot open options data file\n(/opt/velmora/vlod.dat)");
}

// Kinds 0 to 4 each have their own editor. Any other value, including 5 and negative ones, falls
// back to a text editor.
TEST(OptionTable, EditorKinds) {
    const std::pair<int32_t, OptionParm> cases[] = {
        {0, kParmNone},   {1, kParmText},   {2, kParmFolder}, {3, kParmFile},
        {4, kParmNumber}, {5, kParmText},   {-1, kParmText},  {-128, kParmText},
    };
    for (const auto& [parm, kind] : cases) EXPECT_EQ(EditorKind(parm), kind) << parm;
}

// The rows are: 0 the heading, 1 /LD of kind 2, 2 /Debug, 3 /DEBUG, and 4 the row named Extra with
// the switch "Not Applicable", which FreeTextRow returns.
class OptionTableRows : public ::testing::Test {
protected:
    OptionTable table = Load(Catalogue({Category("C"), Option("/LD", 2), Option("/Debug"),
                                        Option("/DEBUG"), Option("Not Applicable", 1, "Extra")}));
};

// FindSwitch matches case exactly. FindSwitchNoCase returns the first match in table order, so
// "/debug" finds /Debug at row 2 rather than /DEBUG at row 3.
TEST_F(OptionTableRows, FindsSwitchesExactlyOrWithoutCase) {
    EXPECT_EQ(table.FindSwitch("/DEBUG"), &table.rows()[3]);
    EXPECT_EQ(table.FindSwitch("/debug"), nullptr);
    EXPECT_EQ(table.FindSwitch(""), nullptr);  // headings have no switch
    EXPECT_EQ(table.FindSwitchNoCase("/debug"), &table.rows()[2]);  // the first in table order
    EXPECT_EQ(table.FindSwitchNoCase("/DEBUGX"), nullptr);
    EXPECT_EQ(table.FindSwitchNoCase(""), nullptr);
    ASSERT_NE(table.FreeTextRow(), nullptr);
    EXPECT_EQ(table.IndexOf(*table.FreeTextRow()), 4u);
}

// SetOption takes a row index, and it returns an empty string when it accepts the value.
// EnabledRows lists rows in table order. ClearAll keeps every row but disables each one and
// empties its value.
TEST_F(OptionTableRows, SetEnableAndClear) {
    EXPECT_EQ(table.SetOption(1, true, "/var/log/velmora/"), "");
    EXPECT_EQ(table.SetOption(3, true, ""), "");
    std::vector<std::string> enabled;
    for (const OptionRow* row : table.EnabledRows()) enabled.push_back(row->switch_);
    EXPECT_EQ(enabled, (std::vector<std::string>{"/LD", "/DEBUG"}));

    table.ClearAll();
    EXPECT_EQ(table.rows().size(), 5u);
    EXPECT_TRUE(table.EnabledRows().empty());
    EXPECT_EQ(table.rows()[1].parmval, "");
}

// A value containing '^' is refused, and the row stays disabled with no value, because '^'
// separates switches. The free-text row is refused the same way, under its name Extra. Values of
// 255 characters are accepted and 256 are refused.
TEST_F(OptionTableRows, RefusesValuesThatCannotTravelAsOneToken) {
    const std::string refused = table.SetOption(1, true, "/home/a^/DEBUG");
    EXPECT_EQ(refused,
              "The value \"/home/a^/DEBUG\" of /LD contains '^', which separates switches; "
              "remove it.");
    EXPECT_FALSE(table.rows()[1].enabled);
    EXPECT_EQ(table.rows()[1].parmval, "");
    EXPECT_NE(table.SetOption(4, true, "/GN a^b").find("of Extra contains '^'"), std::string::npos);
    EXPECT_NE(table.SetOption(1, true, std::string(256, 'x')), "");
    EXPECT_EQ(table.SetOption(1, true, std::string(255, 'x')), "");
}

}  // namespace
