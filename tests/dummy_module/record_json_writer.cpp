// The test system's JSON record as a target writes it: the vocabulary of
// record_json.h, so that what it writes reads back as the same record.
#include "durable_file.h"
#include "filetime_ticks.h"
#include "module.h"
#include "record_fields.h"
#include "record_json.h"
#include "velcore.h"

#include <cjson/cJSON.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// "YYYY-MM-DDTHH:MM:SSZ", UTC, as the reader takes it.
std::string DateText(const FILETIME& date) {
    using namespace std::chrono;
    const uint64_t seconds = FileTimeTicks(date) / kTicksPerSecond;
    const sys_days day = sys_days{year{1601} / January / 1} + days{static_cast<long>(seconds / 86400)};
    const year_month_day ymd{day};
    const unsigned inDay = static_cast<unsigned>(seconds % 86400);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02uZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), inDay / 3600,
                  inDay / 60 % 60, inDay % 60);
    return text;
}

bool DateSet(const FILETIME& date) { return FileTimeTicks(date) != 0; }

// A record as a reset leaves it, which the reader starts each item from: a
// number that still holds its value there (0 mostly; normal priority, busy)
// is left out.
const mdat& Cleared() {
    static const std::unique_ptr<mdat> cleared = [] {
        auto record = std::make_unique<mdat>();
        com_Deallocate(record.get(), nullptr);  // clears it as a reset does, taking nothing
        return record;
    }();
    return *cleared;
}

void AddFields(cJSON* object, const mdat& record) {
    for (const RecordField& field : RecordFields()) {
        const void* value = FieldIn(record, field);
        const void* cleared = FieldIn(Cleared(), field);
        switch (field.kind) {
        case FieldKind::Text: {
            const char* text = static_cast<const char*>(value);
            const size_t length = strnlen(text, field.width);
            if (length) cJSON_AddStringToObject(object, field.name, std::string(text, length).c_str());
            break;
        }
        case FieldKind::Int: {
            int number = 0, usual = 0;
            std::memcpy(&number, value, sizeof number);
            std::memcpy(&usual, cleared, sizeof usual);
            if (number != usual || field.offset == offsetof(mdat, ObjectType))
                cJSON_AddNumberToObject(object, field.name, number);
            break;
        }
        case FieldKind::Short: {
            short number = 0, usual = 0;
            std::memcpy(&number, value, sizeof number);
            std::memcpy(&usual, cleared, sizeof usual);
            if (number != usual) cJSON_AddNumberToObject(object, field.name, number);
            break;
        }
        case FieldKind::Date: {
            FILETIME date{};
            std::memcpy(&date, value, sizeof date);
            if (DateSet(date)) cJSON_AddStringToObject(object, field.name, DateText(date).c_str());
            break;
        }
        }
    }
}

const char* NameOf(int value, std::initializer_list<std::pair<int, const char*>> names) {
    for (const auto& [number, name] : names)
        if (number == value) return name;
    return nullptr;
}

// A member as its name when it has one, else as its number.
void AddNamed(cJSON* object, const char* member, int value, std::initializer_list<std::pair<int, const char*>> names) {
    if (const char* name = NameOf(value, names)) cJSON_AddStringToObject(object, member, name);
    else cJSON_AddNumberToObject(object, member, value);
}

// Copies `source` to `target` under a temporary name, synced and renamed.
std::string CopyDurably(const std::string& source, const fs::path& target) {
    FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) {
        LogFileError("open", source, errno);
        return "cannot open " + source;
    }
    const std::string temporary = TemporaryNameFor(target.string());
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        const int error = errno;
        std::fclose(in);
        LogFileError("create", temporary, error);
        return "cannot create " + temporary;
    }
    char block[64 * 1024];
    bool copied = true;
    for (size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;)
        copied = copied && std::fwrite(block, 1, got, out) == got;
    copied = copied && !std::ferror(in);
    std::fclose(in);
    if (!copied) LogFileError("copy", source, errno ? errno : EIO);
    if (!CloseFileSynced(out, temporary) || !copied || !ReplaceFile(temporary, target.string())) {
        std::remove(temporary.c_str());
        return "cannot write " + target.string();
    }
    return "";
}

// A file beside the record: the record's name with `suffix`.
struct Beside {
    const fs::path& record;
    std::vector<fs::path>& written;

    std::string Copy(const std::string& source, const std::string& suffix, std::string* name) {
        const fs::path target = record.string() + suffix;
        if (std::string error = CopyDurably(source, target); !error.empty()) return error;
        written.push_back(target);
        *name = target.filename().string();
        return "";
    }
};

