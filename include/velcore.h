// The velcore services every module and the codec call. C linkage, narrow
// NUL-terminated texts; a function that writes into a caller's buffer is told
// the buffer's capacity. Record services are the only way to add elements to a
// record or to free them.
#pragma once

#include "mdat.h"

#include <cstddef>
#include <cstdio>

#define VELCORE_API extern "C" __attribute__((visibility("default")))
#define VEL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// com_GetGlobal numbers. Directory globals are copied into the caller's buffer
// and end in a '/'; the other texts are copied as they are; the numbers are
// returned.
enum : int {
    GLOBAL_EXEDIR = 1,      // program directory (default: the directory of libvelcore.so)
    GLOBAL_BASEDIR = 2,     // base directory of debug copies
    GLOBAL_TZOFFSETS = 3,   // text "<daylight shift> <zone bias>", minutes, of the local zone
    GLOBAL_CONVERTFROM = 4, // source system code
    GLOBAL_CONVERTTO = 5,   // target system code
    GLOBAL_WORKDIR = 6,     // the job's work directory
    GLOBAL_MEETINGDIR = 10, // directory of the meeting database
    GLOBAL_ERRORS = 12,     // the job's error count: "VL Error: " lines logged, unless set
    GLOBAL_WARNINGS = 13,   // the job's warning count: "VL Warning: " lines logged, unless set
    GLOBAL_BATCHFAILED = 14,// items a writer had answered as written but that failed later
    GLOBAL_MASTERLOG = 20,  // path of the master log (default: "vlmaster.log" in the work directory)
    GLOBAL_DEBUG = 21,      // nonzero: "debug: " lines are written (on under /DEBUG; a
                            // module with a narrower debug switch sets it)
    GLOBAL_EXTERROR = 22,   // last com_SetExtendedError code; its text is copied
    GLOBAL_FIRSTERROR = 23, // text of the first "VL Error: " line logged since it was set
                            // (set it empty to start over); what a failed job names as cause
};

// com_MsgIsDuplicate codes; the archive readers pass an item number instead.
// For what a reader writes itself rather than through a target: DUP_LOOKUP
// asks by the record's hash and leaves nothing pending; DUP_MARK_NOW records
// the item at once, once the reader's own output holds it. Both are negative,
// so no item number takes them.
enum : int {
    DUP_ASK = 101,
    DUP_RECORD = 102,
    DUP_HASH_ONLY = -99,
    DUP_LOOKUP = -100,
    DUP_MARK_NOW = -101,
};

// Record. A record velcore has not seen before starts zeroed. Part files are
// named PART_FILE_FORMAT with the record's Gen, which velcore gives every
// record it sees (1..999, distinct among live records) and which stays with
// the record across resets and releases.

// Releases what the record still holds (as com_Deallocate, with the job's work
// directory) and clears it, keeping GroupFolder, SourceSystem, TargetSystem and
// Gen. A null record is accepted and does nothing.
VELCORE_API void com_ResetObject(mdat* Record);
// An allocator hands out the cleared element at the list's current count, or
// null when the list is full or memory runs out; the caller fills it and
// raises the count.
VELCORE_API mdat_part* com_AllocPart(mdat* Record);
VELCORE_API mdat_recip* com_AllocRecip(mdat* Record);
VELCORE_API mdat_breakout* com_AllocBreakout(mdat* Record);
VELCORE_API mdat_forward* com_AllocForward(mdat* Record);
// Gives the part at PartIndex (below nparts or the one just allocated) a
// cleared nested record with its own Gen; null when the index is out of range
// or no Gen is free.
VELCORE_API mdat* com_AllocSubMsg(mdat* Record, int PartIndex);
// Both release everything the record holds: part files in WorkDir (nested
// records' too), nested records and elements; then the record is cleared as by
// com_ResetObject. A second call finds nothing left to release.
VELCORE_API void com_Deallocate_All(mdat* Record, const char* WorkDir);
VELCORE_API void com_Deallocate(mdat* Record, const char* WorkDir);
// Size: the bytes of all parts, nested records' included. Count: the
// attachments (file, link and embedded-message parts) of the record itself.
// Answers Size.
VELCORE_API int com_CalcMdatSize(mdat* Record, int* Size, int* Count);
// Limit in kilobytes (0 or less: none). -1 when an attachment over the limit
// makes the item fail (logged with ItemIndex); else 0.
VELCORE_API int com_AttachSize(mdat* Record, const char* WorkDir, int ItemIndex, int Limit);
// The long notes text of a contact, calendar entry or task: the last text part.
// Copies at most BufferCap - 1 bytes, leaving out any NUL byte of the text,
// and answers their count; 0 when none.
VELCORE_API int com_ReadNotes(mdat* Record, char* Buffer, size_t BufferCap, const char* WorkDir);
// The notes part opened for reading, for a caller that takes the text whole
// however long it is; nullptr when the record has none. The caller closes it.
VELCORE_API FILE* com_OpenNotes(mdat* Record, const char* WorkDir);
// Stores Text as the record's notes: a text part that is the last part
// afterwards (the last part is rewritten when it is already the notes part).
// Nonzero when stored.
VELCORE_API int com_WriteNotes(mdat* Record, const char* Text, const char* WorkDir);
// Writes the record's plain-text body (its first text part) to Path; an empty
// file when it has none. Flags: callers pass 1 and 0. Nonzero when written.
VELCORE_API int com_TextOne(mdat* Record, const char* WorkDir, const char* Path, int Flags1, int Flags2);
// The flat part list: Release 0 builds it from the record, nested records'
// parts taking the place of their embedded-message part, and answers its
// length; Release 1 frees it. com_NextPart gives entry Index (from 0): nonzero
// while one exists. Any out pointer may be null.
VELCORE_API int com_MDATLinear(mdat* Record, const char* WorkDir, int Release);
VELCORE_API int com_NextPart(int Index, char* Name, size_t NameCap, char* File, size_t FileCap,
                             int* Type, int* Size, char* ContentId, size_t ContentIdCap,
                             char* Charset, size_t CharsetCap);
