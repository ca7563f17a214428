/*
 * Reads a JSON record file into an mdat and tells which folder class the file belongs to.
 * ReadJsonRecord walks the top-level members in file order. The recipients, breakouts and parts
 * lists go through EachOf to their Add functions. Every other member goes to SetField, which finds
 * it in the field table and writes its bytes. The first error string stops the walk and is
 * returned, leaving whatever was already written in the record. Breakout and part files are taken
 * only from bare names beside the record file, and part contents are written to files under
 * workDir.
 */
#include "record_json.h"

#include "filetime_ticks.h"
#include "module.h"
#include "record_fields.h"
#include "velcore.h"

#include <cjson/cJSON.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>

namespace fs = std::filesystem;

namespace {

using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// Reads the whole file as bytes. A file that cannot be opened yields empty text, which cJSON_Parse
// rejects, so the caller sees a null root either way.
Json ParseFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return Json(in.bad() ? nullptr : cJSON_Parse(text.c_str()), cJSON_Delete);
}

struct Name {
    const char* text;
    int value;
};

// A member given as one of the names, or as a number.
bool NamedValue(const cJSON* item, std::initializer_list<Name> names, int* out) {
    // A number is taken as it is, without being checked against the names, so "type": 1 and a name
    // that maps to 1 give the same result.
    if (cJSON_IsNumber(item)) {
        *out = item->valueint;
        return true;
    }
    if (!cJSON_IsString(item)) return false;
    for (const Name& n : names)
        if (std::strcmp(item->valuestring, n.text) == 0) {
            *out = n.value;
            return true;
        }
    return false;
}

// "YYYY-MM-DDTHH:MM:SSZ" or "YYYY-MM-DD", UTC.
bool ParseDate(const char* text, FILETIME* out) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    const size_t length = std::strlen(text);
    // The date-only form must consume the whole text. "2024-03-01" matches with used 10, while
    // "2024-03-01T12:00:00Z" matches three fields but leaves used short, so it falls to the full
    // form. Trailing text after the Z fails both checks.
    const bool dateOnly = std::sscanf(text, "%4d-%2d-%2d%n", &y, &mo, &d, &used) == 3 &&
                          static_cast<size_t>(used) == length;
    if (!dateOnly && (std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &y, &mo, &d, &h, &mi, &s, &used) != 6 ||
                      static_cast<size_t>(used) != length))
        return false;
    using namespace std::chrono;
    const year_month_day day{year{y}, month{static_cast<unsigned>(mo)}, std::chrono::day{static_cast<unsigned>(d)}};
    // day.ok() rejects dates such as February 30. Years before 1601 are refused because the day
    // count below starts at 1601-01-01.
    if (!day.ok() || y < 1601 || h > 23 || mi > 59 || s > 59) return false;
    // For example, "1601-01-02T00:00:05Z" gives days 1 and seconds 86405, which are then scaled to
    // ticks.
    const auto days = (sys_days{day} - sys_days{year{1601} / January / 1}).count();
    const uint64_t seconds = static_cast<uint64_t>(days) * 86400 +
                             static_cast<uint64_t>(h * 3600 + mi * 60 + s);
    *out = TicksToFileTime(seconds * kTicksPerSecond);
    return true;
}

// A bare file name inside the record's directory: item data never chooses a
// path elsewhere.
std::string FixtureFile(const fs::path& recordFile, const std::string& name, std::string* error) {
    // On error an empty string is returned, and every caller tests for that instead of a flag. For
    // example, "../x" and "a/b" are both refused for their slash.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        *error = "file \"" + name + "\" is not a bare name";
        return "";
    }
    return (recordFile.parent_path() / name).string();
}

bool CopyText(char* field, size_t width, const char* text) {
    // Text must leave room for the terminator, so a field of width 64 takes at most 63 characters.
    // Longer text is refused rather than cut.
    if (std::strlen(text) >= width) return false;
    std::snprintf(field, width, "%s", text);
    return true;
}

