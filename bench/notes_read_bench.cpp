// velnotes' read loop over a mail folder of many notes into a counting
// target: notes per second and the peak memory per quarter of the folder.
// Then the /NODUPS list: lookups of present and absent UNIDs in a list of
// the given length and in one a tenth as long, nanoseconds per lookup
// (near equal when the lookup is by hash).
//
//   notes_read_bench [NOTES] [UNIDS]      (20000 and 100000 by default)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "high_water.h"
#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "notes/notes_item_values.h"
#include "notes/notes_mail_design.h"
#include "notes_folder_list.h"
#include "notes_folder_read.h"
#include "notes_session.h"
#include "program_usage.h"
#include "unid_list.h"
#include "velcore.h"

using namespace notes;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The number of counted notes between two reports. It starts at 1 so the modulo in CountingOutput
// is never by zero; main sets it before the run.
int gQuarter = 1;
int gHandedOn = 0;
Clock::time_point gQuarterStart;

// Output callback that leaves OBJ_SKIP records uncounted. With 20000 notes, gQuarter is 5000, so
// reports fall at 5000, 10000, 15000 and 20000, each giving the rate since the previous report.
int CountingOutput(mdat* Record, const char*, const char*, int) {
    if (Record->ObjectType == OBJ_SKIP) return 0;
    if (++gHandedOn % gQuarter == 0) {
        const auto now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - gQuarterStart).count();
        std::printf("notes %6d: %.0f notes/s in this quarter, peak memory %ld kB\n", gHandedOn, gQuarter / seconds,
                    HighWaterKb());
        gQuarterStart = now;
    }
    return 0;
}

int NoStatus(mdat*, const char*, int, int*, int*, int*) { return 0; }

// Mail notes of a text body and two recipients; their ids into ids.
bool Seed(const std::string& path, int count, std::vector<NOTEID>* ids) {
    // Returns false only when the store cannot be created. Every note is saved in one transaction,
    // committed after the loop.
    std::unique_ptr<NsfStore> store;
    if (NsfStore::Create(path, &store) != NOERROR) return false;
    NsfStore::Transaction tx(*store);
    store->SetInfo("info", "Bench\n\n\nStdR85Mail");
    AddMailDesign(*store);
    std::string sendTo;
    // Built once and shared by every note.
    MakeTextList({"CN=Bob Roe/O=Acme", "Carl <carl@example.org>"}, &sendTo);
    for (int i = 0; i < count; ++i) {
        NoteRow row;
        row.noteClass = NOTE_CLASS_DOCUMENT;
        row.oid = store->NewOid();
        row.modified = Now();
        store->SaveNote(row, {{"Form", TYPE_TEXT, ITEM_SUMMARY, "Memo"},
                              {"Subject", TYPE_TEXT, ITEM_SUMMARY, "Message number " + std::to_string(i)},
                              {"From", TYPE_TEXT, ITEM_SUMMARY, "CN=Jane Doe/O=Acme"},
                              {"INetFrom", TYPE_TEXT, ITEM_SUMMARY, "jane@acme.example"},
                              {"SendTo", TYPE_TEXT_LIST, ITEM_SUMMARY, sendTo},
                              {"PostedDate", TYPE_TIME, ITEM_SUMMARY, MakeTime(row.modified)},
                              {"Body", TYPE_TEXT, 0, std::string(2000, 'x')}});
        ids->push_back(row.id);
    }
    tx.Commit();
    return true;
}

// Puts all the ids into one table and adds them to the folder in a single call. The table is
// destroyed whether or not the add succeeds. If $Inbox is not found or the table cannot be made,
// it returns false.
bool FileIntoInbox(DBHANDLE db, const std::vector<NOTEID>& ids) {
    NOTEID inbox = 0;
    DHANDLE table = nullptr;
    if (NIFFindDesignNote(db, "$Inbox", NOTE_CLASS_VIEW, &inbox) != NOERROR ||
        IDCreateTable(sizeof(NOTEID), &table) != NOERROR)
        return false;
    for (NOTEID id : ids) IDInsert(table, id, nullptr);
    const bool filed = FolderDocAdd(db, db, inbox, table, 0) == NOERROR;
    IdTableDestroy(table);
    return filed;
}