VELCORE_API int com_AddressTranslate(mdat* Record);

// Per-item filters. The date checks answer 0 outside the job's range.
VELCORE_API int com_Check_MaxMsgDate(const FILETIME* DateFilter);
VELCORE_API int com_Check_MaxCalDate(const FILETIME* Start);
VELCORE_API int com_Check_MaxTaskDate(const FILETIME* Start);
VELCORE_API int com_SearchMsg(mdat* Record, const char* WorkDir, const char* SearchArg1,
                              const char* SearchArg2, const char* SearchArg3);
VELCORE_API int com_MsgIsDuplicate(mdat* Record, const char* WorkDir, int Code, const char* Key);
// The key of a meeting: the same text for every record of one meeting,
// whoever's calendar it comes from (the organizer's address or name, the
// title, start and end; letter case of the address ignored). 32 lower-case
// hexadecimal digits into Key; answers the characters written, 0 when the
// record is null or Key holds fewer than 33 bytes.
VELCORE_API int com_GetMeetingHash(const mdat* Record, char* Key, size_t KeyCap);
// Nonzero when the job's subject-exclusion list matches the text.
VELCORE_API int com_ExcludeSubject(const char* Text);
// The job's date range of a data type (0 mail, 2 calendar, 3 tasks); nonzero
// when either end is set. A null end is open.
VELCORE_API int com_GetDateRange(int Kind, FILETIME* From, FILETIME* To);
// The translation table's new address for Address; nonzero when one exists.
VELCORE_API int com_TTLookup(const char* Address, char* Out, size_t OutCap);
// The folder map's target path for a source folder path; nonzero when mapped.
VELCORE_API int com_FMLookup(const char* Folder, char* Out, size_t OutCap);

// Logs. Job-log lines begin "VL Error: ", "VL Warning: ", "VL Info: " or
// "debug: " (debug lines are written only while GLOBAL_DEBUG is on). Each line
// is one write, stamped with the local time; log files are created 0600.
//
// The job process names its job log with com_OpenJobLog: "vllog-<Row>.html"
// (Html nonzero) or "vllog-<Row>.txt" in LogDir, which is created when
// missing; an existing log is appended to. Nonzero when open. Until a job log
// is open, com_Log writes to the master log (the console's logon tests and
// folder lists).
VELCORE_API int com_OpenJobLog(const char* LogDir, int Row, int Html);
VELCORE_API void com_Log(const char* Format, ...) VEL_PRINTF(1, 2);
// A summary line: to the job log and, marked with the process id, the master log.
VELCORE_API void com_SLog(const char* Format, ...) VEL_PRINTF(1, 2);
// A master-log line.
VELCORE_API void com_Logit(const char* Format, ...) VEL_PRINTF(1, 2);
// A debug line "debug: <Label>: <date>".
VELCORE_API void com_LogFileTime(const char* Label, const FILETIME* Date);
// "YYYY-MM-DD HH:MM:SS" of the date as it stands (no zone conversion).
VELCORE_API void com_FileTimeToText(const FILETIME* Date, char* Out, size_t OutCap);
// Records the finer cause of a failure for the job report (GLOBAL_EXTERROR)
// and logs it.
VELCORE_API void com_SetExtendedError(int Code, int Status, const char* Text);

