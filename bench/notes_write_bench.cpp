// Writes and files many mail notes through the module's WriteMsg into a
// stand-in mail database, with the syncs a job makes (one per batch of
// notes, and the last batch at CloseWrite): notes per second and the peak
// memory, per quarter of the run. Run with 10000 (and 20000): the rate of
// the last quarter should be near that of the first, and the peak memory
// flat. Count the syncs with strace -f -c -e trace=fsync,fdatasync.
//
//   notes_write_bench [NOTES]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "high_water.h"
#include "notes/notes_api.h"
#include "notes/notes_mail_design.h"
#include "module.h"
#include "notes_session.h"
#include "notes_text.h"
#include "notes_write_folders.h"
#include "program_usage.h"
#include "velcore.h"
#include "velcore_intl.h"

using namespace notes;
namespace fs = std::filesystem;

namespace {

// A read message with two recipients, a text body and an attachment whose
// name repeats in every message.
void FillRecord(mdat* record, const std::string& work, int number) {
    com_ResetObject(record);
    std::snprintf(record->SenderName, sizeof record->SenderName, "Ann Lee");
    std::snprintf(record->SenderEmail, sizeof record->SenderEmail, "ann@acme.example");
    std::snprintf(record->Subject, sizeof record->Subject, "Message number %d", number);
    com_Create_FileTime(3, 1, 2024, 10, 0, 0, &record->MsgDate);
    for (const char* address : {"bob@acme.example", "cy@acme.example"}) {
        mdat_recip* r = com_AllocRecip(record);
        std::snprintf(r->RecipName, sizeof r->RecipName, "%s", address);
        std::snprintf(r->RecipEmail, sizeof r->RecipEmail, "%s", address);
        r->RecipType = RECIP_TO;
        ++record->nrecip;
    }
    const char* names[] = {"", "report.txt"};
    const int types[] = {PART_TEXT, PART_FILE};
    for (int i = 0; i < 2; ++i) {
        mdat_part* p = com_AllocPart(record);
        p->PartType = types[i];
        std::snprintf(p->PartName, sizeof p->PartName, "%s", names[i]);
        char path[4096];
        std::snprintf(path, sizeof path, PART_FILE_FORMAT, work.c_str(), record->Gen, i);
        std::ofstream(path) << std::string(2000, 'x') << number << "\r\n";
        ++record->nparts;
    }
}

}  // namespace

const char* const kUsage = "usage: notes_write_bench [COUNT]\nWrites COUNT messages (default 10000) into a Notes database and prints the time.\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::string dir = (fs::temp_directory_path() / "notes-write-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    dir += "/";
    std::ofstream(dir + "notes.ini") << "Directory=" << dir << "\n";
    {
        std::unique_ptr<NsfStore> store;
        if (NsfStore::Create(dir + "bench.nsf", &store) != NOERROR) return 1;
        NsfStore::Transaction tx(*store);
        store->SetInfo("info", "Bench\n\n\nStdR85Mail");
        AddMailDesign(*store);
        tx.Commit();
    }
    const char* args[] = {dir.c_str()};
    if (NotesInitExtended(1, args) != NOERROR) return 1;
    if (NSFDBOpenExtended((dir + "bench.nsf").c_str(), 128, nullptr, nullptr, &gSession.db) != NOERROR) return 1;
    SetTextDirection(TextDirection::Write);
    ResetWriteFolders(true);
    auto record = std::make_unique<mdat>();
    com_ResetObject(record.get());
    std::snprintf(record->GroupFolder, sizeof record->GroupFolder, "Migrated");
    if (NotesInitWrite(record.get(), "Projects^2024", FCLASS_MAIL) != 0) return 1;

    const int quarter = count / 4 > 0 ? count / 4 : 1;
    auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= count; ++i) {
        FillRecord(record.get(), dir, i);
        if (int rc = WriteMsg(record.get(), "", dir.c_str(), i); rc != WRITE_OK && rc != WRITE_TAKEN) {
            std::fprintf(stderr, "note %d failed: %d\n", i, rc);
            return 1;
        }
        com_Deallocate_All(record.get(), dir.c_str());
        if (i % quarter == 0) {
            const auto now = std::chrono::steady_clock::now();
            const double seconds = std::chrono::duration<double>(now - start).count();
            std::printf("notes %6d: %.0f notes/s in this quarter, peak memory %ld kB, read list %zu\n", i,
                        quarter / seconds, HighWaterKb(), gSession.readNotes.size());
            start = now;
        }
    }
    if (CloseWrite(FCLASS_MAIL) != CLOSE_OK) {
        std::fprintf(stderr, "the last notes could not be synced\n");
        return 1;
    }
    DatabaseClose(gSession.db);
    NotesTerm();
    fs::remove_all(dir);
    return 0;
}
