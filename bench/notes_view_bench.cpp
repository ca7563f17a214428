// Reads a Notes view of many notes page by page through the client stand-in
// and opens every note, as the module's folder read loop does: notes per
// second and the process's peak memory. Run with two counts (for example
// 20000 and 40000): the time per note and the peak memory should stay near
// equal.
//
//   notes_view_bench [NOTES]
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "notes/notes_api.h"
#include "notes/notes_id_file.h"
#include "notes/notes_mail_design.h"
#include "program_usage.h"

using namespace notes;
namespace fs = std::filesystem;

namespace {

// Each note has four items. All are saved in one transaction, and the design added here holds the
// $All view that main opens.
bool Seed(const std::string& path, int count) {
    std::unique_ptr<NsfStore> store;
    if (NsfStore::Create(path, &store) != NOERROR) return false;
    NsfStore::Transaction tx(*store);
    store->SetInfo("info", "Bench\n\n\nStdR85Mail");
    AddMailDesign(*store);
    for (int i = 0; i < count; ++i) {
        NoteRow row;
        row.noteClass = NOTE_CLASS_DOCUMENT;
        row.oid = store->NewOid();
        std::string subject = "Message number " + std::to_string(i);
        store->SaveNote(row, {{"Form", TYPE_TEXT, ITEM_SUMMARY, "Memo"},
                              {"Subject", TYPE_TEXT, ITEM_SUMMARY, subject},
                              {"From", TYPE_TEXT, ITEM_SUMMARY, "CN=Jane Doe/O=Acme"},
                              {"Body", TYPE_TEXT, 0, std::string(2000, 'x')}});
    }
    tx.Commit();
    return true;
}

// Peak resident size as getrusage reports it, which is in kilobytes on Linux.
long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

const char* const kUsage = "usage: notes_view_bench [COUNT]\nReads a Notes view of COUNT entries (default 20000) and prints the time.\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    std::string dir = (fs::temp_directory_path() / "notes-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    dir += "/";
    std::ofstream(dir + "notes.ini") << "Directory=" << dir << "\n";
    if (!Seed(dir + "bench.nsf", count)) return 1;
    // Taken before Notes starts, so it can be set against the final peak to see what the read
    // added.
    long seededPeak = PeakKilobytes();
    const char* args[] = {dir.c_str()};
    if (NotesInitExtended(1, args) != NOERROR) return 1;
    DBHANDLE db = nullptr;
    NOTEID view = 0;
    HCOLLECTION collection = nullptr;
    if (NSFDBOpenExtended((dir + "bench.nsf").c_str(), 128, nullptr, nullptr, &db) != NOERROR ||
        NIFFindDesignNote(db, "$All", NOTE_CLASS_VIEW, &view) != NOERROR ||
        NIFOpenCollection(db, db, view, 0, nullptr, &collection) != NOERROR)
        return 1;
    auto start = std::chrono::steady_clock::now();
    COLLECTIONPOSITION position;
    WORD signal = 0;
    long opened = 0;
    // Each call asks for up to 0xFFFFFFFF entries with only note ids. The loop repeats while the
    // signal reports more to do.
    do {
        MEMHANDLE buffer = nullptr;
        DWORD returned = 0;
        if (NIFReadEntries(collection, &position, 0, 1, 0, 0xFFFFFFFF, READ_MASK_NOTEID, &buffer, nullptr, nullptr,
                           &returned, &signal) != NOERROR)
            return 1;
        // No buffer means no entries came back.
        if (!buffer) break;
        // With READ_MASK_NOTEID alone, the buffer is read as an array of returned note ids.
        const auto* ids = static_cast<const NOTEID*>(MemoryLock(buffer));
        for (DWORD i = 0; i < returned; ++i) {
            NOTEHANDLE note = nullptr;
            // A note that fails to open ends the run with 1.
            if (NSFNoteOpen(db, ids[i], 0, &note) != NOERROR) return 1;
            char subject[256];
            // Reads one item, so each open also reads from the note.
            ItemTextRead(note, "Subject", subject, sizeof subject);
            NSFNoteClose(note);
            ++opened;
        }
        // Each page's buffer is unlocked and then freed before the next read, so buffers do not
        // pile up across pages.
        MemoryUnlock(buffer);
        MemoryFree(buffer);
    } while (signal & SIGNAL_MORE_TO_DO);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CollectionClose(collection);
    DatabaseClose(db);
    NotesTerm();
    fs::remove_all(dir);
    std::printf("notes=%ld seconds=%.3f notes_per_second=%.0f peak_kb_after_seed=%ld peak_kb=%ld\n", opened, seconds,
                opened / (seconds > 0 ? seconds : 1), seededPeak, PeakKilobytes());
    // Returns 0 only when every seeded note was opened.
    return opened == count ? 0 : 1;
}
