// The mail note writer: one mail record as a new note of the open Notes
// mail database, filed into the target folder InitWrite prepared.
#pragma once

#include <cstddef>
#include <string>

#include "mdat.h"
#include "notes/notes_types.h"

// Failures of SendNotesMsg, each for the step that failed.
enum : int {
    SEND_CREATE_FAILED = 707,
    SEND_FORM_FAILED = 708,
    SEND_FROM_FAILED = 709,
    SEND_PRINCIPAL_FAILED = 710,
    SEND_CATEGORIES_FAILED = 711,
    SEND_SUBJECT_FAILED = 712,
    SEND_PRIORITY_FAILED = 713,
    SEND_DATE_FAILED = 714,
    SEND_UPDATE_FAILED = 715,
    SEND_FOLDER_CREATE_FAILED = 716,
    SEND_FOLDER_LOOKUP_FAILED = 717,
    SEND_ID_TABLE_FAILED = 718,
    SEND_ID_INSERT_FAILED = 719,
    SEND_FILING_FAILED = 720,
};

// The read-note list holds at most this many note ids.
inline constexpr size_t kMaxReadNotes = 120000;

// Writes one mail note: 0 once the note is saved and filed, else one of the
// codes above (nothing of the note stays in the database then).
int SendNotesMsg(mdat* Record, const char* WriteContext, const char* WorkDir, int ItemIndex);

// The part walk: function 0 fills missing part sizes, 1 takes the body
// flags, 3 attaches files to Note; SubFlag 1 marks a nested record.
enum : int { WALK_SIZES = 0, WALK_BODY_FLAGS = 1, WALK_ATTACH = 3 };
int Walk_MSG(mdat* Record, const char* WorkDir, int Function, notes::NOTEHANDLE Note, int SubFlag);
int ActionRoutine(mdat* Record, int Index, const char* WorkDir, int Function, notes::NOTEHANDLE Note, int SubFlag);

// Makes Name (Cap bytes) unique against the names attached to the current
// note, in place: a.txt, a2.txt, a3.txt.
void dupnamecheck(char* Name, size_t Cap);
// Forgets the names attached to the current note.
void ClearAttachedNames();

// Kind 0 copies the first text part's file, kind 1 the first HTML part's,
// to OutputPath (created empty when there is none); kind 1 copies the
// part's Charset to CharsetOut. False when the copy fails.
enum : int { BODY_TEXT = 0, BODY_HTML = 1 };
bool CopyBodyPart(const mdat* Record, const char* WorkDir, const std::string& OutputPath, int Kind,
                  char* CharsetOut, size_t CharsetCap);
