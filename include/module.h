// The module entry-point contract: what every conversion module exports by name
// and what velcore passes to it. Texts are narrow, NUL-terminated and live in
// the caller's buffers; a module keeps no caller pointer beyond a call, except
// the callbacks and the record handed to ConvertFolder, valid for that call.
#pragma once

#include "mdat.h"

#include <cstddef>

#define VEL_EXPORT extern "C" __attribute__((visibility("default")))

// DataType: which logon panel.
enum : int {
    DATATYPE_MAIL_SOURCE = 0,
    DATATYPE_MAIL_TARGET = 1,
    DATATYPE_ADDR_SOURCE = 2,
    DATATYPE_ADDR_TARGET = 3,
    DATATYPE_CAL_SOURCE = 4,
    DATATYPE_CAL_TARGET = 5,
    DATATYPE_TASK_SOURCE = 6,
    DATATYPE_TASK_TARGET = 7,
};

// AdrType: what a logon is for; 1 to 18 name an address-book format.
enum : int { ADRTYPE_MAIL = 0, ADRTYPE_CALENDAR = 99, ADRTYPE_TASKS = 100 };

// Folder class (FolderType, FCLASS).
enum : int { FCLASS_MAIL = 0, FCLASS_CONTACTS = 1, FCLASS_CALENDAR = 2, FCLASS_TASKS = 3 };

// ItemStatus given to StatusMsg. Every item a reader lists gets exactly one;
// velcore checks that a folder's statuses add up to the items it listed.
enum : int {
    ITEM_CONVERTED = 0,
    ITEM_DUPLICATE = 1,
    ITEM_OUT_OF_RANGE = 2,
    ITEM_MARKER_FILTERED = 3,
    ITEM_SUBJECT_FILTERED = 4,
    ITEM_DELETED_IN_SOURCE = 5,
    ITEM_SKIPPED = 6,      // passed over on purpose; the reader logged why
    ITEM_FAILED = 7,       // the reader could not read the item; it logged why
};

// Logon results.
enum : int {
    LOGON_OK = 0,
    LOGON_NOT_DONE = 1,         // Param 0 asked only, or not logged on
    LOGON_REFUSED = 2,          // user name or password refused
    LOGON_BAD_DATABASE = 3,     // database, path, file or server not usable
    LOGON_SYSTEM_FAILURE = 4,   // the mail system or its client interface failed
    LOGON_RUNTIME_FAILED = -4,  // the mail system's client library cannot start
};

// InitWrite results.
enum : int { INITWRITE_READY = 0, INITWRITE_FAILED = 1 };

// WriteMsg results; WriteAddr, WriteCals and WriteTasks answer the same.
//   WRITE_OK: the target holds the item durably (on disk, or accepted by the
//     server): velcore records it as migrated at once.
//   WRITE_TAKEN: the target took the item into a buffer or bundle of its own.
//     velcore records it only when the target reports that buffer durable
//     with com_TargetFlushed; an item still taken when its folder is closed,
//     or when the job dies, stays unrecorded and is converted again later.
//   WRITE_TARGET_REFUSES: the target takes no more items; the job stops.
//   WRITE_ITEM_FAILED: this item was not written (the target logged why).
//   WRITE_SKIPPED: the target passes over an item it has no place for, on
//     purpose (a "VL Warning" line names it): it holds nothing of it, and
//     velcore counts the item as skipped, not failed, and leaves it
//     unrecorded.
// A target answers WRITE_OK or WRITE_TAKEN only after checking every write it
// made for the item; it never answers success for an item it could not write.
enum : int { WRITE_OK = 0, WRITE_TARGET_REFUSES = 1, WRITE_TAKEN = 2, WRITE_SKIPPED = 3, WRITE_ITEM_FAILED = 1234 };

// CloseWrite, CloseConvertAddr, CloseConvertCals, CloseConvertTasks: 0, or
// CLOSE_FAILED when what the folder took could not be made durable or put in
// its final form; velcore then reports the folder and the job as failed.
enum : int { CLOSE_OK = 0, CLOSE_FAILED = 1 };

// OutputMsg answers besides "written".
enum : int { OUTPUT_NOT_WRITTEN = 1234, OUTPUT_STOP_JOB = 1235 };

