// The JSON vocabulary that nsfseed reads and nsfdump writes, so that a dump
// seeds again:
//
//   {"client": {"directory": "client", "ini": {"MailFile": "mail.nsf"},
//               "user": "CN=Jane Doe/O=Acme", "password": "...",
//               "id_file": "user.id"},
//    "databases": [{"path": "mail.nsf", "mail": true,
//                   "info": "Title\n\n\nStdR85Mail", "replica_id": [w0, w1],
//                   "file_time": [w0, w1],
//                   "acl": [{"name": "...", "level": 6, "privileges": "hex",
//                            "flags": 0}],
//                   "notes": [{"unid": "32 hex digits", "class": 1,
//                              "modified": [w0, w1], "sequence": 1,
//                              "sequence_time": [w0, w1], "deleted": false,
//                              "owner": "", "items": [ITEM...],
//                              "attachments": [{"name": "a.txt", "hex": "..."}]}],
//                              (an attachment's name UTF-8, stored as LMBCS)
//                   "filings": [{"folder": "unid", "note": "unid"}],
//                   "unread": {"CN=Jane Doe/O=Acme": ["unid", ...]}}]}
//
// ITEM: {"name": "Subject", "type": 1280, "flags": 4} with one value:
// "text" (UTF-8, stored as LMBCS), "texts" (a text list), "time" ([w0, w1]),
// "times" (a time list), "number", "records" (rich text, rich_text_json.h),
// or "hex" (the value bytes as they stand).
// "mail": true adds the mail design first. A note without "unid" gets a new
// one; "attachments" given as "text" or "file" (relative to the description)
// also get their $FILE item. A note's "body_html" (the HTML itself) or
// "body_html_file" (relative to the description, images beside it) becomes
// its rich-text "Body" through the HTML import; a dump shows it as records.
// "body_mime" (the message) or "body_mime_file" becomes a native MIME body;
// a dump shows such a body as "body_mime". "ole_objects" become compound
// files kept as attachments, named by $OLEOBJINFO items
// (tools/nsfseed/ole_seed.h); a dump shows their items and attachments.
#pragma once

#include <cjson/cJSON.h>

#include <string>

#include "notes/nsf_store.h"

namespace nsftools {

struct ToolError {
    std::string text;
};

std::string Hex(const std::string& bytes);
// Throws ToolError naming where for bad digits.
std::string Unhex(const std::string& hex, const std::string& where);

// UNID as 32 upper-case hex digits: the file words high, low, then the note's.
std::string UnidText(const notes::UNID& unid);
notes::UNID UnidFromText(const std::string& text, const std::string& where);

cJSON* TimeJson(const notes::TIMEDATE& t);
notes::TIMEDATE TimeFromJson(const cJSON* json, const std::string& where);

// An attachment's name in JSON: the UTF-8 of its LMBCS bytes when they
// convert back the same, else the bytes as they stand; and the LMBCS a
// JSON name stands for (a name that is no UTF-8 as it stands).
std::string NameToJson(const std::string& lmbcs);
std::string NameFromJson(const std::string& text);

cJSON* ItemToJson(const notes::StoredItem& item);
notes::StoredItem ItemFromJson(const cJSON* json, const std::string& where);

// True for text a JSON string holds as it stands: valid UTF-8 without NUL.
bool IsJsonText(const std::string& bytes);

// A file's bytes, or with path "-" the standard input's; throws ToolError.
std::string ReadInput(const std::string& path);

}  // namespace nsftools