std::string SetField(mdat& record, const cJSON* item) {
    const RecordField* field = FindRecordField(item->string);
    // item->string is the member's key, since items come from iterating the root object.
    if (!field) return std::string("unknown field \"") + item->string + "\"";
    void* at = FieldIn(record, *field);
    switch (field->kind) {
    case FieldKind::Text:
        if (cJSON_IsString(item) && CopyText(static_cast<char*>(at), field->width, item->valuestring)) return "";
        break;
    case FieldKind::Int:
        if (cJSON_IsNumber(item)) {
            const int value = item->valueint;
            std::memcpy(at, &value, sizeof value);
            return "";
        }
        break;
    case FieldKind::Short:
        if (cJSON_IsNumber(item)) {
            // Out-of-range values wrap under C++20 conversion rules, so 70000 is stored as 4464.
            const short value = static_cast<short>(item->valueint);
            std::memcpy(at, &value, sizeof value);
            return "";
        }
        break;
    case FieldKind::Date: {
        FILETIME date{};
        if (cJSON_IsString(item) && ParseDate(item->valuestring, &date)) {
            std::memcpy(at, &date, sizeof date);
            return "";
        }
        break;
    }
    }
    // Reached when the JSON type does not match the field's kind, or when the text or date is
    // refused.
    return std::string("bad value for ") + item->string;
}

const char* StringMember(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    // Missing or non-string members read as empty text. CopyText accepts empty text, but
    // FixtureFile refuses it.
    return cJSON_IsString(item) ? item->valuestring : "";
}

std::string AddRecipient(mdat& record, const cJSON* item) {
    // A recipient without a type or status defaults to to and none.
    int type = RECIP_TO, status = RESP_NONE;
    const cJSON* typeItem = cJSON_GetObjectItemCaseSensitive(item, "type");
    const cJSON* statusItem = cJSON_GetObjectItemCaseSensitive(item, "status");
    if (typeItem && !NamedValue(typeItem, {{"to", RECIP_TO}, {"cc", RECIP_CC}, {"bcc", RECIP_BCC},
                                           {"organizer", RECIP_ORGANIZER}}, &type))
        return "bad recipient type";
    if (statusItem && !NamedValue(statusItem, {{"none", RESP_NONE}, {"accepted", RESP_ACCEPTED},
                                               {"declined", RESP_DECLINED}, {"tentative", RESP_TENTATIVE}},
                                  &status))
        return "bad recipient status";
    mdat_recip* recip = com_AllocRecip(&record);
    if (!recip) return "too many recipients";
    if (!CopyText(recip->RecipName, sizeof recip->RecipName, StringMember(item, "name")) ||
        !CopyText(recip->RecipEmail, sizeof recip->RecipEmail, StringMember(item, "email")))
        return "recipient text too long";
    recip->RecipType = type;
    recip->RecipStatus = status;
    // nrecip grows only after both texts fit.
    ++record.nrecip;
    return "";
}

std::string AddBreakout(mdat& record, const cJSON* item, const fs::path& recordFile) {
    int type = BO_CHANGED;
    const cJSON* typeItem = cJSON_GetObjectItemCaseSensitive(item, "type");
    if (typeItem && !NamedValue(typeItem, {{"changed", BO_CHANGED}, {"deleted", BO_DELETED}}, &type))
        return "bad breakout type";
    mdat_breakout* bo = com_AllocBreakout(&record);
    if (!bo) return "too many breakouts";
    // The breakout is counted before its members are checked, so a later error leaves it counted
    // in the record.
    ++record.breakouts;
    bo->BoType = type;
    const std::pair<const char*, FILETIME*> dates[] = {{"orig", &bo->BoOrig}, {"start", &bo->BoStart},
                                                       {"end", &bo->BoEnd}};
    for (const auto& [name, date] : dates) {
        const char* text = StringMember(item, name);
        // Absent or empty dates leave the field as com_AllocBreakout left it; only given text is
        // parsed.
        if (*text && !ParseDate(text, date)) return std::string("bad breakout ") + name;
    }
    if (!CopyText(bo->BoSubject, sizeof bo->BoSubject, StringMember(item, "subject")) ||
        !CopyText(bo->BoLocation, sizeof bo->BoLocation, StringMember(item, "location")))
        return "breakout text too long";
    const std::pair<const char*, char*> files[] = {{"notesFile", bo->BoNotesFile},
                                                   {"attendeeFile", bo->BoAttendeeFile}};
    for (const auto& [name, field] : files) {
        const char* given = StringMember(item, name);
        // Empty file names are skipped here, so FixtureFile only sees names that were actually
        // given.
        if (!*given) continue;
        std::string error;
        const std::string path = FixtureFile(recordFile, given, &error);
        if (path.empty()) return error;
        if (!CopyText(field, sizeof bo->BoNotesFile, path.c_str())) return "breakout file path too long";
    }
    return "";
}

