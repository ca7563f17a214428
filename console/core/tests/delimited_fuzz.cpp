// The delimited-file loader on arbitrary bytes: it never reads outside the
// input, never writes a row that held a value before the load, keeps its
// row limit, stores only UTF-8 and tells exactly one outcome (a warning or
// a layout problem) when it loads nothing.
#include "delimited_grids.h"
#include "text_buffer.h"
#include "warning_log_prompter.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // A map with a filled row and a row holding only its new folder; a small
    // limit so the fuzzer reaches it.
    std::vector<PairRow> map = {{"kept", ""}, {}, {"", "also kept"}};
    std::istringstream in(bytes);
    WarningLogPrompter prompter;
    PairRowsGrid grid(map);
    const DelimitedLoad load = LoadDelimitedFile(in, grid, 0, 2, 8, prompter);
    if (map[0] != PairRow{"kept", ""} || map[2] != PairRow{"", "also kept"}) std::abort();
    if (map.size() > 8) std::abort();
    // A layout not expected is the caller's to tell, with its line.
    const bool layoutProblem = load.layout != DelimitedLayout::kExpected;
    if (layoutProblem && load.problemLine < 1) std::abort();
    if (load.rowsRead == 0 && prompter.warnings.size() + (layoutProblem ? 1 : 0) != 1) std::abort();
    for (const PairRow& row : map)
        if (!velcore_intl::IsValidUtf8(row.oldText) || !velcore_intl::IsValidUtf8(row.newText))
            std::abort();

    std::vector<BatchRow> batch;
    std::istringstream again(bytes);
    BatchRowsGrid batchGrid(batch);
    LoadDelimitedFile(again, batchGrid, kBatchLoad.firstColumn, kBatchLoad.endColumn,
                      kBatchLoad.rowLimit, prompter);
    if (batch.empty() || batch.back() != BatchRow{}) std::abort();
    return 0;
}