// The logon panel description: buffer capacities the console passes to
// GetLogonParameters, and the text of a module's Logon buffers.
inline constexpr size_t LOGON_LABEL_CAP = 256;       // each of the five captions
inline constexpr size_t LOGON_DEFAULT_CAP = 256;     // user, password and misc defaults
inline constexpr size_t LOGON_DATABASE_CAP = 16000;  // database default and Logon's Database
inline constexpr size_t LOGON_FILTER_CAP = 256;      // BrowseFilter: "F,..." file, "D,..." directory
inline constexpr size_t LOGON_OPTIONS_CAP = 256;     // CommonOptions: "/D135;/D150"
inline constexpr size_t LOGON_INFO_CAP = 256;        // Logon's LogonInfo
inline constexpr size_t FOLDER_NAME_CAP = 512;       // GetTrueFolder's FolderNameOut

// One logon panel, as the caller lays out its buffers. CheckValue is -1 before
// the call; a module leaves -1 to keep the box as it is.
struct LogonPanel {
    char UserIdLabel[LOGON_LABEL_CAP];
    char PasswordLabel[LOGON_LABEL_CAP];
    char DatabaseLabel[LOGON_LABEL_CAP];
    char MiscLabel[LOGON_LABEL_CAP];
    char CheckBoxLabel[LOGON_LABEL_CAP];
    char UserIdDefault[LOGON_DEFAULT_CAP];
    char PasswordDefault[LOGON_DEFAULT_CAP];
    char DatabaseDefault[LOGON_DATABASE_CAP];
    char MiscDefault[LOGON_DEFAULT_CAP];
    char BrowseFilter[LOGON_FILTER_CAP];
    int CheckValue;
    char CommonOptions[LOGON_OPTIONS_CAP];
};

// Callbacks velcore passes in.
//
// OutputMsg hands one filled record to the job's target: OUTPUT_STOP_JOB ends
// the folder, OUTPUT_NOT_WRITTEN leaves the item unmarked (status 6), any other
// answer means written.
using OutputMsgProc = int (*)(mdat* Record, const char* WriteContext, const char* WorkDir,
                              int ItemIndex);
// StatusMsg logs one item with its status; the text "keepalive" with no record
// is a sign of life only. A nonzero *Stop afterwards ends the folder. CountA and
// CountB are the module's own ints, which velcore does not interpret.
using StatusMsgProc = int (*)(mdat* Record, const char* Text, int ItemStatus, int* CountA,
                              int* CountB, int* Stop);
// FolderNameProc receives one folder text; its result is not read.
using FolderNameProc = int (*)(const char* FolderText);

// A buffering target's flush point, called by the target (not exported by
// it): Lost 0 says that every item it answered WRITE_TAKEN for since its last
// report is now durable, and velcore records them as migrated; nonzero says
// those items are lost (the target logged why), and velcore counts them as
// failed and leaves them unrecorded. Outside a job it does nothing.
VEL_EXPORT void com_TargetFlushed(int Lost);

// A buffering target's late failure of one item: the Taken-th item (from 0)
// it answered WRITE_TAKEN for since its last report is lost (the target
// logged why). At the next com_TargetFlushed velcore counts that item as
// failed and leaves it unrecorded, whatever the report says of the others.
// Outside a job, or for a position nothing was taken at, it does nothing.
VEL_EXPORT void com_TargetItemLost(int Taken);

// A reader whose job's switches choose the items it reads (a list of items,
// a range) tells velcore how many it listed in the folder being converted,
// in place of the count it gave with the folder's name: velcore checks the
// folder's statuses against this count. Outside a folder it does nothing.
VEL_EXPORT void com_FolderListed(int Items);

// The identity under which velcore will record the item being written, for
// a target to keep with the item: after a crash the same item reaches the
// target again with the same identity (before velcore had recorded it), and a
// target that finds it already holds the item answers WRITE_OK without
// writing it twice. 32 hexadecimal digits and nonzero answer; empty and 0
// outside a job, or when the reader did not ask velcore about the item.
VEL_EXPORT int com_CurrentItemKey(char* Out, size_t OutCap);

// Whether the running job's store of migrated items records an item under
// one of the Count keys (each as com_CurrentItemKey gave it): a target that
// keeps its items' keys learns so whether what an earlier run left in it
// holds items velcore skips now. One pass over the store; 0 outside a job,
// without a store, or when none is recorded; -1 when the store could not be
// read (nothing is known then).
VEL_EXPORT int com_AnyItemKeyRecorded(const char* const* Keys, size_t Count);

