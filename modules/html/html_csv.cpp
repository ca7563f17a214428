#include "html_csv.h"

#include "csv_cell.h"

std::string CsvField(std::string_view text, char separator) {
    const std::string field = velcore::SpreadsheetSafeCell(text);
    if (field.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos) return field;
    return velcore::QuotedCsvCell(field);
}
