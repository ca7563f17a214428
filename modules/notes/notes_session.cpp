/*
 * Holds the session object and a description buffer that exists only between AllocateDescription
 * and FreeDescription, plus an NSFSearch action that collects note ids.
 */
#include "notes_session.h"

#include "notes/notes_api.h"

NotesSession gSession;

namespace {

constexpr size_t kDescriptionBytes = 49152;
std::vector<char> gDescription;

}  // namespace

char* DescriptionBuffer() { return gDescription.empty() ? nullptr : gDescription.data(); }

void AllocateDescription() { gDescription.assign(kDescriptionBytes, '\0'); }

// Swapping with an empty vector releases the storage, so DescriptionBuffer returns null
// afterwards.
void FreeDescription() { std::vector<char>().swap(gDescription); }

notes::STATUS TakeNoteId(void* Context, const notes::SEARCH_MATCH* Match) {
    static_cast<std::vector<notes::NOTEID>*>(Context)->push_back(Match->NoteID);
    return notes::NOERROR;
}
