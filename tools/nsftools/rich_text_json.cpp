#include "rich_text_json.h"

#include <memory>
#include <stdexcept>

#include "nsf_json.h"
#include "notes/notes_cd_layout.h"
#include "notes/notes_lmbcs.h"
#include "notes/notes_rich_text.h"

namespace nsftools {
namespace {

using namespace notes;

bool IsText(WORD type) { return type == SIG_CD_TEXT || type == SIG_CD_TEXT2; }

cJSON* RecordToJson(const char* record, WORD type, DWORD length) {
    cJSON* j = cJSON_CreateObject();
    const CdLayout* layout = FindCdLayout(type);
    CDFIELDS fields;
    if (!layout || StoredRecordRead(record, length, type, &fields) != NOERROR) {
        cJSON_AddStringToObject(j, "hex", Hex(std::string(record, length)).c_str());
        return j;
    }
    cJSON_AddStringToObject(j, "record", layout->name);
    cJSON* f = cJSON_AddObjectToObject(j, "fields");
    for (WORD i = 0; i < fields.Count; ++i) {
        const CDFIELD& field = fields.Field[i];
        if (field.Width <= 4) cJSON_AddNumberToObject(f, field.Name, field.Value);
        else cJSON_AddStringToObject(f, field.Name, Hex(std::string(record + field.Offset, field.Width)).c_str());
    }
    std::string variable(fields.Variable, fields.VariableLength), utf8, again;
    if (variable.empty()) return j;
    if (IsText(type) && variable.find('\0') == std::string::npos && LmbcsToUtf8(variable, &utf8) &&
        Utf8ToLmbcs(utf8, &again) && again == variable)
        cJSON_AddStringToObject(j, "text", utf8.c_str());
    else
        cJSON_AddStringToObject(j, "data", Hex(variable).c_str());
    return j;
}

std::string RecordFromJson(const cJSON* j, const std::string& where) {
    if (const cJSON* hex = cJSON_GetObjectItemCaseSensitive(j, "hex"); cJSON_IsString(hex))
        return Unhex(hex->valuestring, where);
    const cJSON* kind = cJSON_GetObjectItemCaseSensitive(j, "record");
    const CdLayout* layout = nullptr;
    if (cJSON_IsNumber(kind)) layout = FindCdLayout(static_cast<WORD>(kind->valueint));
    else if (cJSON_IsString(kind))
        for (const CdLayout& l : CdLayouts())
            if (std::string(l.name) == kind->valuestring) layout = &l;
    if (!layout) throw ToolError{where + ": a record needs \"hex\" or a \"record\" kind of the layout table"};
    std::string variable;
    if (const cJSON* text = cJSON_GetObjectItemCaseSensitive(j, "text"); cJSON_IsString(text)) {
        if (!Utf8ToLmbcs(text->valuestring, &variable)) throw ToolError{where + ": text is not UTF-8"};
    } else if (const cJSON* data = cJSON_GetObjectItemCaseSensitive(j, "data"); cJSON_IsString(data)) {
        variable = Unhex(data->valuestring, where);
    }
    std::string record;
    try {
        record = MakeCdRecord(layout->type, {}, variable);
    } catch (const std::invalid_argument&) {
        throw ToolError{where + ": " + layout->name + " too long for its header"};
    }
    const cJSON* f = nullptr;
    cJSON_ArrayForEach(f, cJSON_GetObjectItemCaseSensitive(j, "fields")) {
        const CdField* field = FindCdField(*layout, f->string);
        if (!field) throw ToolError{where + ": " + layout->name + " has no field " + f->string};
        std::string bytes;
        if (field->width <= 4 && cJSON_IsNumber(f)) {
            auto value = static_cast<unsigned long long>(f->valuedouble);
            for (WORD i = 0; i < field->width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        } else if (field->width > 4 && cJSON_IsString(f)) {
            bytes = Unhex(f->valuestring, where);
        }
        if (bytes.size() != field->width) throw ToolError{where + ": bad value of " + layout->name + "." + f->string};
        record.replace(field->offset, field->width, bytes);
    }
    return record;
}

}  // namespace

cJSON* RecordsToJson(const std::string& value) {
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> list(cJSON_CreateArray(), cJSON_Delete);
    STATUS walked = RichTextEnumerate(value.data(), static_cast<DWORD>(value.size()),
                                      [](const char* record, WORD type, DWORD length, void* out) -> STATUS {
                                          cJSON_AddItemToArray(static_cast<cJSON*>(out),
                                                               RecordToJson(record, type, length));
                                          return NOERROR;
                                      },
                                      list.get());
    if (walked != NOERROR) return nullptr;
    try {
        if (RecordsFromJson(list.get(), "") != value) return nullptr;
    } catch (const ToolError&) {
        return nullptr;
    }
    return list.release();
}

std::string RecordsFromJson(const cJSON* records, const std::string& where) {
    if (!cJSON_IsArray(records)) throw ToolError{where + ": records expected as a list"};
    std::string value;
    int n = 0;
    const cJSON* r = nullptr;
    cJSON_ArrayForEach(r, records) {
        std::string record = RecordFromJson(r, where + " record " + std::to_string(n++));
        value += record;
        if (record.size() % 2) value += '\0';
    }
    return value;
}

}  // namespace nsftools
