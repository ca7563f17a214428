// The message record: one mail message, contact or distribution list, calendar
// entry or task, with its element records and the codes stored in them.
//
// The record crosses the boundary between separately built libraries (velcore
// and every module), so its field order and every width below are a binary
// interface. In this 64-bit build all libraries share this one declaration, so
// fields take their natural alignment and pointers are 8 bytes wide; the field
// order, the text widths, the reserved stretches and the list limits are those
// of the original 2-byte-packed 32-bit layout (tests/record_layout_test.cpp
// holds the two side by side). Clear a record with sizeof, never a constant.
#pragma once

#include <cstdint>

// A 64-bit count of 100-nanosecond intervals since 1 January 1601 (UTC unless a
// field says otherwise), in two halves, low half first. A date whose calendar
// year is 1601 counts as no date.
struct FILETIME {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};

// List limits.
inline constexpr int MAX_PARTS = 500;
inline constexpr int MAX_RECIPS = 5000;
inline constexpr int MAX_FORWARDS = 200;
inline constexpr int MAX_BREAKOUTS = 512;

// Name of the work-directory file that holds one part of an item: work
// directory, the owning record's Gen, the part's index in PartList.
#define PART_FILE_FORMAT "%sPRT%03d%02d.TMP"

// ObjectType: the kind of item.
enum : int {
    OBJ_MAIL = 0,
    OBJ_CONTACT = 1,  // contact or distribution list (entry_type tells which)
    OBJ_APPT = 2,
    OBJ_TASK = 3,
    OBJ_SKIP = 7,              // not to be written: a target's WriteMsg does nothing
    OBJ_ATTACHED_MESSAGE = 16, // tested by the MAPI writer for PART_MESSAGE parts
};

// PartType: the kind of a part.
enum : int {
    PART_FILE = 0,
    PART_TEXT = 1,
    PART_B64_FILE = 3,   // parser only: base64 attachment
    PART_UU_FILE = 5,    // parser only: uuencoded attachment
    PART_B64_TEXT = 6,   // parser only: base64 text body
    PART_HTML = 9,
    PART_B64_HTML = 10,  // parser only: base64 HTML body
    PART_HEADERS = 11,   // the Internet headers, "Internet Headers.txt"
    PART_INLINE = 12,    // inline text, "Inline.txt"
    PART_SKIP = 13,      // left out by every writer
    PART_MESSAGE = 14,   // embedded message; SubMsg holds its record
    PART_B64_ATTACH = 15,// parser only: base64 part with disposition attachment
    PART_LINK = 18,      // attachment replaced by a link held in ContentId
};

// PartAux1 of a part whose Charset no Content-Type of the part or of a
// multipart around it declared, so that a reader of the part file may trust
// its bytes, a byte-order mark or its META line more: the codec's default,
// which the record's CodePage then holds too (PART_CHARSET_ASSUMED), or the
// charset of the message's encoded header texts (PART_CHARSET_OF_HEADERS).
inline constexpr int PART_CHARSET_ASSUMED = 1;
inline constexpr int PART_CHARSET_OF_HEADERS = 2;
// The bits of PartAux1 that hold one of the charset marks above.
inline constexpr int PART_CHARSET_MARK_BITS = 0xFF;
// Further PartAux1 bits, the part's place in the message it came in, which
// writers keep: a part marked "Content-Disposition: attachment" stays an
// attachment whatever Content-ID it has (PART_MARKED_ATTACHMENT); a text part
// that came beside the body rather than as its alternative (a list footer in
// multipart/mixed) stays a text of its own (PART_TEXT_BESIDE_BODY).
inline constexpr int PART_MARKED_ATTACHMENT = 0x100;
inline constexpr int PART_TEXT_BESIDE_BODY = 0x200;
// PartAux1 of a PART_HEADERS part that a reader made from fields its store
// holds apart (where replies go), not the message's own header block: read
// for those fields only, never written as the message's headers.
inline constexpr int PART_HEADER_FIELDS_ONLY = 0x400;

// RecipType: the role of a recipient or attendee.
enum : int {
    RECIP_TO = 3,         // To; required attendee
    RECIP_CC = 11,        // cc; optional attendee
    RECIP_BCC = 12,       // bcc; for-information attendee
    RECIP_ORGANIZER = 31, // organizer, never written as an attendee
};

