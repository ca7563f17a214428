// Values and handles of the Notes client API stand-in: the layouts our
// module reads and writes, the note classes and item types it tests.
#pragma once

#include <cstdint>

namespace notes {

using STATUS = std::uint16_t;
using NOTEID = std::uint32_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;

// Two little-endian words: hundredths of a second since midnight UTC; the
// Julian day in the low 24 bits of the second word with the zone bits above
// (24-27 hours, 28-29 quarter hours, 30 negative offset, 31 daylight saving).
struct TIMEDATE {
    DWORD Innards[2];
};
static_assert(sizeof(TIMEDATE) == 8);

// The universal id: the times of the file and of the note.
struct UNID {
    TIMEDATE File;
    TIMEDATE Note;
};
static_assert(sizeof(UNID) == 16);

// Its first 16 bytes are the universal id.
struct ORIGINATORID {
    TIMEDATE File;
    TIMEDATE Note;
    DWORD Sequence;
    TIMEDATE SequenceTime;
};

// Time split into parts.
struct TIME {
    int year = 0, month = 0, day = 0, weekday = 0;
    int hour = 0, minute = 0, second = 0, hundredth = 0;
    int zone = 0;   // minutes east of UTC
    bool dst = false;
    TIMEDATE GM{};
};

// Database replica information.
struct DBREPLICAINFO {
    TIMEDATE ID;
    WORD Flags = 0;
    WORD CutoffInterval = 0;
    TIMEDATE Cutoff;
};

// Note classes.
constexpr WORD NOTE_CLASS_DOCUMENT = 0x0001;
constexpr WORD NOTE_CLASS_INFO = 0x0002;
constexpr WORD NOTE_CLASS_FORM = 0x0004;
constexpr WORD NOTE_CLASS_VIEW = 0x0008;
constexpr WORD NOTE_CLASS_ALL = 0x7FFF;

// Item types.
constexpr WORD TYPE_COMPOSITE = 1;     // rich text
constexpr WORD TYPE_NOTEREF_LIST = 4;
constexpr WORD TYPE_HTML = 21;
constexpr WORD TYPE_MIME_PART = 25;
constexpr WORD TYPE_OBJECT = 0x0300;  // an attachment ($FILE)
constexpr WORD TYPE_NUMBER = 768;
constexpr WORD TYPE_TIME = 1024;
constexpr WORD TYPE_TIME_RANGE = 1025;  // time list
constexpr WORD TYPE_TEXT = 1280;
constexpr WORD TYPE_TEXT_LIST = 1281;

// Item flags.
constexpr WORD ITEM_SIGN = 0x0001;
constexpr WORD ITEM_SEAL = 0x0002;
constexpr WORD ITEM_SUMMARY = 0x0004;
constexpr WORD ITEM_READERS = 0x0400;
constexpr WORD ITEM_NAMES = 0x0040;

// A category row of a collection: its note id carries the top bit.
constexpr NOTEID NOTEID_CATEGORY = 0x80000000u;

// NIFReadEntries: what an entry holds, and the more-entries signal.
constexpr DWORD READ_MASK_NOTEID = 0x00000001;
constexpr DWORD READ_MASK_NOTEUNID = 0x00000002;
constexpr WORD SIGNAL_MORE_TO_DO = 0x0020;

// NSFNoteDelete: 0 soft-deletes; this flag removes the note for good.
constexpr WORD UPDATE_NOPURGE_OFF = 0;
constexpr WORD DELETE_PURGE = 0x0200;

// database info parse fields.
constexpr WORD INFOPARSE_TITLE = 0;
constexpr WORD INFOPARSE_CATEGORIES = 1;
constexpr WORD INFOPARSE_CLASS = 2;
constexpr WORD INFOPARSE_DESIGN_CLASS = 3;
constexpr int NSF_INFO_SIZE = 128;

// note info get / set fields.
constexpr WORD NOTE_DB = 0;
constexpr WORD NOTE_ID = 1;
constexpr WORD NOTE_OID = 2;
constexpr WORD NOTE_CLASS = 3;
constexpr WORD NOTE_MODIFIED = 4;

// text translate modes.
constexpr WORD TRANSLATE_LMBCS_TO_UNICODE = 20;
constexpr WORD TRANSLATE_UNICODE_TO_LMBCS = 23;

// international settings get: date order flags.
constexpr DWORD DATE_MDY = 0x0020;
constexpr DWORD DATE_DMY = 0x0040;
constexpr DWORD DATE_YMD = 0x0080;

struct INTLFORMAT {
    DWORD Flags = 0;
    char DateSep[4] = "/";
    char TimeSep[4] = ":";
};

// The password event of the extension manager and the record its hooks get.
constexpr WORD EM_GETPASSWORD = 73;
constexpr WORD EM_REG_BEFORE = 1;
constexpr STATUS ERR_EM_CONTINUE = 725;
constexpr STATUS ERR_BSAFE_EXTERNAL_PASSWORD = 5985;

// The record a hook gets: the event id first, the argument list at byte 6.
// For the password event the seven arguments are the buffer's capacity, a
// pointer to the 32-bit length written, the buffer, the file name, the owner
// name, and two left unused.
#pragma pack(push, 2)
struct EMRECORD {
    WORD EId;
    DWORD NotificationType;
    void* Ap;
    STATUS Status;
};
#pragma pack(pop)
static_assert(sizeof(WORD) + sizeof(DWORD) == 6);

using EMHANDLER = STATUS (*)(EMRECORD*);
using HEMREGISTRATION = DWORD;

// Handles.
struct NotesDatabase;
struct NotesNote;
struct NotesCollection;
struct NotesIdTable;
struct NotesMemory;
struct NotesAcl;
using DBHANDLE = NotesDatabase*;
using NOTEHANDLE = NotesNote*;
using HCOLLECTION = NotesCollection*;
using DHANDLE = NotesIdTable*;
using MEMHANDLE = NotesMemory*;
using ACLHANDLE = NotesAcl*;

// An item of an open note.
struct BLOCKID {
    NOTEHANDLE note = nullptr;
    int index = -1;
};

}  // namespace notes
