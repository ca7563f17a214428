#include "nsf_json.h"
#include "rich_text_json.h"

#include <unicode/ustring.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "notes/notes_item_values.h"
#include "hex_text.h"
#include "notes/notes_lmbcs.h"

namespace nsftools {

using namespace notes;

std::string Hex(const std::string& bytes) { return sys::HexText(bytes); }

std::string Unhex(const std::string& hex, const std::string& where) {
    std::string bytes;
    if (!sys::HexBytes(hex, &bytes)) throw ToolError{where + ": not an even run of hex digits"};
    return bytes;
}

std::string UnidText(const UNID& unid) {
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", unid.File.Innards[1], unid.File.Innards[0],
                  unid.Note.Innards[1], unid.Note.Innards[0]);
    return text;
}

UNID UnidFromText(const std::string& text, const std::string& where) {
    std::string bytes = Unhex(text, where);
    if (bytes.size() != 16) throw ToolError{where + ": a UNID has 32 hex digits"};
    auto word = [&](size_t at) {
        DWORD w = 0;
        for (size_t i = 0; i < 4; ++i) w = w << 8 | static_cast<unsigned char>(bytes[at + i]);
        return w;
    };
    return UNID{TIMEDATE{{word(4), word(0)}}, TIMEDATE{{word(12), word(8)}}};
}

cJSON* TimeJson(const TIMEDATE& t) {
    cJSON* a = cJSON_CreateArray();
    cJSON_AddItemToArray(a, cJSON_CreateNumber(t.Innards[0]));
    cJSON_AddItemToArray(a, cJSON_CreateNumber(t.Innards[1]));
    return a;
}

TIMEDATE TimeFromJson(const cJSON* json, const std::string& where) {
    TIMEDATE t{};
    if (!cJSON_IsArray(json) || cJSON_GetArraySize(json) != 2) throw ToolError{where + ": a time is [w0, w1]"};
    for (int i = 0; i < 2; ++i) {
        const cJSON* w = cJSON_GetArrayItem(json, i);
        if (!cJSON_IsNumber(w) || w->valuedouble < 0 || w->valuedouble > 4294967295.0 ||
            w->valuedouble != std::floor(w->valuedouble))
            throw ToolError{where + ": a time word is a 32-bit number"};
        t.Innards[i] = static_cast<DWORD>(w->valuedouble);
    }
    return t;
}

namespace {

// UTF-8 for LMBCS bytes that come back the same, else nothing.
bool AsUtf8(const std::string& lmbcs, std::string* utf8) {
    std::string again;
    return LmbcsToUtf8(lmbcs, utf8) && Utf8ToLmbcs(*utf8, &again) && again == lmbcs;
}

std::string ToLmbcs(const cJSON* text, const std::string& where) {
    std::string lmbcs;
    if (!cJSON_IsString(text) || !Utf8ToLmbcs(text->valuestring, &lmbcs))
        throw ToolError{where + ": a text is a valid UTF-8 string"};
    return lmbcs;
}

}  // namespace

std::string NameToJson(const std::string& lmbcs) {
    std::string utf8;
    return AsUtf8(lmbcs, &utf8) ? utf8 : lmbcs;
}

std::string NameFromJson(const std::string& text) {
    std::string lmbcs;
    return Utf8ToLmbcs(text, &lmbcs) ? lmbcs : text;
}