// RecipStatus: an attendee's response.
enum : int { RESP_NONE = 0, RESP_ACCEPTED = 1, RESP_DECLINED = 2, RESP_TENTATIVE = 3 };

// ApptType: the kind of calendar entry. Anniversaries and all-day events are
// written as dates without a time.
enum : short {
    APPT_APPOINTMENT = 0,
    APPT_ANNIVERSARY = 1,
    APPT_ALLDAY = 2,
    APPT_MEETING = 3,
    APPT_REMINDER = 4,
    APPT_TODO = 5,
};

// Recur_Type: the recurrence pattern.
enum : short {
    RECUR_NONE = 0,
    RECUR_YEARLY = 1,          // on a day and month
    RECUR_YEARLY_NTH = 2,      // on the n-th weekday of a month
    RECUR_MONTHLY = 3,         // on a day
    RECUR_MONTHLY_NTH = 4,     // on the n-th weekday
    RECUR_WEEKLY = 5,
    RECUR_DAILY = 6,
    RECUR_WEEKDAYS = 7,        // every weekday, Monday to Friday
};

// EndType: how a recurrence ends.
enum : int { RECUR_END_AFTER = 0, RECUR_END_BY_DATE = 1, RECUR_END_NEVER = 2 };

// entry_type of a contact.
enum : int { ENTRY_PERSON = 0, ENTRY_DISTLIST = 1 };
// entry_type of an address-book export.
enum : int { ENTRY_SINGLE = 0, ENTRY_LIST_START = 1, ENTRY_LIST_MEMBER = 2, ENTRY_LIST_END = 3 };
// entry_type of a task; TaskStatus holds the same value + 1, 0 meaning unset.
enum : int {
    TASK_NOT_STARTED = 0,
    TASK_IN_PROGRESS = 1,
    TASK_COMPLETE = 2,
    TASK_WAITING = 3,
    TASK_DEFERRED = 4,
};
inline constexpr int TASKSTATUS_UNSET = 0;

// freetime: free/busy state.
enum : short { FREE_FREE = 0, FREE_TENTATIVE = 1, FREE_BUSY = 2, FREE_OUT_OF_OFFICE = 3 };

// Priority and Importance.
enum : int { PRIORITY_LOW = 0, PRIORITY_NORMAL = 1, PRIORITY_URGENT = 2 };
enum : int { IMPORTANCE_LOW = 0, IMPORTANCE_NORMAL = 1, IMPORTANCE_HIGH = 2 };

// NoticeType: meeting notice kind; only velcore sets it.
enum : int { NOTICE_NONE = 0, NOTICE_ACCEPTED = 1, NOTICE_TENTATIVE = 3, NOTICE_REQUEST = 4 };

// BoType of a recurrence exception.
enum : int { BO_CHANGED = 0, BO_DELETED = 1 };

struct mdat;

// One body, attachment or nested message; its content lives in a part file.
struct mdat_part {
    char PartName[512];
    int Len;             // size of the part file in bytes
    int PartType;
    int FaxImage;        // 1 = a fax image (cc:Mail reader)
    int PartAux1;        // how the codec assumed Charset (PART_CHARSET_MARK_BITS), and the place bits
    int PartAux2;        // the codec's note, while it parses, of what the part file holds
    int ArchivePartNo;   // the part's number in the source archive
    char ContentId[1024];// Content-ID; for PART_LINK the link or cloud file id
    mdat* SubMsg;        // nested record of a PART_MESSAGE part, else null
    char Charset[30];
    char Reserved1[2];
    FILETIME AttachCreated;
    FILETIME AttachModified;
};

// One recipient or attendee.
struct mdat_recip {
    char RecipName[512];
    char RecipEmail[256];
    int RecipType;
    int RecipStatus;
};

// One changed or deleted occurrence of a recurring calendar entry.
struct mdat_breakout {
    int BoType;
    FILETIME BoOrig;
    FILETIME BoStart;
    FILETIME BoEnd;
    char BoSubject[256];      // empty = the series title
    char BoLocation[256];     // empty = the series location
    char BoNotesFile[256];    // file holding its description
    char BoAttendeeFile[256]; // file of "name;address;status" lines
};

// One forward-history entry.
struct mdat_forward {
    char FwdName[512];
    int FwdLen;  // bytes of the forwarded block in the source archive
};

