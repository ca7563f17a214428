/*
 * Maps the e-mail panel's chosen system to the same system's row in another page's table by its
 * code; row 0 or a row past the table gives 0.
 */
#include "page_copy.h"

#include "system_tables.h"

int FindMatchingSystem(int mailRow, int mailDataType, int pageDataType, std::string* code) {
    if (mailRow <= 0) return 0;
    const auto mailTable = SystemTable(mailDataType);
    if (static_cast<size_t>(mailRow) >= mailTable.size()) return 0;
    const int row = FindSystemRow(pageDataType, mailTable[static_cast<size_t>(mailRow)].code);
    if (row && code) *code = SystemTable(pageDataType)[static_cast<size_t>(row)].code;
    return row;
}
