/*
 * Collects the attendees' answers from the session database's response notes in one pass and
 * serves them per entry and attendee. ReadAnswers fills a map from the parent entry's universal id
 * to lower-case invitee and answer pairs in search order. AttendeeAnswer rereads whenever the
 * session database differs from the one the map came from, and ForgetAnswers clears it so the next
 * question rereads. ParentRef pulls that parent id out of a note's $REF item.
 */
#include "notes_cal_answers.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mdat.h"
#include "notes/notes_api.h"
#include "notes_entry_parts.h"
#include "notes_log.h"
#include "notes_mail_reader.h"
#include "notes_session.h"
#include "notes_text.h"
#include "velcore.h"

namespace {

constexpr size_t kInviteeCap = 256;

struct Answers {
    notes::DBHANDLE db = nullptr;  // the database they were read from
    // By the entry's universal id: each invitee (lower case) and answer.
    std::unordered_map<std::string, std::vector<std::pair<std::string, int>>> byEntry;
};

Answers gAnswers;

int AnswerOf(const std::string& NoticeType) {
    if (NoticeType == "A") return RESP_ACCEPTED;
    if (NoticeType == "R") return RESP_DECLINED;
    if (NoticeType == "P") return RESP_TENTATIVE;
    return RESP_NONE;
}

// The universal id the note's $REF names; empty without one.
std::string ParentUnid(notes::NOTEHANDLE Note) {
    notes::UNID unid{};
    return ParentRef(Note, &unid) ? UnidText(unid) : "";
}

// One pass over the documents of the session database: the response notes.
void ReadAnswers() {
    // The database is recorded before the search, so a failed search is not repeated for the same
    // database and the warning is logged once.
    gAnswers = Answers{};
    gAnswers.db = gSession.db;
    std::vector<notes::NOTEID> ids;
    if (notes::STATUS status = notes::NSFSearch(gSession.db, nullptr, nullptr, 0, notes::NOTE_CLASS_DOCUMENT, nullptr,
                                                TakeNoteId, &ids)) {
        LogNotesError("NSFSearch (answers)", status);
        com_Log("VL Warning: the attendees' answers cannot be read; they are handed on as not given");
        return;
    }
    for (notes::NOTEID id : ids) {
        notes::NOTEHANDLE handle = OpenEntryNote(id);
        if (!handle) continue;
        NoteCloser note{handle};
        // Only notes of form "Notice", in any case, are answers; other documents are passed over.
        if (strcasecmp(NoteText(handle, "Form", 16).c_str(), "Notice") != 0) continue;
        const int answer = AnswerOf(NoteText(handle, "NoticeType", 4));
        const std::string entry = ParentUnid(handle);
        const std::string invitee = NoteText(handle, "InviteeName", kInviteeCap);
        // Notes with an unknown NoticeType, no parent or no invitee name are dropped.
        if (answer == RESP_NONE || entry.empty() || invitee.empty()) continue;
        // Several answers by one invitee are all kept, in search order.
        gAnswers.byEntry[entry].emplace_back(LowerCase(invitee), answer);
    }
}

}  // namespace

bool ParentRef(notes::NOTEHANDLE Note, notes::UNID* Unid) {
    notes::BLOCKID block;
    notes::WORD type = 0;
    notes::DWORD length = 0;
    if (notes::ItemInfo(Note, "$REF", 4, &block, &type, &length) != notes::NOERROR) return false;
    char name[16];
    notes::WORD nameLength = 0, flags = 0;
    const void* value = nullptr;
    notes::DWORD valueLength = 0;
    if (notes::ItemQuery(Note, block, name, sizeof name, &nameLength, &type, &flags, &value, &valueLength) ||
        type != notes::TYPE_NOTEREF_LIST || valueLength < 2 + sizeof(notes::UNID))
        return false;
    // The universal id is copied from just after the value's first two bytes; a shorter value or
    // another item type already gave false.
    std::memcpy(Unid, static_cast<const char*>(value) + 2, sizeof *Unid);
    return true;
}

int AttendeeAnswer(const std::string& EntryUnid, const std::string& Attendee) {
    if (Attendee.empty()) return RESP_NONE;
    if (gAnswers.db != gSession.db) ReadAnswers();
    const auto it = gAnswers.byEntry.find(EntryUnid);
    if (it == gAnswers.byEntry.end()) return RESP_NONE;
    // Both sides are lower case, so an address or name matches in any case.
    const std::string attendee = LowerCase(Attendee);
    int answer = RESP_NONE;
    // The latest answer of an attendee stands.
    for (const auto& [invitee, given] : it->second)
        if (invitee == attendee) answer = given;
    return answer;
}

void ForgetAnswers() { gAnswers = Answers{}; }