struct mdat {
    // Element lists and counts.
    mdat_part* PartList[MAX_PARTS];
    mdat_recip* RecipList[MAX_RECIPS];
    mdat_forward* ForwardList[MAX_FORWARDS];
    mdat_breakout* BreakoutList[MAX_BREAKOUTS];
    char Reserved1[2];
    int nparts;
    int nrecip;
    int nforward;
    int breakouts;

    // Item header.
    int ObjectType;
    int TargetSystem;
    int SourceSystem;
    char GroupFolder[512];
    char SenderName[512];
    char SenderEmail[256];
    char OnBehalfOf[768];
    char Subject[512];
    FILETIME CreateDate;
    char Reserved2[8];
    FILETIME MsgDate;
    int Priority;
    int MsgUnRead;
    unsigned char ItemHash[16];
    int Gen;             // names the part files; assigned by velcore only
    char MessageId[128];
    int flagged;         // 2 = flagged
    char MsgFile[256];
    int Forwarded;
    int Replied;
    int CodePage;        // 0 = unknown; readers then assume 28591
    char UNID[128];
    char FollowUpText[64];
    FILETIME FollowUpDate;
    int FollowUpStatus;
    char Reserved3[4];
    char MsgCharset[32];
    int DateDefaulted;
    char Reserved4[4];

    // Contact fields.
    char FirstName[512];
    char LastName[512];
    char MiddleName[512];
    char NickName[512];
    char ApptTitle[512];
    char Location[512];
    char Department[512];
    char Manager[512];
    char Assistant[512];
    char BusinessPhone[512];
    char HomePhone[512];
    char OtherPhone[512];
    char BusinessPhone2[512];
    char AssistantPhone[512];
    char DirectPhone[512];
    char BusinessFax[512];
    char HomeFax[512];
    char DirectFax[512];
    char MobilePhone[512];
    char Spouse[512];
    char Children[512];
    char Company[512];
    char BusinessStreet[512];
    char BusinessStreet2[512];
    char BusinessCity[512];
    char BusinessState[512];
    char BusinessPostalCode[512];
    char BusinessCountry[512];
    char Email[256];
    char EmailDisplayName[512];
    char Email2[512];
    char Email3[512];
    char Reserved5[512];
    int entry_type;
    char Pager[512];
    char WebPage[256];
    char Birthday[512];  // "%02.2d/%02.2d/%04.4d", month/day/year
    char HomeStreet[512];
    char HomeStreet2[512];
    char HomeCity[512];
    char HomeState[512];
    char HomePostalCode[512];
    char HomeCountry[512];
    char NamePrefix[512];
    char Suffix[512];
    char Categories[512];  // separated by semicolons
    char AbookName[512];
    char Anniversary[512];
    char DisplayName[512];

    // Calendar and task fields, and the fields added after them.
    short ApptType;
    FILETIME StartDate;
    FILETIME EndDate;
    FILETIME CompleteDate;
    short Private;
    short freetime;
    short Recur_Type;
    int Interval;
    int Index;           // week of the month: 1..4, 5 = last
    int DaysOfWeek;      // bit 0 Sunday .. bit 6 Saturday
    int Month;
    int Day;
    int EndType;
    int Occurrences;
    FILETIME RecurEnd;
    int percent;
    int NotesCalValue;   // the Notes calendar reader keeps an int here
    char Organizer[512];
    int Reminder;
    int Reminder_Period; // minutes before the start
    int IsOrganizer;
    char DeliveredTo[256];
    char SeriesKey[256]; // a text the GroupWise reader looks for
    int TextConverted;   // 1 once the Notes module converted the texts into UTF-8, 2 out of it
    char Reserved6[512];
    char HomePhone2[512];
    char ArchiveProps[512];
    FILETIME ReminderTime;
    char OrganizerEmail[256];
    char Reserved7[4];
    int AllDay;
    char RRuleText[128];
    int TaskStatus;
    char Reserved8[256];
    char BlogSite[256];
    int Importance;
    char TimeZoneName[100];
    int TZBias;
    int TZStdBias;
    int TZDstBias;
    FILETIME TZStdDate;
    FILETIME TZDstDate;
    FILETIME RecurStart;
    int NoticeType;
    char OtherStreet[512];
    char OtherStreet2[512];
    char OtherCity[512];
    char OtherState[512];
    char OtherPostalCode[512];
    char OtherCountry[512];
    int ResponseRequested;
    int AllowCounter;
    int FolderTotal;
    char Reserved9[256];
    char IMAddress[128];
    char Reserved10[1652];
};
