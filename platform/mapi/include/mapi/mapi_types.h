// The records that cross the MAPI stand-in's calls: tagged property values,
// tag lists, rows, restrictions, sort orders, names of named properties.
//
// They keep the shape the callers expect (a tag and a union of values, rows of
// values, a restriction tree), but every list is a count and a pointer rather
// than a trailing array, so no record depends on reading past its declared end.
// Records handed out by the layer live in buffers from MAPIAllocateBuffer and
// MAPIAllocateMore (mapi_alloc.h); records the caller builds are only read.
#pragma once

#include <cstdint>
#include <cstring>

#include <mdat.h>  // FILETIME

namespace mapi {

using ULONG = std::uint32_t;
using LONG = std::int32_t;
using BYTE = std::uint8_t;

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Interfaces that QueryInterface, OpenProperty and the open calls are asked
// for: the published ids, all but the last of the form
// {xxxxxxxx-0000-0000-C000-000000000046}.
constexpr IID ComIid(std::uint32_t data1) { return {data1, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}; }
inline constexpr IID IID_IUnknown = ComIid(0x00000000);
inline constexpr IID IID_IStream = ComIid(0x0000000C);
inline constexpr IID IID_IStorage = ComIid(0x0000000B);
inline constexpr IID IID_IMAPISession = ComIid(0x00020300);
inline constexpr IID IID_IMAPITable = ComIid(0x00020301);
inline constexpr IID IID_IMAPIProp = ComIid(0x00020303);
inline constexpr IID IID_IProfSect = ComIid(0x00020304);
inline constexpr IID IID_IMsgStore = ComIid(0x00020306);
inline constexpr IID IID_IMessage = ComIid(0x00020307);
inline constexpr IID IID_IAttachment = ComIid(0x00020308);
inline constexpr IID IID_IAddrBook = ComIid(0x00020309);
inline constexpr IID IID_IMAPIContainer = ComIid(0x0002030B);
inline constexpr IID IID_IMAPIFolder = ComIid(0x0002030C);
inline constexpr IID IID_IABContainer = ComIid(0x0002030D);
inline constexpr IID IID_IProfAdmin = ComIid(0x0002031C);
inline constexpr IID IID_IMsgServiceAdmin = ComIid(0x0002031D);
inline constexpr IID IID_IStreamDocfile = ComIid(0x0002032C);
inline constexpr IID IID_IExchangeManageStore = {0x559D10B0, 0xA772, 0x11CD, {0x9B, 0xC8, 0x00, 0xAA, 0x00, 0x2F, 0xC4, 0x5A}};

// A 16-byte provider or section id (service UIDs, profile sections).
struct MAPIUID {
    BYTE ab[16];
};

// The global section of a profile: {C8B0DB13-05AA-1A10-9BB0-00AA002FC45A}
// as its bytes.
inline constexpr MAPIUID pbGlobalProfileSectionGuid = {
    {0x13, 0xDB, 0xB0, 0xC8, 0xAA, 0x05, 0x10, 0x1A, 0x9B, 0xB0, 0x00, 0xAA, 0x00, 0x2F, 0xC4, 0x5A}};

// What GetLastError tells of the last failure of an object (8-bit texts).
struct MAPIERROR {
    ULONG ulVersion;
    char* lpszError;
    char* lpszComponent;
    ULONG ulLowLevelError;
    ULONG ulContext;
};

struct SBinary {
    ULONG cb;
    BYTE* lpb;
};

struct SBinaryArray {
    ULONG cValues;
    SBinary* lpbin;
};
using ENTRYLIST = SBinaryArray;

struct SLongArray {
    ULONG cValues;
    LONG* lpl;
};

struct SLPSTRArray {
    ULONG cValues;
    char** lppszA;
};

// Unicode texts are UTF-16, as MAPI keeps them.
struct SWStringArray {
    ULONG cValues;
    char16_t** lppszW;
};

// Arrays of the fixed-width multi-valued types.
template <class T>
struct SFixedArray {
    ULONG cValues;
    T* lp;
};

union PropValueUnion {
    std::int16_t i;     // PT_SHORT
    LONG l;             // PT_LONG
    std::uint16_t b;    // PT_BOOLEAN
    float flt;          // PT_FLOAT
    double dbl;         // PT_DOUBLE, PT_APPTIME
    std::int64_t cur;   // PT_CURRENCY
    std::int64_t li;    // PT_I8
    FILETIME ft;        // PT_SYSTIME
    char* lpszA;        // PT_STRING8
    char16_t* lpszW;    // PT_UNICODE
    GUID* lpguid;       // PT_CLSID
    SBinary bin;        // PT_BINARY
    SLongArray MVl;     // PT_MV_LONG
    SLPSTRArray MVszA;  // PT_MV_STRING8
    SWStringArray MVszW;  // PT_MV_UNICODE
    SBinaryArray MVbin;   // PT_MV_BINARY
    SFixedArray<std::int16_t> MVi;    // PT_MV_SHORT
    SFixedArray<float> MVflt;         // PT_MV_FLOAT
    SFixedArray<double> MVdbl;        // PT_MV_DOUBLE
    SFixedArray<std::int64_t> MVcur;  // PT_MV_CURRENCY
    SFixedArray<double> MVat;         // PT_MV_APPTIME
    SFixedArray<FILETIME> MVft;       // PT_MV_SYSTIME
    SFixedArray<GUID> MVguid;         // PT_MV_CLSID
    SFixedArray<std::int64_t> MVli;   // PT_MV_I8
    LONG err;             // PT_ERROR: the HRESULT that stands in for the value
    LONG x;               // PT_NULL, PT_OBJECT
};

struct SPropValue {
    ULONG ulPropTag;
    ULONG dwAlignPad;
    PropValueUnion Value;
};

struct SPropTagArray {
    ULONG cValues;
    ULONG* aulPropTag;
};

struct SPropProblem {
    ULONG ulIndex;
    ULONG ulPropTag;
    LONG scode;
};

struct SPropProblemArray {
    ULONG cProblem;
    SPropProblem* aProblem;
};

struct SRow {
    ULONG ulAdrEntryPad;
    ULONG cValues;
    SPropValue* lpProps;
};

// Each row's lpProps is its own buffer; FreeProws frees them and the set.
struct SRowSet {
    ULONG cRows;
    SRow* aRow;
};

// A recipient list for ModifyRecipients: one entry per recipient.
struct ADRENTRY {
    ULONG ulReserved1;
    ULONG cValues;
    SPropValue* rgPropVals;
};

struct ADRLIST {
    ULONG cEntries;
    ADRENTRY* aEntries;
};

// Restrictions: the shapes the callers build (an AND of comparisons, a
// comparison of one property with a value, a text match).
struct SRestriction;

struct SAndRestriction {
    ULONG cRes;
    SRestriction* lpRes;
};

struct SPropertyRestriction {
    ULONG relop;
    ULONG ulPropTag;
    SPropValue* lpProp;
};

struct SContentRestriction {
    ULONG ulFuzzyLevel;
    ULONG ulPropTag;
    SPropValue* lpProp;
};

struct SRestriction {
    ULONG rt;
    union {
        SAndRestriction resAnd;
        SPropertyRestriction resProperty;
        SContentRestriction resContent;
    } res;
};

inline constexpr ULONG RES_AND = 0x00;
inline constexpr ULONG RES_CONTENT = 0x03;
inline constexpr ULONG RES_PROPERTY = 0x04;

inline constexpr ULONG RELOP_LT = 0;
inline constexpr ULONG RELOP_LE = 1;
inline constexpr ULONG RELOP_GT = 2;
inline constexpr ULONG RELOP_GE = 3;
inline constexpr ULONG RELOP_EQ = 4;
inline constexpr ULONG RELOP_NE = 5;

inline constexpr ULONG FL_FULLSTRING = 0x00000;
inline constexpr ULONG FL_SUBSTRING = 0x00001;
inline constexpr ULONG FL_PREFIX = 0x00002;
inline constexpr ULONG FL_IGNORECASE = 0x10000;

struct SSortOrder {
    ULONG ulPropTag;
    ULONG ulOrder;
};

struct SSortOrderSet {
    ULONG cSorts;
    ULONG cCategories;
    ULONG cExpanded;
    SSortOrder* aSort;
};

inline constexpr ULONG TABLE_SORT_ASCEND = 0;
inline constexpr ULONG TABLE_SORT_DESCEND = 1;

// The name of a named property: a property set and either a number or a text.
inline constexpr ULONG MNID_ID = 0;
inline constexpr ULONG MNID_STRING = 1;

struct MAPINAMEID {
    GUID* lpguid;
    ULONG ulKind;
    union {
        LONG lID;
        char16_t* lpwstrName;
    } Kind;
};

// What Stat tells of a stream.
struct STATSTG {
    char16_t* pwcsName;
    ULONG type;
    std::uint64_t cbSize;
};

inline constexpr ULONG STATFLAG_DEFAULT = 0;
inline constexpr ULONG STATFLAG_NONAME = 1;
inline constexpr ULONG STGTY_STREAM = 2;

}  // namespace mapi
