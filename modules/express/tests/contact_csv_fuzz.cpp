// The contact CSV reader and the record count on arbitrary bytes: no crash,
// leak or read outside their buffers, and no more contacts handed on than the
// file has rows. The first byte picks the delimiter and the UTF-8 setting.
#include "contact_csv_reader.h"
#include "counting_callbacks.h"
#include "fuzz_work_dir.h"
#include "velcore.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string& workDir = FuzzWorkDir("contact-csv-fuzz");
    com_SetGlobal(GLOBAL_WORKDIR, 0, workDir.c_str());
    com_SetGlobal(GLOBAL_MASTERLOG, 0, "/dev/null");
    const std::string path = workDir + "contacts.csv";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    const bool written = std::fwrite(data + 1, 1, size - 1, out) == size - 1;
    if (std::fclose(out) != 0 || !written) std::abort();

    ContactSwitches switches;
    switches.pauseMilliseconds = 0;
    switches.delimiter = (data[0] & 1) ? ';' : ',';
    switches.utf8 = (data[0] & 2) != 0;
    auto record = std::make_unique<mdat>();
    CalendarRun run(record.get(), CountOutput, IgnoreStatus, workDir);
    gHanded = 0;
    ReadContactCsv(path, run, switches);
    com_Deallocate(record.get(), workDir.c_str());
    // The header takes the first line, and every row but the last ends one.
    const size_t lineEnds = static_cast<size_t>(std::count(data + 1, data + size, '\n'));
    if (static_cast<size_t>(gHanded) > lineEnds || CountCsvRecords(path) < 0) std::abort();
    return 0;
}
