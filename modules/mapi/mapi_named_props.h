// Named properties of items being written: the setters resolve a name of a
// property set to the store's tag (creating the mapping when the store lacks
// it) and set one value. Every setter logs its failures and goes on; none
// stops the item, and none saves it.
#pragma once

#include "mapi/mapi.h"

#include <string>

// Property sets of SetNamedProp, by index.
enum NamedPropSet : int {
    NPS_APPOINTMENT = 0,
    NPS_COMMON = 1,
    NPS_TASK = 2,
    NPS_MEETING = 3,
    NPS_NOTE = 4,
};
// Property sets of SetNamedPropAddr, by index.
enum NamedPropAddrSet : int {
    NPA_ADDRESS = 0,
    NPA_APPOINTMENT = 1,
    NPA_COMMON = 2,
    NPA_TASK = 3,
};

// Value kinds: what the value is taken from and its property type.
enum NamedPropKind : int {
    NPK_STRING8 = 1,  // Text unchanged
    NPK_LONG = 2,     // Value
    NPK_BINARY = 3,   // Text read as hexadecimal, two characters a byte
    NPK_MV_LONG = 4,  // one value, Value
    NPK_SYSTIME = 5,  // Time (SetNamedProp only)
    NPK_BOOLEAN = 6,  // Value nonzero
    NPK_DOUBLE = 7,   // SetNamedProp: Value / 100.0; SetNamedPropAddr: Text as Unicode
    NPK_UNICODE = 8,  // Text as Unicode (SetNamedProp only)
};

// Texts are UTF-8; Unicode values are converted here. 0 always.
int SetNamedProp(int Set, mapi::IMAPIProp* Message, int Id, const std::string& Text, int Value,
                 const FILETIME* Time, int Kind);
int SetNamedPropAddr(int Set, mapi::IMAPIProp* Message, int Id, const std::string& Text, int Value,
                     int Kind);
// An Internet-headers property named by a string, as an 8-bit text; LogId
// names it in log lines. 0 always.
int wsSetCustomMessageProp(mapi::IMAPIProp* Message, int LogId, const std::string& Name,
                           const std::string& Value);
// An archive-set property named by a string, as an 8-bit text. 1 when set.
int SetArchiveProp(mapi::IMAPIProp* Message, const std::string& Name, const std::string& Value);
// The categories ("Keywords"): a list separated by ';', empty pieces skipped,
// at most 100. 0 always.
int SetCategories(mapi::IMAPIProp* Message, const std::string& Text);
// A multi-valued text property, 8-bit or Unicode as Tag says: every ';'
// ends a value (empty ones too), one blank after a ';' is skipped. 0 always.
int SetMultiValue(mapi::IMAPIProp* Message, mapi::ULONG Tag, const std::string& Text);

// The store's tag (type bits cleared) of a property named by a string in
// Set, or 0 when it does not resolve; Create adds the name to a store that
// lacks it.
mapi::ULONG NamedStringTag(mapi::IMAPIProp* Object, const mapi::GUID& Set, const std::string& Name, bool Create);

// The bytes of a hexadecimal text, two characters a byte; an odd last
// character is read alone as one more byte with KeepOddLast, else dropped.
// Characters that are not hexadecimal digits count as 0.
std::string HexTextToBytes(const std::string& Hex, bool KeepOddLast = false);
// The hexadecimal text (lower case, two characters a byte) of Bytes, as the
// binary values of SetNamedProp take them.
std::string BytesToHexText(const std::string& Bytes);
