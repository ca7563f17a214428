// The option catalogue reader on arbitrary bytes: it never reads outside the
// input, the table stays within its limits, and whatever records it accepts
// encode back to bytes that read as the same records.
#include "option_catalogue.h"
#include "option_table.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::istringstream in(bytes);
    OptionTable table;
    table.Read(in);
    if (table.rows().size() > kOptionRowsMax) std::abort();
    for (const OptionRow& row : table.rows())
        if (row.name.size() > kOptionNameMax || row.switch_.size() > kOptionSwitchMax ||
            row.desc.size() > kOptionDescMax || row.level < 0 || row.level > 2)
            std::abort();

    std::istringstream again(bytes);
    CatalogueReader reader(again);
    std::vector<CatalogueRecord> records;
    CatalogueRecord record;
    std::string encoded;
    while (reader.Next(record) == CatalogueReader::kRecord) {
        records.push_back(record);
        encoded += EncodeCatalogueRecord(record);
    }
    std::istringstream reencoded(encoded);
    CatalogueReader rereader(reencoded);
    for (const CatalogueRecord& expected : records)
        if (rereader.Next(record) != CatalogueReader::kRecord || !(record == expected)) std::abort();
    return 0;
}
