// The Notes client API stand-in: the operations our module calls, over one
// SQLite file per database. Every call answers a STATUS (notes_status.h);
// a call made while the client run time is not started answers
// ERR_NOT_INITIALIZED. Texts cross the interface in LMBCS, as the client's
// do; `TextTranslate` converts them.
#pragma once

#include <cstddef>

#include "notes/notes_status.h"
#include "notes/notes_types.h"

// The calls an extension-manager add-in makes back into the client that
// loaded it: visible to such add-ins.
#define NOTES_ADDIN_API __attribute__((visibility("default")))

namespace notes {

// --- Run time and environment -------------------------------------------

// argv[0]: the client's program directory (may be empty); a later argument
// "=path" names notes.ini. Starts are counted; each needs its NotesTerm.
STATUS NotesInitExtended(int argc, const char* const* argv);
void NotesTerm();
// A notes.ini variable (case-insensitive name) into value; false when absent.
bool OSGetEnvironmentString(const char* name, char* value, WORD capacity);
// "server!!file", or the file alone when server is empty or null.
STATUS OSPathNetConstruct(const char* port, const char* server, const char* file, char* path, WORD capacity);
STATUS SECKFMGetUserName(char* name, WORD capacity);
NOTES_ADDIN_API STATUS ExtensionRegister(WORD event, WORD flags, EMHANDLER handler, HEMREGISTRATION* handle);
NOTES_ADDIN_API STATUS ExtensionDeregister(HEMREGISTRATION handle);
// mode TRANSLATE_LMBCS_TO_UNICODE (out: UTF-16, native order) or
// TRANSLATE_UNICODE_TO_LMBCS (in: UTF-16); lengths in bytes; answers the
// bytes written, cut on a character boundary.
WORD TextTranslate(WORD mode, const void* in, WORD inLength, void* out, WORD outCapacity);

// --- Time ----------------------------------------------------------------

// The process zone (TZ): minutes east of UTC of standard time, whether it
// keeps daylight saving.
void TimeZoneGet(int* minutesEast, bool* observesDst);
void InternationalSettingsGet(INTLFORMAT* settings);
// "date[ time]" in the settings' order into *t (local zone); ERR_BAD_VALUE
// for a text that is no date.
STATUS TextToTime(const char* text, TIMEDATE* t);
// "text to time" told the text's structure: a date alone gives a value
// without a time (Innards[0] ALLDAY), a time alone ("h:m[:s]") one without a
// date (Innards[1] ANYDAY), a date and a time as TextToTime.
constexpr WORD TEXT_STRUCT_DATE = 0;
constexpr WORD TEXT_STRUCT_TIME = 1;
constexpr WORD TEXT_STRUCT_DATETIME = 2;
constexpr DWORD ALLDAY = 0xFFFFFFFF;
constexpr DWORD ANYDAY = 0xFFFFFFFF;
STATUS TextToTimeStructured(const char* text, WORD structure, TIMEDATE* t);
void TimeReset(TIMEDATE* t);
STATUS TimeToText(const TIMEDATE* t, char* text, WORD capacity, WORD* length);
// Parts in their zone (zone, dst) to t; parts' GM is filled too.
STATUS TimeFromParts(TIME* parts);
// t split in its own zone (time to parts) or in the process zone.
STATUS TimeToParts(TIME* parts);
STATUS TimeToPartsInZone(TIME* parts);

// --- Memory --------------------------------------------------------------

void* MemoryLock(MEMHANDLE h);
void MemoryUnlock(MEMHANDLE h);
void MemoryFree(MEMHANDLE h);
DWORD MemorySize(MEMHANDLE h);

// --- Databases -----------------------------------------------------------

STATUS NSFDBOpenExtended(const char* path, WORD options, void* unused1, void* unused2, DBHANDLE* db);
STATUS DatabaseClose(DBHANDLE db);
// Makes every note update, deletion and filing committed so far durable
// against a power loss, in one sync of the database's log: a committed
// update already outlives a killed process, but only a sync makes it last
// through a power cut. ERR_DATABASE (errno set) when the sync failed.
STATUS DatabaseSync(DBHANDLE db);
// A new database at path with the design of the template (its views and
// folders, info and ACL; no documents).
STATUS NSFDbCreateAndCopy(const char* templatePath, const char* path, WORD noteClasses, DBHANDLE* db);
// The info text: fields separated by '\n' (title, categories, class, design
// template), NSF_INFO_SIZE bytes with the NUL.
STATUS DatabaseInfoGet(DBHANDLE db, char* info);
void DatabaseInfoParse(const char* info, WORD field, char* out, WORD capacity);
void DatabaseInfoModify(char* info, WORD field, const char* value);
STATUS DatabaseInfoSet(DBHANDLE db, const char* info);
STATUS DbReplicaInfoGet(DBHANDLE db, DBREPLICAINFO* info);
STATUS NSFDbReadACL(DBHANDLE db, ACLHANDLE* acl);
STATUS AclEntrySet(ACLHANDLE acl, const char* name, WORD level, const unsigned char* privileges, WORD flags);
STATUS AclStore(DBHANDLE db, ACLHANDLE acl);
void AclFree(ACLHANDLE acl);
STATUS NSFDbGenerateOID(DBHANDLE db, ORIGINATORID* oid);
STATUS NSFDbGetUnreadNoteTable(DBHANDLE db, const char* user, WORD userLength, bool create, DHANDLE* table);
// Brings the table up to date with the notes created since it was read.
STATUS NSFDbUpdateUnread(DBHANDLE db, DHANDLE table);
STATUS NSFDbSetUnreadNoteTable(DBHANDLE db, const char* user, WORD userLength, bool force, DHANDLE original,
                               DHANDLE table);

// --- Views and folders ---------------------------------------------------

struct SEARCH_MATCH {
    ORIGINATORID OriginatorID;
    NOTEID NoteID;
    WORD NoteClass;
    // SE_FMATCH when the note is selected; clear for a deletion reported
    // under SEARCH_NOTIFYDELETIONS.
    WORD SERetFlags = 0;
};
constexpr WORD SE_FMATCH = 0x0001;
// NSFSearch flags: summaries wanted (every match carries its note id, so
// nothing changes); soft-deleted notes reported too, without SE_FMATCH.
constexpr WORD SEARCH_SUMMARY = 0x0002;
constexpr WORD SEARCH_NOTIFYDELETIONS = 0x0010;
using SEARCHPROC = STATUS (*)(void* context, const SEARCH_MATCH* match);
// Calls proc, in note id order, for every note whose class is in the mask,
// that the formula selects (none, "" or "@All", with or without "SELECT":
// all; another formula answers ERR_SEARCH_FAILED), that the view of that
// name shows when view is given (ERR_NOT_FOUND without such a view), and
// that was modified after since when since is given. A nonzero answer of
// proc ends the search with it.
STATUS NSFSearch(DBHANDLE db, const char* formula, const char* view, WORD flags, WORD classMask,
                 const TIMEDATE* since, SEARCHPROC proc, void* context);
STATUS NIFFindDesignNote(DBHANDLE db, const char* name, WORD noteClass, NOTEID* id);
// A private design note of the current user; ERR_NOT_FOUND when absent.
STATUS PrivateDesignNoteFind(DBHANDLE db, const char* name, WORD noteClass, NOTEID* id);
STATUS NIFOpenCollection(DBHANDLE viewDb, DBHANDLE dataDb, NOTEID view, WORD flags, void* unused,
                         HCOLLECTION* collection);
struct COLLECTIONPOSITION {
    DWORD Index = 0;  // the entry last read, from 1; 0 before the first
};
// From position, skip then read up to count entries (0xFFFFFFFF: a page);
// returnMask READ_MASK_NOTEID gives 4-byte note ids, READ_MASK_NOTEUNID
// 16-byte UNIDs. *signal carries SIGNAL_MORE_TO_DO while entries remain.
STATUS NIFReadEntries(HCOLLECTION collection, COLLECTIONPOSITION* position, WORD skipNavigator, DWORD skipCount,
                      WORD returnNavigator, DWORD returnCount, DWORD returnMask, MEMHANDLE* buffer,
                      WORD* bufferLength, DWORD* skipped, DWORD* returned, WORD* signal);
STATUS CollectionClose(HCOLLECTION collection);
// A new folder named name, with the design of formatNote (0: the standard
// folder design); ERR_FOLDER_EXISTS when the name is taken.
STATUS FolderCreate(DBHANDLE viewDb, DBHANDLE dataDb, NOTEID formatNote, DBHANDLE formatDb, const char* name,
                    WORD nameLength, DWORD folderType, DWORD flags, NOTEID* folder);
STATUS FolderDocAdd(DBHANDLE viewDb, DBHANDLE dataDb, NOTEID folder, DHANDLE table, DWORD flags);

// --- Note-id tables ------------------------------------------------------

STATUS IDCreateTable(DWORD alignment, DHANDLE* table);
STATUS IDInsert(DHANDLE table, NOTEID id, bool* inserted);
STATUS IDDelete(DHANDLE table, NOTEID id, bool* deleted);
STATUS IDTableCopy(DHANDLE table, DHANDLE* copy);
DWORD IdTableCount(DHANDLE table);
bool IdTableTest(DHANDLE table, NOTEID id);
// Walks the ids in order: first true starts over; false when no id is left.
bool IdTableScan(DHANDLE table, bool first, NOTEID* id);
STATUS IdTableDestroy(DHANDLE table);

// --- Notes ---------------------------------------------------------------

STATUS NSFNoteOpen(DBHANDLE db, NOTEID id, WORD flags, NOTEHANDLE* note);
STATUS NSFNoteCreate(DBHANDLE db, NOTEHANDLE* note);
// Writes the note with all its items in one transaction; nothing of a note
// is stored before.
STATUS NSFNoteUpdate(NOTEHANDLE note, WORD flags);
STATUS NSFNoteClose(NOTEHANDLE note);
STATUS NSFNoteDelete(DBHANDLE db, NOTEID id, WORD flags);
// A copy of the note as a new note (not stored) of the same database.
STATUS NSFNoteCopy(NOTEHANDLE note, NOTEHANDLE* copy);
// Our notes carry no encryption: always ERR_NOT_ENCRYPTED.
STATUS NSFNoteDecrypt(NOTEHANDLE note, WORD flags, void* unused);
STATUS DatabaseNoteInfo(DBHANDLE db, NOTEID id, ORIGINATORID* oid, TIMEDATE* modified, WORD* noteClass);
STATUS NoteInfoByUnid(DBHANDLE db, const UNID* unid, NOTEID* id, ORIGINATORID* oid, TIMEDATE* modified,
                      WORD* noteClass);
// Field NOTE_DB, NOTE_ID, NOTE_OID, NOTE_CLASS or NOTE_MODIFIED into value.
void NoteInfoGet(NOTEHANDLE note, WORD field, void* value);
// NOTE_OID on a note not yet stored, NOTE_CLASS; ERR_UNID_EXISTS when the
// universal id is taken.
STATUS NoteInfoSet(NOTEHANDLE note, WORD field, const void* value);

// --- Items ---------------------------------------------------------------

// The first item of the name (any name when name is null); ERR_NOT_FOUND.
STATUS ItemInfo(NOTEHANDLE note, const char* name, WORD nameLength, BLOCKID* item, WORD* type, DWORD* length);
STATUS ItemInfoNext(NOTEHANDLE note, BLOCKID previous, const char* name, WORD nameLength, BLOCKID* item,
                    WORD* type, DWORD* length);
// The item's name, type, flags and value bytes (a pointer into the note).
STATUS ItemQuery(NOTEHANDLE note, BLOCKID item, char* name, WORD nameCapacity, WORD* nameLength, WORD* type,
                 WORD* flags, const void** value, DWORD* valueLength);
bool ItemIsPresent(NOTEHANDLE note, const char* name);
// The text of a text item (first entry of a text list), cut to capacity.
WORD ItemTextRead(NOTEHANDLE note, const char* name, char* text, WORD capacity);
// Any item's value as text, list entries joined by separator.
WORD ItemAsText(NOTEHANDLE note, const char* name, char separator, char* text, WORD capacity);
WORD ItemListCount(NOTEHANDLE note, const char* name);
bool ItemListEntryRead(NOTEHANDLE note, const char* name, WORD entry, char* text, WORD capacity);
bool ItemTimeRead(NOTEHANDLE note, const char* name, TIMEDATE* t);
bool ItemNumberRead(NOTEHANDLE note, const char* name, double* number);
// The text of one value (type word excluded) of the given type.
WORD ItemValueAsText(WORD type, const void* value, DWORD length, char separator, char* text, WORD capacity);
// Replaces the items of that name by one text item (length 0xFFFF: up to
// the NUL; another length: that many bytes, zero bytes as line breaks).
STATUS NSFItemSetText(NOTEHANDLE note, const char* name, const char* text, WORD length);
STATUS NSFItemSetTime(NOTEHANDLE note, const char* name, const TIMEDATE* t);
STATUS ItemNumberSet(NOTEHANDLE note, const char* name, const double* number);
STATUS ItemListCreate(NOTEHANDLE note, const char* name, const char* text, WORD length);
// Appends an entry to a text list; a missing item is created.
STATUS ItemListAppend(NOTEHANDLE note, bool allowDuplicates, const char* name, WORD nameLength,
                      const char* text, WORD length);
// Adds an item (several of one name may exist), value without a type word.
STATUS NSFItemAppend(NOTEHANDLE note, WORD flags, const char* name, WORD nameLength, WORD type,
                     const void* value, DWORD length);
STATUS ItemDelete(NOTEHANDLE note, const char* name, WORD nameLength);

// --- Attachments ---------------------------------------------------------

// Attaches the file at path under attachmentName (its bare name); the
// content is stored with the note at NSFNoteUpdate.
STATUS NSFNoteAttachFile(NOTEHANDLE note, const char* itemName, WORD itemNameLength, const char* path,
                         const char* attachmentName, WORD encoding);
// Attachment index (from 0): name, size and times; false when none.
bool MessageAttachmentGet(NOTEHANDLE note, WORD index, BLOCKID* item, char* name, WORD capacity, DWORD* size,
                          TIMEDATE* created, TIMEDATE* modified);
// Writes the attachment's content to path (a path the caller chose).
STATUS NSFNoteExtractFile(NOTEHANDLE note, BLOCKID item, const char* path, void* unused);
STATUS MailExtractMessageAttachment(NOTEHANDLE note, BLOCKID item, const char* path);

// --- Mail bodies (text; rich text bodies are the rich-text layer's) -------

// Writes the text of the body items (itemName null: "Body"; text, rich text
// or a MIME body's text/plain part, else its HTML part's text) to path, lines
// wrapped at lineLength (0: not wrapped) with "\r\n"; *length gets the bytes
// written. ERR_NOT_FOUND without a text body.
STATUS MailGetMessageBodyText(NOTEHANDLE note, const char* itemName, WORD lineLength, const char* path,
                              DWORD* length);
// Adds the text of a file as the body (itemName null: "Body"), its lines
// ending in lineEnd (null: "\r\n") taken as lines.
STATUS MailAddMessageBodyTextExt(NOTEHANDLE note, const char* itemName, const char* path, DWORD font,
                                 const char* lineEnd, DWORD flags, void* unused);

}  // namespace notes

#include "notes/notes_mime_body.h"
#include "notes/notes_ole_object.h"
#include "notes/notes_rich_text.h"
