// NSFSearch: the notes of a database by class, selection formula, view and
// modification time.
#include <strings.h>

#include <cctype>
#include <string_view>
#include <unordered_set>

#include "com/fault_knobs.h"
#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "objects.h"
#include "text_pieces.h"
#include "timedate.h"
#include "views.h"

namespace notes {
namespace {

// The formulas we evaluate select every note: none, "@All" and
// "SELECT @All".
bool SelectsAll(const char* formula) {
    if (!formula) return true;
    std::string_view text = TrimBlanks(formula);
    if (text.size() > 6 && strncasecmp(text.data(), "SELECT", 6) == 0 &&
        std::isspace(static_cast<unsigned char>(text[6])))
        text = TrimBlanks(text.substr(7));
    return text.empty() || (text.size() == 4 && strncasecmp(text.data(), "@All", 4) == 0);
}

}  // namespace

STATUS NSFSearch(DBHANDLE db, const char* formula, const char* view, WORD flags, WORD classMask,
                 const TIMEDATE* since, SEARCHPROC proc, void* context) {
    return Guarded([&]() -> STATUS {
        if (!db || !proc) return ERR_INVALID;
        if (Compacting()) return ERR_COMPACTING;
        if (com::TakeFault(Faults().failSearch)) return ERR_SEARCH_FAILED;
        if (!SelectsAll(formula)) return ERR_SEARCH_FAILED;
        bool inView = view && *view;
        std::unordered_set<NOTEID> shown;
        if (inView) {
            NOTEID viewId = 0;
            if (STATUS s = FindDesign(db, view, NOTE_CLASS_VIEW, "", &viewId)) return s;
            for (const auto& [id, unid] : ViewEntries(*db, *db, viewId))
                if (!(id & NOTEID_CATEGORY)) shown.insert(id);
        }
        bool after = since && !IsEmptyTime(*since);
        std::int64_t sinceMillis = after ? ToUnixMillis(*since) : 0;
        bool deletions = (flags & SEARCH_NOTIFYDELETIONS) != 0;
        // Gathered first: proc may open and change notes of the database.
        std::vector<SEARCH_MATCH> matches;
        db->store->EachNote(classMask, deletions, [&](const NoteRow& row) {
            if (after && ToUnixMillis(row.modified) <= sinceMillis) return;
            if (inView && !row.deleted && !shown.count(row.id)) return;
            matches.push_back(SEARCH_MATCH{row.oid, row.id, row.noteClass, row.deleted ? WORD{0} : SE_FMATCH});
        });
        for (const SEARCH_MATCH& m : matches)
            if (STATUS s = proc(context, &m)) return s;
        return NOERROR;
    });
}

}  // namespace notes