// Parameters. com_UpdateParams replaces the switch list (tokens each ended by
// '^'; a last token without its caret counts) and answers the token count; it
// turns GLOBAL_DEBUG on or off by /DEBUG. Where velcore logs a switch string,
// the values of the switches that carry secrets (/LOGON, /SMIME, /PROXY,
// /AUTHAMZI, /AUTHAMZI2, /AUTHAMZD, /AUTHAMZD2) show as "*****".
// com_GetParm copies token Index (from 0); nonzero while one exists, even when
// it is empty.
VELCORE_API int com_UpdateParams(const char* Switches);
VELCORE_API int com_GetParm(int Index, char* Out, size_t OutCap);
// Answers a number global, or the length of a text global copied into Out.
VELCORE_API int com_GetGlobal(int Number, char* Out, size_t OutCap);
// Number globals take Value, text globals Text (directories get a '/').
VELCORE_API void com_SetGlobal(int Number, int Value, const char* Text);
// A short pause between items, in milliseconds.
VELCORE_API void com_Pause(int Milliseconds);

// Files. Paths use '/'; directory texts end in '/'.
// Bytes copied, negative on failure.
VELCORE_API long long com_fcopy(const char* From, const char* To);
// Nonzero when the file exists; *Size gets its size (capped at INT_MAX), else 0.
VELCORE_API int com_GetFileSize(const char* Path, int* Size);
// Sets a file's modification time from a local date and time. Nonzero when set.
VELCORE_API int com_SetFileDate(const char* Path, int Month, int Day, int Year, int Hour, int Minute, int Second);
// Adds the '/' a non-empty directory text lacks, when it fits.
VELCORE_API void com_AppendSlash(char* Path, size_t PathCap);
// The directory (with its '/'), the name, the extension (without its dot).
VELCORE_API void com_ExtractFileDir(const char* Path, char* Out, size_t OutCap);
VELCORE_API void com_ExtractFileName(const char* Path, char* Out, size_t OutCap);
VELCORE_API void com_ExtractFileExt(const char* Path, char* Out, size_t OutCap);
VELCORE_API void com_ExtractFileParts(const char* Name, char* Base, size_t BaseCap, char* Ext,
                                      size_t ExtCap);
// IsDirectory 1: Path is a writable directory. 0: Path is a writable
// directory, or a file that can be written in a writable directory.
VELCORE_API int com_ValidateOutputDir(const char* Path, int IsDirectory);
// Creates a directory with any missing parents, new levels private to the
// user. Nonzero when the directory exists afterwards.
VELCORE_API int com_mkdir(const char* Path);

// File names from item data. Each cleaner leaves one safe file name in place:
// no '/', '\', "..", control or reserved characters ("*:<>?|), no blanks or
// dots at the ends, at most 200 bytes (cut on a character boundary), never
// empty ("_"). NameCap must be at least 2.
// com_MakeValidDosName replaces bad characters by '_' (Folder: 1 for folder
// names, 0 for subjects; both are cleaned alike). com_Remove_BadChars drops
// them. com_Normalize also folds runs of blanks into one.
VELCORE_API void com_MakeValidDosName(char* Name, size_t NameCap, int Folder);
VELCORE_API void com_Remove_BadChars(char* Name, size_t NameCap);
VELCORE_API void com_Normalize(char* Name, size_t NameCap);
// Moves a part file (a bare name in WorkDir, or a path) into TargetDir under
// the cleaned Wanted name, or "<base>(n).<ext>" with n = 2, 3, ... when that
// is taken; Out gets the new path. Nonzero when moved.
VELCORE_API int com_Smart_Rename(const char* PartFile, const char* WorkDir, const char* TargetDir,
                                 const char* Wanted, char* Out, size_t OutCap);

// Claims a new file in Dir for an item's copy: the cleaned name Wanted
// followed by Ext (".msg"), or "<base>(n)<Ext>" with n = 2, 3, ... when that
// is taken. The file is created empty, so that no other writer takes it;
// the caller replaces it. Out gets the path. Nonzero when claimed.
VELCORE_API int com_Make_Unique_Fname(const char* Dir, const char* Wanted, const char* Ext, char* Out,
                                      size_t OutCap);
// Deletes the part files of the record's file parts (PART_FILE) in WorkDir;
// the parts stay listed.
VELCORE_API void com_DeleteAttachments(mdat* Record, const char* WorkDir);