// The part's content from its file, or from its text.
bool FillPartFile(const cJSON* item, const fs::path& recordFile, const std::string& partFile,
                  std::string* error) {
    const cJSON* text = cJSON_GetObjectItemCaseSensitive(item, "text");
    // Inline text wins over a file: when "text" is a string, "file" is not read.
    if (cJSON_IsString(text)) {
        FILE* out = std::fopen(partFile.c_str(), "wb");
        const size_t length = std::strlen(text->valuestring);
        const bool written = out && std::fwrite(text->valuestring, 1, length, out) == length;
        // fclose runs only on an opened stream. A failed open, a short write and a failed close
        // all report the same error.
        if ((out && std::fclose(out) != 0) || !written) {
            *error = "cannot write " + partFile;
            return false;
        }
        return true;
    }
    // When neither member is given, the empty name makes FixtureFile fail, so a part needs one of
    // the two.
    const std::string source = FixtureFile(recordFile, StringMember(item, "file"), error);
    if (source.empty()) return false;
    if (com_fcopy(source.c_str(), partFile.c_str()) < 0) {
        *error = "cannot copy " + source;
        return false;
    }
    return true;
}

std::string AddPart(mdat& record, const cJSON* item, const fs::path& recordFile, const char* workDir) {
    int type = PART_FILE;
    const cJSON* typeItem = cJSON_GetObjectItemCaseSensitive(item, "type");
    if (typeItem && !NamedValue(typeItem, {{"text", PART_TEXT}, {"html", PART_HTML}, {"file", PART_FILE},
                                           {"headers", PART_HEADERS}, {"inline", PART_INLINE},
                                           {"skip", PART_SKIP}}, &type))
        return "bad part type";
    // The index is read before the count grows, so the first part's file takes index 0.
    const int index = record.nparts;
    mdat_part* part = com_AllocPart(&record);
    if (!part) return "too many parts";
    // Counted at once, so that the record's release removes its file.
    ++record.nparts;
    part->PartType = type;
    char partFile[4096];
    std::snprintf(partFile, sizeof partFile, PART_FILE_FORMAT, workDir, record.Gen, index);
    std::string error;
    if (!FillPartFile(item, recordFile, partFile, &error)) return error;
    int size = 0;
    // Len is taken from the file just written or copied, so inline text and copied files are
    // measured the same way.
    com_GetFileSize(partFile, &size);
    part->Len = size;
    if (!CopyText(part->PartName, sizeof part->PartName, StringMember(item, "name")) ||
        !CopyText(part->ContentId, sizeof part->ContentId, StringMember(item, "contentId")) ||
        !CopyText(part->Charset, sizeof part->Charset, StringMember(item, "charset")))
        return "part text too long";
    return "";
}

template <class Add>
std::string EachOf(const cJSON* list, const char* what, Add add) {
    // Entries are added in order, and the first failing one ends the loop, leaving earlier entries
    // in the record.
    if (!cJSON_IsArray(list)) return std::string(what) + " is not a list";
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, list) {
        if (!cJSON_IsObject(item)) return std::string("an entry of ") + what + " is not an object";
        std::string error = add(item);
        if (!error.empty()) return error;
    }
    return "";
}

}  // namespace

std::string ReadJsonRecord(const fs::path& file, mdat& record, const char* workDir) {
    const Json root = ParseFile(file);
    // This check also covers an unreadable or unparsable file, whose root is null.
    if (!cJSON_IsObject(root.get())) return "not a JSON object";
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, root.get()) {
        const std::string_view name = item->string;
        std::string error;
        if (name == "recipients") {
            error = EachOf(item, "recipients", [&](const cJSON* r) { return AddRecipient(record, r); });
        } else if (name == "breakouts") {
            error = EachOf(item, "breakouts", [&](const cJSON* b) { return AddBreakout(record, b, file); });
        } else if (name == "parts") {
            error = EachOf(item, "parts", [&](const cJSON* p) { return AddPart(record, p, file, workDir); });
        } else {
            error = SetField(record, item);
        }
        // The first error ends reading, and members after it are not applied.
        if (!error.empty()) return error;
    }
    return "";
}

int JsonRecordClass(const fs::path& file) {
    const Json root = ParseFile(file);
    const cJSON* type = cJSON_GetObjectItemCaseSensitive(root.get(), "ObjectType");
    // A missing or non-numeric ObjectType is treated as mail, and any unlisted number falls to
    // mail too.
    switch (cJSON_IsNumber(type) ? type->valueint : OBJ_MAIL) {
    case OBJ_CONTACT: return FCLASS_CONTACTS;
    case OBJ_APPT: return FCLASS_CALENDAR;
    case OBJ_TASK: return FCLASS_TASKS;
    default: return FCLASS_MAIL;
    }
}
