// The catalogue of the Common Options tests: of the fixed lists' switches
// only those the real catalogue holds too (/KXDATE, /LTS and others are
// missing there as well), two options of one name, and module switches of
// every kind of value.
#pragma once

#include "catalogue_fixture.h"
#include "option_table.h"

#include <gtest/gtest.h>

#include <sstream>

inline OptionTable CommonOptionsTable() {
    std::istringstream in(Catalogue({
        Category("Console"),
        Option("/DEBUG", 0, "Debug logging", "Debug lines\\in the job logs", 11),
        Option("/CURLDEBUG", 0, "Transfer logging", "", 12),
        Category("Filters"),
        Option("/MSGDATE", 1, "Message dates", "", 13),
        Option("/MAXATTACHSIZE", 4, "Attachment limit", "", 14),
        Option("/DETACH", 2, "Detach folder", "", 15),
        Category("Module"),
        Option("/S1", 0, "Calendar rules", "", 21),
        Option("/S2", 2, "Calendar rules", "", 22),
        Option("/S3", 3, "Three", "", 23),
        Option("/S4", 4, "Four", "", 24),
        Option("/S5", 1, "Five", "", 25),
        Option("/S6", 0, "Six", "", 26),
        Option("/S7", 0, "Seven", "", 27),
        Option("/S8", 0, "Eight", "", 0),
        Option("/PROXY", 1, "Proxy", "", 28),
        Option("/CAF", 1, "Calendar folder name", "", 31),
        Option("/CF", 1, "Contacts folder name", "", 32),
    }));
    OptionTable table;
    EXPECT_TRUE(table.Read(in).opened);
    return table;
}

// The row of a switch the catalogue holds.
inline size_t RowIndex(const OptionTable& table, std::string_view switchText) {
    const OptionRow* row = table.FindSwitch(switchText);
    EXPECT_NE(row, nullptr) << switchText;
    return row ? table.IndexOf(*row) : 0;
}