// Texts, in place unless an out buffer is given.
// The first occurrence of Pattern in Text without regard to ASCII case, or null.
// Flags: callers pass 0.
VELCORE_API const char* com_FindNoCase(const char* Text, const char* Pattern, int Flags);
VELCORE_API const char* strstri(const char* Text, const char* Pattern);
// Copies at most N bytes of Source and terminates: Dest holds N + 1.
VELCORE_API char* com_strncpy(char* Dest, const char* Source, size_t N);
// Blanks (space, tab, CR, LF) off the start, the end; com_delspaces also
// folds inner runs of blanks into one space.
VELCORE_API void com_ltrim(char* Text);
VELCORE_API void com_rtrim(char* Text);
VELCORE_API void com_delspaces(char* Text);
// Removes one pair of enclosing double quotes.
VELCORE_API void com_Remove_Quotes(char* Text);
// Removes backslash escapes in place: each backslash goes and the character
// after it stays ("\\," becomes ",", "\\\\" one backslash); a lone
// backslash at the end goes too. Reads at most TextCap bytes and leaves the
// text terminated within them.
VELCORE_API void com_DeSlash(char* Text, size_t TextCap);
// Cuts the text at its first CR or LF.
VELCORE_API void com_LineTerminate(char* Text);
// Removes the line end (every CR and LF) from the end of a text; a CR or LF
// inside it stays.
VELCORE_API void com_StripCR(char* Text);
// XML escaping: & < > always, " and ' too when Quotes is nonzero. Nonzero when
// the escaped text fit TextCap (else the text is left unchanged).
VELCORE_API int com_Escape(char* Text, size_t TextCap, int Quotes);
// The five named entities and numeric references (to UTF-8).
VELCORE_API void com_Unescape(char* Text);
// Lower-case hexadecimal of Length bytes, two digits a byte; only whole bytes
// that fit OutCap (with the terminator) are written. Answers the characters
// written. Flags: callers pass 0.
VELCORE_API size_t com_HexString(const void* Data, char* Out, size_t OutCap, size_t Length,
                                 int Flags);
// Debug lines "debug: <Label>: <offset> <hex bytes> <printable text>", 16
// bytes a line, of the first min(DataSize, Limit) bytes of Data.
VELCORE_API void com_HexDump(const char* Label, const void* Data, size_t DataSize, size_t Limit);
// %NAME% references replaced by the environment's value; unknown names stay.
// Nonzero when the result fit TextCap (else the text is left unchanged).
VELCORE_API int com_ExpandEnv(char* Text, size_t TextCap);
// Folder paths: '^' to '/' and back (paths here use '/').
VELCORE_API void com_DelimToSlash(char* Path);
VELCORE_API void com_SlashToDelim(char* Path);

// Registry: the INI-backed store shared with the console. Key paths use '\'
// between levels.
enum RegRoot : int { HKEY_CURRENT_USER = 1, HKEY_LOCAL_MACHINE = 2, HKEY_USERS = 3 };
// Nonzero when a string value was read.
VELCORE_API int com_GetRegString(int Root, const char* Key, const char* Name, char* Out,
                                 size_t OutCap);
// Nonzero when a number (or a string holding a decimal number) was read.
VELCORE_API int com_GetRegDword(int Root, const char* Key, const char* Name, int* Out);
// The value Name of the first key of Keys (KeyCount of them, tried in
// order) that holds it as a string: the 1-based number of that key, 0 when
// none does.
VELCORE_API int com_GetMultiRegValue(int Root, const char* const* Keys, int KeyCount, const char* Name,
                                     char* Out, size_t OutCap);
// Either kind, a number as decimal text.
VELCORE_API int com_GetRegValue(int Root, const char* Key, const char* Name, char* Out,
                                size_t OutCap);
// Writes a string value; a Text "dword:" followed by hexadecimal digits
// writes that number. A Key beginning "DELETE_KEY_" deletes the key named
// by the rest, with everything below it. Nonzero when done.
VELCORE_API int com_SetRegValue(int Root, const char* Key, const char* Name, const char* Text);

// Relative paths are taken as the program directory's: a Path that does not
// begin with '/' gets GLOBAL_EXEDIR put before it, when the result fits
// PathCap (else the path is left unchanged). An empty path stays empty.
VELCORE_API void com_AddSystemDir(char* Path, size_t PathCap);

// One modified-UTF-7 run of a mailbox name (RFC 3501): the characters
// between '&' and '-', decoded in place to UTF-8. Nonzero when decoded; text
// that is not such a run (a character outside the modified base64 alphabet,
// left-over bits that are not zero, a lone surrogate, a NUL, nothing at all)
// or whose UTF-8 text would not fit TextCap bytes with its terminator is left
// unchanged with 0.
VELCORE_API int decode_modified_ut7(char* Text, size_t TextCap);

// Questions to the person at the console, asked by a module: Text in a box
// titled Title with the buttons Yes, No and Cancel. The console sets the
// asker; without one (a job without windows) every question is answered No.
enum QuestionAnswer : int { ANSWER_NO = 0, ANSWER_YES = 1, ANSWER_CANCEL = 2 };
using QuestionAsker = int (*)(const char* Title, const char* Text);
VELCORE_API void com_SetQuestionAsker(QuestionAsker Asker);
VELCORE_API int com_AskQuestion(const char* Title, const char* Text);
