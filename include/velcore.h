// The velcore services every module and the codec call. C linkage, narrow
// NUL-terminated texts; a function that writes into a caller's buffer is told
// the buffer's capacity. Record services are the only way to add elements to a
// record or to free them.
#pragma once

#include "mdat.h"

#include <cstddef>

#define VELCORE_API extern "C" __attribute__((visibility("default")))
#define VEL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// com_GetGlobal numbers. Directory globals are copied into the caller's buffer
// and end in a '/'; the others are returned.
enum : int {
    GLOBAL_EXEDIR = 1,      // program directory
    GLOBAL_BASEDIR = 2,     // base directory of debug copies
    GLOBAL_CONVERTFROM = 4, // source system code
    GLOBAL_CONVERTTO = 5,   // target system code
    GLOBAL_WORKDIR = 6,     // the job's work directory
    GLOBAL_MEETINGDIR = 10, // directory of the meeting database
    GLOBAL_ERRORS = 12,     // the job's error count
    GLOBAL_WARNINGS = 13,   // the job's warning count
};

// com_MsgIsDuplicate codes; the archive readers pass an item number instead.
enum : int { DUP_ASK = 101, DUP_RECORD = 102, DUP_HASH_ONLY = -99 };

// Record. An allocator hands out the cleared element at the list's current
// count, or null when the list is full or memory runs out; the caller fills it
// and raises the count.
VELCORE_API void com_ResetObject(mdat* Record);
VELCORE_API mdat_part* com_AllocPart(mdat* Record);
VELCORE_API mdat_recip* com_AllocRecip(mdat* Record);
VELCORE_API mdat_breakout* com_AllocBreakout(mdat* Record);
VELCORE_API mdat_forward* com_AllocForward(mdat* Record);
VELCORE_API mdat* com_AllocSubMsg(mdat* Record, int PartIndex);
VELCORE_API void com_Deallocate_All(mdat* Record, const char* WorkDir);
VELCORE_API void com_Deallocate(mdat* Record, const char* WorkDir);
VELCORE_API int com_CalcMdatSize(mdat* Record, int* Size, int* Count);
// -1 when an attachment over the limit makes the item fail.
VELCORE_API int com_AttachSize(mdat* Record, const char* WorkDir, int ItemIndex, int Limit);
VELCORE_API int com_AddressTranslate(mdat* Record);

// Per-item filters. The date checks answer 0 outside the job's range.
VELCORE_API int com_Check_MaxMsgDate(const FILETIME* DateFilter);
VELCORE_API int com_Check_MaxCalDate(const FILETIME* Start);
VELCORE_API int com_Check_MaxTaskDate(const FILETIME* Start);
VELCORE_API int com_SearchMsg(mdat* Record, const char* WorkDir, const char* SearchArg1,
                              const char* SearchArg2, const char* SearchArg3);
VELCORE_API int com_MsgIsDuplicate(mdat* Record, const char* WorkDir, int Code, const char* Key);
VELCORE_API int com_ExcludeSubject(const char* Text);

// Logs. Job-log lines begin "VL Error: ", "VL Warning: ", "VL Info: " or
// "debug: " (debug lines are written only under /DEBUG).
VELCORE_API void com_Log(const char* Format, ...) VEL_PRINTF(1, 2);
VELCORE_API void com_SLog(const char* Format, ...) VEL_PRINTF(1, 2);
VELCORE_API void com_Logit(const char* Format, ...) VEL_PRINTF(1, 2);
VELCORE_API void com_SetExtendedError(int Code, int Status, const char* Text);

// Parameters: token Index (from 0) of the caret-ended switch string; nonzero
// while one exists.
VELCORE_API int com_UpdateParams(const char* Switches);
VELCORE_API int com_GetParm(int Index, char* Out, size_t OutCap);
VELCORE_API int com_GetGlobal(int Number, char* Out, size_t OutCap);
VELCORE_API void com_SetGlobal(int Number, int Value, const char* Text);