std::string AddParts(cJSON* object, const mdat& record, const char* workDir, Beside& beside) {
    if (record.nparts <= 0) return "";
    cJSON* parts = cJSON_AddArrayToObject(object, "parts");
    for (int i = 0; i < record.nparts && i < MAX_PARTS; ++i) {
        const mdat_part* p = record.PartList[i];
        if (!p) continue;
        cJSON* part = cJSON_CreateObject();
        cJSON_AddItemToArray(parts, part);
        AddNamed(part, "type", p->PartType,
                 {{PART_TEXT, "text"}, {PART_HTML, "html"}, {PART_FILE, "file"}, {PART_HEADERS, "headers"},
                  {PART_INLINE, "inline"}, {PART_SKIP, "skip"}});
        if (p->PartName[0]) cJSON_AddStringToObject(part, "name", p->PartName);
        if (p->ContentId[0]) cJSON_AddStringToObject(part, "contentId", p->ContentId);
        if (p->Charset[0]) cJSON_AddStringToObject(part, "charset", p->Charset);
        char partFile[4096];
        std::snprintf(partFile, sizeof partFile, PART_FILE_FORMAT, workDir ? workDir : "", record.Gen, i);
        std::string name;
        if (std::string error = beside.Copy(partFile, ".part" + std::to_string(i + 1), &name); !error.empty())
            return error;
        cJSON_AddStringToObject(part, "file", name.c_str());
    }
    return "";
}

std::string AddBreakouts(cJSON* object, const mdat& record, Beside& beside) {
    if (record.breakouts <= 0) return "";
    cJSON* list = cJSON_AddArrayToObject(object, "breakouts");
    for (int i = 0; i < record.breakouts && i < MAX_BREAKOUTS; ++i) {
        const mdat_breakout* bo = record.BreakoutList[i];
        if (!bo) continue;
        cJSON* item = cJSON_CreateObject();
        cJSON_AddItemToArray(list, item);
        AddNamed(item, "type", bo->BoType, {{BO_CHANGED, "changed"}, {BO_DELETED, "deleted"}});
        const std::pair<const char*, const FILETIME*> dates[] = {
            {"orig", &bo->BoOrig}, {"start", &bo->BoStart}, {"end", &bo->BoEnd}};
        for (const auto& [name, date] : dates)
            if (DateSet(*date)) cJSON_AddStringToObject(item, name, DateText(*date).c_str());
        if (bo->BoSubject[0]) cJSON_AddStringToObject(item, "subject", bo->BoSubject);
        if (bo->BoLocation[0]) cJSON_AddStringToObject(item, "location", bo->BoLocation);
        const std::string number = std::to_string(i + 1);
        const std::tuple<const char*, const char*, std::string> files[] = {
            {"notesFile", bo->BoNotesFile, ".bo" + number + ".notes"},
            {"attendeeFile", bo->BoAttendeeFile, ".bo" + number + ".attendees"}};
        for (const auto& [member, source, suffix] : files) {
            if (!*source) continue;
            std::string name;
            if (std::string error = beside.Copy(source, suffix, &name); !error.empty()) return error;
            cJSON_AddStringToObject(item, member, name.c_str());
        }
    }
    return "";
}

void AddRecipients(cJSON* object, const mdat& record) {
    if (record.nrecip <= 0) return;
    cJSON* list = cJSON_AddArrayToObject(object, "recipients");
    for (int i = 0; i < record.nrecip && i < MAX_RECIPS; ++i) {
        const mdat_recip* r = record.RecipList[i];
        if (!r) continue;
        cJSON* item = cJSON_CreateObject();
        cJSON_AddItemToArray(list, item);
        cJSON_AddStringToObject(item, "name", r->RecipName);
        cJSON_AddStringToObject(item, "email", r->RecipEmail);
        AddNamed(item, "type", r->RecipType,
                 {{RECIP_TO, "to"}, {RECIP_CC, "cc"}, {RECIP_BCC, "bcc"}, {RECIP_ORGANIZER, "organizer"}});
        AddNamed(item, "status", r->RecipStatus,
                 {{RESP_NONE, "none"}, {RESP_ACCEPTED, "accepted"}, {RESP_DECLINED, "declined"},
                  {RESP_TENTATIVE, "tentative"}});
    }
}

}  // namespace

std::string WriteJsonRecord(const fs::path& file, const mdat& record, const char* workDir) {
    std::vector<fs::path> written;
    Beside beside{file, written};
    const auto failed = [&](const std::string& error) {
        for (const fs::path& path : written) std::remove(path.c_str());
        return error;
    };
    Json root(cJSON_CreateObject(), cJSON_Delete);
    AddFields(root.get(), record);
    AddRecipients(root.get(), record);
    if (std::string error = AddBreakouts(root.get(), record, beside); !error.empty()) return failed(error);
    if (std::string error = AddParts(root.get(), record, workDir, beside); !error.empty()) return failed(error);

    const std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_Print(root.get()), cJSON_free);
    if (!text) return failed("the record does not print as JSON");
    const std::string temporary = TemporaryNameFor(file.string());
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        LogFileError("create", temporary, errno);
        return failed("cannot create " + temporary);
    }
    const size_t length = std::strlen(text.get());
    const bool put = std::fwrite(text.get(), 1, length, out) == length && std::fputc('\n', out) != EOF;
    if (!put) LogFileError("write", temporary, errno ? errno : EIO);
    if (!CloseFileSynced(out, temporary) || !put || !ReplaceFile(temporary, file.string())) {
        std::remove(temporary.c_str());
        return failed("cannot write " + file.string());
    }
    return "";
}