cJSON* ItemToJson(const StoredItem& item) {
    cJSON* j = cJSON_CreateObject();
    std::string name;
    cJSON_AddStringToObject(j, "name", AsUtf8(item.name, &name) ? name.c_str() : item.name.c_str());
    cJSON_AddNumberToObject(j, "type", item.type);
    cJSON_AddNumberToObject(j, "flags", item.flags);
    std::vector<std::string> entries;
    std::vector<TIMEDATE> times;
    TIMEDATE t;
    double number = 0;
    std::string utf8;
    if (item.type == TYPE_COMPOSITE)
        if (cJSON* records = RecordsToJson(item.value)) {
            cJSON_AddItemToObject(j, "records", records);
            return j;
        }
    if (item.type == TYPE_TEXT && AsUtf8(item.value, &utf8)) {
        cJSON_AddStringToObject(j, "text", utf8.c_str());
        return j;
    }
    if (item.type == TYPE_TEXT_LIST && ReadTextList(item.value, &entries)) {
        cJSON* list = cJSON_CreateArray();
        bool ok = true;
        for (const std::string& e : entries) {
            ok = ok && AsUtf8(e, &utf8);
            cJSON_AddItemToArray(list, cJSON_CreateString(utf8.c_str()));
        }
        std::string again;
        if (ok && MakeTextList(entries, &again) && again == item.value) {
            cJSON_AddItemToObject(j, "texts", list);
            return j;
        }
        cJSON_Delete(list);
    }
    if (item.type == TYPE_TIME && ReadTime(item.value, &t)) {
        cJSON_AddItemToObject(j, "time", TimeJson(t));
        return j;
    }
    if (item.type == TYPE_TIME_RANGE && ReadTimeList(item.value, &times)) {
        cJSON* list = cJSON_CreateArray();
        for (const TIMEDATE& one : times) cJSON_AddItemToArray(list, TimeJson(one));
        cJSON_AddItemToObject(j, "times", list);
        return j;
    }
    if (item.type == TYPE_NUMBER && ReadNumber(item.value, &number) && std::isfinite(number)) {
        cJSON_AddNumberToObject(j, "number", number);
        return j;
    }
    cJSON_AddStringToObject(j, "hex", Hex(item.value).c_str());
    return j;
}

StoredItem ItemFromJson(const cJSON* json, const std::string& where) {
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(json, "name");
    if (!cJSON_IsString(name) || !*name->valuestring) throw ToolError{where + ": an item needs a name"};
    StoredItem item;
    item.name = ToLmbcs(name, where);
    std::string at = where + " item " + name->valuestring;
    item.flags = ITEM_SUMMARY;
    if (const cJSON* flags = cJSON_GetObjectItemCaseSensitive(json, "flags"); cJSON_IsNumber(flags))
        item.flags = static_cast<WORD>(flags->valueint);
    const cJSON* v = nullptr;
    if ((v = cJSON_GetObjectItemCaseSensitive(json, "text"))) {
        item.type = TYPE_TEXT;
        item.value = ToLmbcs(v, at);
    } else if ((v = cJSON_GetObjectItemCaseSensitive(json, "texts"))) {
        item.type = TYPE_TEXT_LIST;
        std::vector<std::string> entries;
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, v) entries.push_back(ToLmbcs(e, at));
        if (!MakeTextList(entries, &item.value)) throw ToolError{at + ": text list too long"};
    } else if ((v = cJSON_GetObjectItemCaseSensitive(json, "time"))) {
        item.type = TYPE_TIME;
        item.value = MakeTime(TimeFromJson(v, at));
    } else if ((v = cJSON_GetObjectItemCaseSensitive(json, "times"))) {
        item.type = TYPE_TIME_RANGE;
        std::vector<TIMEDATE> times;
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, v) times.push_back(TimeFromJson(e, at));
        if (times.size() > 0xFFFF) throw ToolError{at + ": time list too long"};
        item.value = MakeTimeList(times);
    } else if ((v = cJSON_GetObjectItemCaseSensitive(json, "number"))) {
        if (!cJSON_IsNumber(v)) throw ToolError{at + ": number expected"};
        item.type = TYPE_NUMBER;
        item.value.assign(reinterpret_cast<const char*>(&v->valuedouble), sizeof(double));
    } else if ((v = cJSON_GetObjectItemCaseSensitive(json, "records"))) {
        item.type = TYPE_COMPOSITE;
        item.value = RecordsFromJson(v, at);
    } else if ((v = cJSON_GetObjectItemCaseSensitive(json, "hex"))) {
        if (!cJSON_IsString(v)) throw ToolError{at + ": hex expected"};
        item.value = Unhex(v->valuestring, at);
    } else {
        throw ToolError{at + ": needs a value"};
    }
    if (const cJSON* type = cJSON_GetObjectItemCaseSensitive(json, "type"); cJSON_IsNumber(type))
        item.type = static_cast<WORD>(type->valueint);
    return item;
}

bool IsJsonText(const std::string& bytes) {
    if (bytes.find('\0') != std::string::npos || bytes.size() > 0x7FFFFFFF) return false;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

std::string ReadInput(const std::string& path) {
    std::ostringstream all;
    if (path == "-") {
        all << std::cin.rdbuf();
        return all.str();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError{"cannot read " + path};
    all << in.rdbuf();
    if (in.bad()) throw ToolError{"cannot read " + path};
    return all.str();
}

}  // namespace nsftools