// Entry points. DateFilter is velcore's pointer to the date the job's range
// is tested on; readers pass it unchanged to com_Check_MaxMsgDate.
VEL_EXPORT int GetLogonParameters(int DataType, int AdrType, const char* Tag, char* UserIdLabel,
                                  char* PasswordLabel, char* DatabaseLabel, char* MiscLabel,
                                  char* CheckBoxLabel, char* UserIdDefault, char* PasswordDefault,
                                  char* DatabaseDefault, char* MiscDefault, char* BrowseFilter,
                                  int* CheckValue, char* CommonOptions);
VEL_EXPORT int Logon(const char* UserId, const char* Password, char* Database, const char* Misc,
                     const char* Extra1, const char* Extra2, const char* Extra3,
                     const char* Extra4, const char* Extra5, const char* Extra6, char* LogonInfo,
                     int CheckValue, int Param, int Reader, int AdrType, const char* Tag,
                     StatusMsgProc StatusMsg);
VEL_EXPORT int Logoff(int UI_Shutdown);
VEL_EXPORT int GetFolderNames(const char* Database, FolderNameProc FolderName);
VEL_EXPORT int GetTrueFolder(int FolderNumber, char* FolderNameOut);
VEL_EXPORT int InitRead(mdat* Record, int Unused1, int Unused2, int Unused3, int Unused4,
                        int Reserved);
VEL_EXPORT int ConvertFolder(mdat* Record, OutputMsgProc OutputMsg, int FolderNumber,
                             const char* WriteContext, const char* SearchArg1,
                             const char* SearchArg2, const char* SearchArg3, int MaxAttachSize,
                             int MaxRecipients, const FILETIME* DateFilter, const char* WorkDir,
                             int* ItemCount, int* AttachCount, StatusMsgProc StatusMsg);
VEL_EXPORT int CloseRead(int Unused);
VEL_EXPORT int InitWrite(mdat* Record, const char* FolderName, int storenum, int FolderType);
VEL_EXPORT int WriteMsg(mdat* Record, const char* WriteContext, const char* WorkDir,
                        int ItemIndex);
VEL_EXPORT int CloseWrite(int FolderType);
VEL_EXPORT int TestFile(const char* Path, char* DirOut);

// Optional families: velcore calls one only where the module exports it.
VEL_EXPORT int InitConvertAddr(const char* WorkDir);
VEL_EXPORT int WriteAddr(mdat* Record, const char* WriteContext, const char* WorkDir);
VEL_EXPORT int CloseConvertAddr();
VEL_EXPORT int ConvertAddrs(int Unused1, int Unused2, int Unused3, int Unused4, int Unused5,
                            int Unused6);
VEL_EXPORT int InitConvertCals(const char* WorkDir);
VEL_EXPORT int WriteCals(mdat* Record, const char* Unused, const char* WorkDir);
VEL_EXPORT int CloseConvertCals();
VEL_EXPORT int InitConvertTasks(const char* WorkDir);
VEL_EXPORT int WriteTasks(mdat* Record, const char* Unused, const char* WorkDir);
VEL_EXPORT int CloseConvertTasks();
VEL_EXPORT int GetUserList(const char* Source, const char* OutputFile);

// The same entry points as pointer types, for the loader.
using GetLogonParameters_t = decltype(&GetLogonParameters);
using Logon_t = decltype(&Logon);
using Logoff_t = decltype(&Logoff);
using GetFolderNames_t = decltype(&GetFolderNames);
using GetTrueFolder_t = decltype(&GetTrueFolder);
using InitRead_t = decltype(&InitRead);
using ConvertFolder_t = decltype(&ConvertFolder);
using CloseRead_t = decltype(&CloseRead);
using InitWrite_t = decltype(&InitWrite);
using WriteMsg_t = decltype(&WriteMsg);
using CloseWrite_t = decltype(&CloseWrite);
using TestFile_t = decltype(&TestFile);
using InitConvertAddr_t = decltype(&InitConvertAddr);
using WriteAddr_t = decltype(&WriteAddr);
using CloseConvertAddr_t = decltype(&CloseConvertAddr);
using ConvertAddrs_t = decltype(&ConvertAddrs);
using InitConvertCals_t = decltype(&InitConvertCals);
using WriteCals_t = decltype(&WriteCals);
using CloseConvertCals_t = decltype(&CloseConvertCals);
using InitConvertTasks_t = decltype(&InitConvertTasks);
using WriteTasks_t = decltype(&WriteTasks);
using CloseConvertTasks_t = decltype(&CloseConvertTasks);
using GetUserList_t = decltype(&GetUserList);
