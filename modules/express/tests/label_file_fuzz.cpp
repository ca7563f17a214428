// The contact CSV reader under an arbitrary label file beside its file: no
// crash, leak or read outside a buffer, whatever columns the labels fix.
#include "contact_csv_reader.h"
#include "counting_callbacks.h"
#include "fuzz_work_dir.h"
#include "velcore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void Write(const std::string& path, const void* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& workDir = FuzzWorkDir("label-file-fuzz");
    com_SetGlobal(GLOBAL_WORKDIR, 0, workDir.c_str());
    com_SetGlobal(GLOBAL_MASTERLOG, 0, "/dev/null");
    static const char kContacts[] =
        "First Name,Last Name,E-mail Address,Company,Birthday\n"
        "Ann,Lee,ann@x.y,\"Acme, Inc\",1970-01-02\n"
        "Bob,Day,bob@x.y,Beta,x,y,z,w,v,u\n";
    Write(workDir + "contacts.csv", kContacts, sizeof kContacts - 1);
    Write(workDir + "fieldlab.dat", data, size);

    ContactSwitches switches;
    switches.pauseMilliseconds = 0;
    auto record = std::make_unique<mdat>();
    CalendarRun run(record.get(), CountOutput, IgnoreStatus, workDir);
    gHanded = 0;
    ReadContactCsv(workDir + "contacts.csv", run, switches);
    com_Deallocate(record.get(), workDir.c_str());
    // Without a header line the first line is a row too.
    if (gHanded > 3) std::abort();
    return 0;
}
