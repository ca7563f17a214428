/*
 * Shared helpers for moving between JSON descriptions and store values. TextAt and IntAt return a
 * fallback for an absent key and BoolAt returns false, while each throws a ToolError naming the
 * location for a wrong type. kItemFields maps each item key to its column, kind and default, and
 * drives the item insert in gwseed. Dates travel as "YYYY-MM-DD HH:MM:SS" text both ways through
 * ParseDate and DateText, and byte payloads as "text" when IsText accepts them, otherwise as
 * "hex", through BytesOf and AddBytes.
 */
#include "gw_json.h"

#include <cstdio>

#include "com/com_date.h"

namespace gwtools {

// Row order sets the column and placeholder order in MailboxSeeder::Item. The last number is the
// default for Int fields only, since the class default is applied by Item; the JSON key "end" is
// stored in column end_.
const ItemField kItemFields[] = {
    {"class", "class", FieldKind::Text, 0},
    {"box_type", "box_type", FieldKind::Int, 1},
    {"subject", "subject", FieldKind::Text, 0},
    {"body", "body", FieldKind::Text, 0},
    {"from", "from_text", FieldKind::Text, 0},
    {"sender_name", "sender_name", FieldKind::Text, 0},
    {"sender_email", "sender_email", FieldKind::Text, 0},
    {"delivered", "delivered", FieldKind::Date, 0},
    {"created", "created", FieldKind::Date, 0},
    {"priority", "priority", FieldKind::Int, 2},
    {"private", "private", FieldKind::Bool, 0},
    {"read", "read", FieldKind::Bool, 0},
    {"message_id", "message_id", FieldKind::Text, 0},
    {"view_name", "view_name", FieldKind::Text, 0},
    {"place", "place", FieldKind::Text, 0},
    {"start", "start", FieldKind::Date, 0},
    {"end", "end_", FieldKind::Date, 0},
    {"alarm", "alarm", FieldKind::Date, 0},
    {"due", "due", FieldKind::Date, 0},
    {"completed", "completed", FieldKind::Bool, 0},
    {"task_priority", "task_priority", FieldKind::Text, 0},
    {"task_priority_number", "task_priority_number", FieldKind::Int, 0},
    {"note_flag", "note_flag", FieldKind::Int, 0},
};
// Counted from the array, so a new row extends the item insert with no other change.
const size_t kItemFieldCount = sizeof kItemFields / sizeof kItemFields[0];

// Exactly six fields must be read: a seventh %c conversion catches trailing text, so a trailing Z
// after the seconds reads seven fields and a date without a time reads three, and both throw;
// CivilToDate must then accept the values.
com::DATE ParseDate(const std::string& text, const std::string& where) {
    com::CivilTime t;
    char tail = 0;
    com::DATE date = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                    &t.second, &tail) != 6 ||
        !com::CivilToDate(t, &date))
        throw ToolError{where + ": \"" + text + "\" is not a date \"YYYY-MM-DD HH:MM:SS\""};
    return date;
}

// Returns empty when the value cannot be turned into calendar time; otherwise zero-padded fields
// in the same form ParseDate reads back.
std::string DateText(com::DATE date) {
    com::CivilTime t;
    if (!com::DateToCivil(date, &t)) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

namespace {

// UTF-8 with no control characters but tab, CR and LF: an invalid sequence
// would not come back the same through UTF-16.
bool IsText(const std::string& bytes) {
    // A NUL, any other control byte except tab, CR and LF, or DEL makes the bytes binary, so
    // AddBytes writes hex for them.
    for (unsigned char c : bytes)
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) return false;
    return com::Utf16ToUtf8(com::Utf8ToUtf16(bytes)) == bytes;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Prefers "text" when both keys are present. Hex is read two digits per byte, high digit first, in
// either case, so "4a" and "4A" both give byte 0x4A; an odd length or a non-hex digit throws.
std::string BytesOf(const cJSON* object, const std::string& where) {
    const cJSON* text = cJSON_GetObjectItemCaseSensitive(object, "text");
    const cJSON* hex = cJSON_GetObjectItemCaseSensitive(object, "hex");
    if (cJSON_IsString(text)) return text->valuestring;
    if (!cJSON_IsString(hex)) throw ToolError{where + ": needs \"text\" or \"hex\""};
    std::string digits = hex->valuestring, bytes;
    if (digits.size() % 2) throw ToolError{where + ": odd number of hex digits"};
    for (size_t i = 0; i < digits.size(); i += 2) {
        int hi = HexDigit(digits[i]), lo = HexDigit(digits[i + 1]);
        if (hi < 0 || lo < 0) throw ToolError{where + ": bad hex digit"};
        bytes += static_cast<char>(hi << 4 | lo);
    }
    return bytes;
}

// The inverse of BytesOf: text when IsText accepts the bytes, otherwise hex. Bytes holding a NUL
// never reach the text branch, so c_str cannot cut them short.
void AddBytes(cJSON* object, const std::string& bytes) {
    if (IsText(bytes)) {
        cJSON_AddStringToObject(object, "text", bytes.c_str());
        return;
    }
    std::string hex = oetools::Hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    cJSON_AddStringToObject(object, "hex", hex.c_str());
}

// An absent key or a null object gives the fallback; a present non-text throws naming the location
// and the key.
std::string TextAt(const cJSON* object, const char* key, const std::string& where, const char* fallback) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!v) return fallback;
    if (!cJSON_IsString(v)) throw ToolError{where + ": \"" + key + "\" must be a text"};
    return v->valuestring;
}

// The number must survive a cast to long long unchanged: 3 passes, while 2.5 and "two" throw.
long long IntAt(const cJSON* object, const char* key, const std::string& where, long long fallback) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!v) return fallback;
    if (!cJSON_IsNumber(v) || v->valuedouble != static_cast<double>(static_cast<long long>(v->valuedouble)))
        throw ToolError{where + ": \"" + key + "\" must be a whole number"};
    return static_cast<long long>(v->valuedouble);
}

// Only JSON true and false count: an absent key is false, and 0 or 1 throw.
bool BoolAt(const cJSON* object, const char* key, const std::string& where) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!v) return false;
    if (!cJSON_IsBool(v)) throw ToolError{where + ": \"" + key + "\" must be true or false"};
    return cJSON_IsTrue(v);
}

}  // namespace gwtools