// Splits two 64-bit draws into four 32-bit halves, low half first.
UNID RandomUnid(std::mt19937_64& random) {
    UNID id{};
    const std::uint64_t a = random(), b = random();
    id.File.Innards[0] = static_cast<DWORD>(a);
    id.File.Innards[1] = static_cast<DWORD>(a >> 32);
    id.Note.Innards[0] = static_cast<DWORD>(b);
    id.Note.Innards[1] = static_cast<DWORD>(b >> 32);
    return id;
}

// A list of length UNIDs loaded from its file, then as many lookups of
// listed and of unlisted ids.
bool TimeLookups(const std::string& dir, size_t length) {
    // Seeding with length gives the same ids on each run of a given length. The unlisted ids are
    // drawn after the listed ones, from the same sequence.
    std::mt19937_64 random(length);
    std::vector<UNID> listed(length), unlisted(length);
    const std::string path = dir + "unids.dat";
    {
        std::ofstream out(path, std::ios::binary);
        for (UNID& id : listed) {
            id = RandomUnid(random);
            out.write(reinterpret_cast<const char*>(&id), sizeof id);
        }
    }
    for (UNID& id : unlisted) id = RandomUnid(random);
    if (!LoadUnidList(path) || UnidListSize() != length) return false;
    size_t found = 0;
    const auto start = Clock::now();
    // Each pass does one lookup that should hit and one that should miss, so found should equal
    // length after 2 × length timed lookups.
    for (size_t i = 0; i < length; ++i) found += UnidListed(listed[i]) + UnidListed(unlisted[i]);
    // For example, 200000 lookups in 0.02 s give 100 ns per lookup.
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / (2.0 * length);
    std::printf("UNID list of %zu: %.0f ns per lookup, peak memory %ld kB\n", length, ns, HighWaterKb());
    return found == length;
}

}  // namespace

const char* const kUsage = "usage: notes_read_bench [COUNT [UNIDS]]\nReads a Notes mail folder of COUNT messages (default 20000) and looks up UNIDS\nentries (default 100000); prints the times.\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    const size_t unids = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
    // mkdtemp replaces the XXXXXX in place through dir.data(), so dir then names the directory it
    // created.
    std::string dir = (fs::temp_directory_path() / "notes-read-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    dir += "/";
    // Notes is started below with this same directory.
    std::ofstream(dir + "notes.ini") << "Directory=" << dir << "\n";
    fs::create_directories(dir + "work");
    std::vector<NOTEID> ids;
    if (!Seed(dir + "bench.nsf", count, &ids)) return 1;
    std::printf("seeded %d notes, peak memory %ld kB\n", count, HighWaterKb());
    const char* args[] = {dir.c_str()};
    if (NotesInitExtended(1, args) != NOERROR) return 1;
    // The handle goes into gSession.db, where the folder code reads it.
    if (NSFDBOpenExtended((dir + "bench.nsf").c_str(), 128, nullptr, nullptr, &gSession.db) != NOERROR ||
        !FileIntoInbox(gSession.db, ids))
        return 1;
    BuildFolderTable(nullptr);
    const NotesFolder* inbox = nullptr;
    for (const NotesFolder& f : FolderTable())
        if (f.display == "Inbox") inbox = &f;
    // Stops with 1 if no folder is shown as "Inbox".
    if (!inbox) return 1;

    gQuarter = count / 4 > 0 ? count / 4 : 1;
    const std::string work = dir + "work/";
    auto record = std::make_unique<mdat>();
    FolderRun run{record.get(), CountingOutput, NoStatus, "", {"", "", ""}, 0, nullptr, work.c_str(), "Inbox"};
    const auto start = Clock::now();
    // The first quarter is timed from the start of the run.
    gQuarterStart = start;
    const int result = ConvertMailFolder(run, *inbox, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Frees what the last converted note left in the record.
    com_Deallocate_All(record.get(), work.c_str());
    std::printf("folder: %d notes handed on in %.1f s, %.0f notes/s, result %d\n", gHandedOn, seconds,
                gHandedOn / seconds, result);
    FreeFolderTable();
    DatabaseClose(gSession.db);
    gSession.db = nullptr;
    NotesTerm();

    // The short list is timed first. && skips the full-length list if the short one fails.
    const bool lookups = TimeLookups(dir, unids / 10) && TimeLookups(dir, unids);
    // Removed only after the lookups, because unids.dat is in this directory.
    fs::remove_all(dir);
    // Succeeds only when the conversion returned 0, every seeded note was handed on and both
    // lookup runs found exactly their listed ids.
    return result == 0 && gHandedOn == count && lookups ? 0 : 1;
}
