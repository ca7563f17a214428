#include "notes_session.h"

NotesSession gSession;

namespace {

constexpr size_t kDescriptionBytes = 49152;
std::vector<char> gDescription;

}  // namespace

char* DescriptionBuffer() { return gDescription.empty() ? nullptr : gDescription.data(); }

void AllocateDescription() { gDescription.assign(kDescriptionBytes, '\0'); }

void FreeDescription() { std::vector<char>().swap(gDescription); }
