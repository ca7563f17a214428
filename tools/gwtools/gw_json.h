// The JSON form of a GroupWise post office shared by gwseed and gwdump.
//
//   {"default_user": "ann",
//    "users": [{"id": "ann", "name": "Ann", "email": "ann@example.org",
//               "password": "...",              (seed only; never dumped)
//               "archive": "archives/ann",      (directory, relative to the
//                                                post office unless absolute)
//               "mailbox": MAILBOX, "archive_mailbox": MAILBOX}],
//    "proxies": [{"owner": "bob", "grantee": "ann"}],
//    "address_books": [BOOK],                   (the system address book)
//    "libraries": [{"name": "...", "documents": [{"subject", "date",
//        "author": {"name", "email"},
//        "versions": [{"file_type", "description", "text" | "hex"}]}]}]}
//   MAILBOX: {"trash_name", "query_refreshes", "folders": [FOLDER],
//             "trash": [ITEM], "address_books": [BOOK],
//             "queries": [{"expression", "items": [{"folder": "A/B", "index": 1}]}]}
//   FOLDER: {"name", "type", "shared", "description", "items": [ITEM], "folders": [FOLDER]}
//   ITEM: the keys of kItemFields, "recipients": [{"name", "email", "target"}],
//         "attachments": [{"name", "file_name", "file_date", "text" | "hex"} or {"name", "message": ITEM}]
//   BOOK: {"name", "type", "subtype", "fields": ["First Name", ...],
//          "entries": [{"name", "email", "address_type", "type",
//                       "fields": {"First Name": "Ann"}, "members": [1, 2]}]}
// Dates are local wall-clock texts "2024-01-31 12:00:00"; texts are UTF-8;
// bytes are "text" when they are UTF-8 text, else "hex". A key at its
// default value is left out of a dump.
#pragma once

#include <cjson/cJSON.h>

#include <string>

#include "com/com_variant.h"
#include "tool_support.h"

namespace gwtools {

using oetools::ToolError;

enum class FieldKind { Text, Int, Bool, Date };

struct ItemField {
    const char* key;     // JSON key
    const char* column;  // column of the items table
    FieldKind kind;
    long long defaultValue;  // Int and Bool
};

extern const ItemField kItemFields[];
extern const size_t kItemFieldCount;

// "YYYY-MM-DD HH:MM:SS" and back; throws ToolError for a bad text.
com::DATE ParseDate(const std::string& text, const std::string& where);
std::string DateText(com::DATE date);

// Bytes from {"text": ...} or {"hex": ...} of an object; throws ToolError.
std::string BytesOf(const cJSON* object, const std::string& where);
// Adds "text" or "hex" to an object.
void AddBytes(cJSON* object, const std::string& bytes);

// Members of a JSON object, with defaults; throw ToolError for a wrong type.
std::string TextAt(const cJSON* object, const char* key, const std::string& where, const char* fallback = "");
long long IntAt(const cJSON* object, const char* key, const std::string& where, long long fallback);
bool BoolAt(const cJSON* object, const char* key, const std::string& where);

}  // namespace gwtools
