/*
 * Converts MAPI property values to and from the JSON of the seed and dump tools. Keys are "0x"
 * plus eight hex digits for a plain tag, or "{GUID}/id:0x…/type" and "{GUID}/name:text/type" for a
 * named one. ValueFromJson allocates every buffer with MAPIAllocateMore on base, so all of it is
 * freed with that one block. ValueToJson builds a cJSON node the caller owns. Times are UTC with
 * up to seven fraction digits, and binaries are uppercase hex or a {"folder": path} reference
 * resolved through callbacks.
 */
#include "prop_json.h"

#include "hex_text.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "mapi/mapi_text.h"

namespace mapijson {

using namespace mapi;

namespace {

// Accepts only "0x" followed by hex digits up to the end: "0x1F" gives 31, while "0x" alone and
// "0x1G" fail.
bool ParseHexNumber(const std::string& text, unsigned long* out) {
    if (text.size() < 3 || text.compare(0, 2, "0x") != 0) return false;
    char* end = nullptr;
    *out = std::strtoul(text.c_str() + 2, &end, 16);
    return end && !*end;
}

// 100-ns ticks between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochTicks = 116444736000000000LL;

std::string FormatTime(const FILETIME& ft) {
    // The two halves combine into a signed tick count since 1601.
    auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    std::int64_t since = ticks - kEpochTicks;
    // Seconds round toward minus infinity so the fraction stays in 0..9999999: since = -5 gives
    // seconds -1 and fraction 9999995.
    std::int64_t seconds = since >= 0 ? since / 10000000 : -((-since + 9999999) / 10000000);
    std::int64_t fraction = since - seconds * 10000000;
    time_t t = static_cast<time_t>(seconds);
    struct tm utc;
    gmtime_r(&t, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::string out = text;
    // A zero fraction is left out, so whole seconds end in ":SSZ"; any other fraction prints with
    // all seven digits.
    if (fraction) {
        std::snprintf(text, sizeof text, ".%07" PRId64, fraction);
        out += text;
    }
    return out + "Z";
}

bool ParseTime(const std::string& text, FILETIME* ft) {
    int y, mo, d, h, mi, s, used = 0;
    // %n records how far the six fields reach, so the optional fraction and the closing "Z" can be
    // checked after them.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6) return false;
    std::int64_t fraction = 0;
    size_t at = static_cast<size_t>(used);
    // Up to seven digits are kept and shorter ones are padded: ".5" becomes 5000000 ticks, and
    // ".12345678" keeps 1234567 and drops the eighth digit.
    if (at < text.size() && text[at] == '.') {
        int digits = 0;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits)
            if (digits < 7) fraction = fraction * 10 + (text[at] - '0');
        for (; digits < 7; ++digits) fraction *= 10;
    }
    // Anything after the seconds and fraction other than a single "Z" rejects the text.
    if (text.substr(at) != "Z") return false;
    struct tm utc {};
    utc.tm_year = y - 1900;
    utc.tm_mon = mo - 1;
    utc.tm_mday = d;
    utc.tm_hour = h;
    utc.tm_min = mi;
    utc.tm_sec = s;
    // timegm reads the fields as UTC; the result is then shifted to ticks since 1601.
    std::int64_t ticks = static_cast<std::int64_t>(timegm(&utc)) * 10000000 + fraction + kEpochTicks;
    ft->dwLowDateTime = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ticks));
    ft->dwHighDateTime = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ticks) >> 32);
    return true;
}

// Allocates n items, or one when n is zero, as a child of base; an empty binary therefore still
// gets a non-null lpb.
template <typename T>
bool More(size_t n, void* base, T** out) {
    return Succeeded(MAPIAllocateMore(static_cast<ULONG>(sizeof(T) * (n ? n : 1)), base, reinterpret_cast<void**>(out)));
}

// Texts are converted from UTF-8 and copied with their terminator.
bool CopyText8(const std::string& utf8, void* base, char** out) {
    std::string bytes = Utf8ToAnsi(utf8);
    if (!More(bytes.size() + 1, base, out)) return false;
    std::memcpy(*out, bytes.c_str(), bytes.size() + 1);
    return true;
}

bool CopyText16(const std::string& utf8, void* base, char16_t** out) {
    std::u16string w = Utf8ToUtf16(utf8);
    if (!More(w.size() + 1, base, out)) return false;
    std::memcpy(*out, w.c_str(), (w.size() + 1) * sizeof(char16_t));
    return true;
}

// A binary is either hex text or an object {"folder": path} that folders turns into that folder's
// entry id. When no lookup is given, a folder reference fails.
bool CopyBinary(const cJSON* json, const FolderLookup& folders, void* base, SBinary* out, std::string* error) {
    std::string bytes;
    const cJSON* folder = cJSON_GetObjectItemCaseSensitive(json, "folder");
    if (cJSON_IsString(json)) {
        if (!sys::HexBytes(json->valuestring, &bytes)) return *error = "not hexadecimal", false;
    } else if (cJSON_IsString(folder)) {
        if (!folders || !folders(folder->valuestring, &bytes))
            return *error = std::string("no folder ") + folder->valuestring, false;
    } else {
        return *error = "a binary is hexadecimal text or {\"folder\": path}", false;
    }
    out->cb = static_cast<ULONG>(bytes.size());
    if (!More(bytes.size(), base, &out->lpb)) return false;
    // An empty binary keeps cb 0 and copies nothing.
    if (!bytes.empty()) std::memcpy(out->lpb, bytes.data(), bytes.size());
    return true;
}

}  // namespace

// Uppercase form with braces, the same text that ParseGuid reads back.
std::string FormatGuid(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

bool ParseGuid(const std::string& text, GUID* g) {
    unsigned d1, d2, d3, b[8];
    int used = 0;
    // %n must reach the end of the text, so anything after the closing brace rejects the GUID.
    if (std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &d1, &d2, &d3, &b[0], &b[1], &b[2],
                    &b[3], &b[4], &b[5], &b[6], &b[7], &used) != 11 ||
        static_cast<size_t>(used) != text.size())
        return false;
    g->Data1 = d1;
    g->Data2 = static_cast<std::uint16_t>(d2);
    g->Data3 = static_cast<std::uint16_t>(d3);
    for (int k = 0; k < 8; ++k) g->Data4[k] = static_cast<std::uint8_t>(b[k]);
    return true;
}

// A text not starting with "{" is a plain tag up to 0xFFFFFFFF. Otherwise the GUID ends at the
// first "/" and the type starts after the last one, so a name may itself hold "/":
// "{…}/name:a/b/0x001F" gives name "a/b" and type 0x001F.
bool ParseKey(const std::string& text, PropKey* key, std::string* error) {
    unsigned long n = 0;
    *key = PropKey{};
    if (text.empty() || text[0] != '{') {
        if (!ParseHexNumber(text, &n) || n > 0xFFFFFFFFul) return *error = "bad tag " + text, false;
        key->tag = static_cast<ULONG>(n);
        return true;
    }
    size_t first = text.find('/'), last = text.rfind('/');
    if (first == std::string::npos || first == last || !ParseGuid(text.substr(0, first), &key->guid) ||
        !ParseHexNumber(text.substr(last + 1), &n) || n > 0xFFFF)
        return *error = "bad named property " + text, false;
    key->named = true;
    key->tag = static_cast<ULONG>(n);
    std::string name = text.substr(first + 1, last - first - 1);
    // "id:" must be followed by a "0x" hex number, and "name:" needs at least one character after
    // it.
    if (name.compare(0, 3, "id:") == 0 && ParseHexNumber(name.substr(3), &n)) {
        key->kind = MNID_ID;
        key->id = static_cast<LONG>(n);
    } else if (name.compare(0, 5, "name:") == 0 && name.size() > 5) {
        key->kind = MNID_STRING;
        key->name = name.substr(5);
    } else {
        return *error = "bad property name in " + text, false;
    }
    return true;
}

// For a named key only the type from key.tag is printed, in four hex digits; ids print as at least
// four hex digits of their unsigned value.
std::string FormatKey(const PropKey& key) {
    char hex[16];
    if (!key.named) {
        std::snprintf(hex, sizeof hex, "0x%08X", key.tag);
        return hex;
    }
    std::snprintf(hex, sizeof hex, "0x%04X", PROP_TYPE(key.tag));
    std::string name;
    if (key.kind == MNID_ID) {
        char id[16];
        std::snprintf(id, sizeof id, "id:0x%04X", static_cast<unsigned>(key.id));
        name = id;
    } else {
        name = "name:" + key.name;
    }
    return FormatGuid(key.guid) + "/" + name + "/" + hex;
}

bool ValueFromJson(const cJSON* json, ULONG tag, const FolderLookup& folders, void* base, SPropValue* out,
                   std::string* error) {
    // out starts zeroed and carries the tag before any JSON is checked.
    std::memset(out, 0, sizeof *out);
    out->ulPropTag = tag;
    PropValueUnion& u = out->Value;
    ULONG type = PROP_TYPE(tag);
    bool multi = type & MV_FLAG;
    // A multi-valued tag needs a JSON array, and a single-valued one anything but an array.
    if (multi != static_cast<bool>(cJSON_IsArray(json))) return *error = "arrays are for multi-valued types", false;
    // Each helper writes its message to error and yields false when the JSON type does not match.
    auto needString = [&] { return cJSON_IsString(json) || (*error = "a text is expected", false); };
    auto needNumber = [&] { return cJSON_IsNumber(json) || (*error = "a number is expected", false); };
    int count = multi ? cJSON_GetArraySize(json) : 0;
    switch (type) {
    // The casts truncate the JSON double, so for example 3.7 stored as PT_LONG becomes 3.
    case PT_SHORT: return needNumber() && (u.i = static_cast<std::int16_t>(json->valuedouble), true);
    case PT_LONG: return needNumber() && (u.l = static_cast<LONG>(json->valuedouble), true);
    case PT_I8:
    case PT_CURRENCY: return needNumber() && (u.li = static_cast<std::int64_t>(json->valuedouble), true);
    case PT_FLOAT: return needNumber() && (u.flt = static_cast<float>(json->valuedouble), true);
    case PT_DOUBLE:
    case PT_APPTIME: return needNumber() && (u.dbl = json->valuedouble, true);
    case PT_BOOLEAN:
        if (!cJSON_IsBool(json)) return *error = "true or false is expected", false;
        u.b = cJSON_IsTrue(json) ? 1 : 0;
        return true;
    case PT_SYSTIME:
        return needString() && (ParseTime(json->valuestring, &u.ft) || (*error = "bad time", false));
    case PT_STRING8: return needString() && CopyText8(json->valuestring, base, &u.lpszA);
    case PT_UNICODE: return needString() && CopyText16(json->valuestring, base, &u.lpszW);
    case PT_BINARY: return CopyBinary(json, folders, base, &u.bin, error);
    case PT_CLSID:
        // The GUID lives in a MAPIAllocateMore block under base, because PT_CLSID holds only a
        // pointer.
        return needString() && More(1, base, &u.lpguid) &&
               (ParseGuid(json->valuestring, u.lpguid) || (*error = "bad GUID", false));
    // Each element must be a number; the first one that is not fails the whole value.
    case PT_MV_LONG: {
        u.MVl.cValues = static_cast<ULONG>(count);
        if (!More(static_cast<size_t>(count), base, &u.MVl.lpl)) return false;
        int k = 0;
        for (const cJSON* item = json->child; item; item = item->next, ++k) {
            if (!cJSON_IsNumber(item)) return *error = "a number is expected", false;
            u.MVl.lpl[k] = static_cast<LONG>(item->valuedouble);
        }
        return true;
    }
    case PT_MV_STRING8:
    case PT_MV_UNICODE: {
        // One count serves both string types through the MVszA member, and each element is
        // converted to the narrow or wide form the type asks for.
        u.MVszA.cValues = static_cast<ULONG>(count);
        if (!More(static_cast<size_t>(count), base, &u.MVszA.lppszA)) return false;
        int k = 0;
        for (const cJSON* item = json->child; item; item = item->next, ++k) {
            if (!cJSON_IsString(item)) return *error = "a text is expected", false;
            bool ok = type == PT_MV_STRING8 ? CopyText8(item->valuestring, base, &u.MVszA.lppszA[k])
                                            : CopyText16(item->valuestring, base, &u.MVszW.lppszW[k]);
            if (!ok) return false;
        }
        return true;
    }
    case PT_MV_BINARY: {
        u.MVbin.cValues = static_cast<ULONG>(count);
        // Each element goes through CopyBinary, so an array may mix hex texts and folder
        // references.
        if (!More(static_cast<size_t>(count), base, &u.MVbin.lpbin)) return false;
        int k = 0;
        for (const cJSON* item = json->child; item; item = item->next, ++k)
            if (!CopyBinary(item, folders, base, &u.MVbin.lpbin[k], error)) return false;
        return true;
    }
    default:
        *error = "unsupported property type";
        return false;
    }
}

// Returns a new node for the caller to own, or null for a type not listed.
cJSON* ValueToJson(const SPropValue& v, const FolderNaming& folders) {
    const PropValueUnion& u = v.Value;
    auto binary = [&](const SBinary& b) -> cJSON* {
        std::string path;
        // Binaries equal to a known folder entry id become {"folder": path}; all others become
        // uppercase hex.
        if (folders && folders(std::string(reinterpret_cast<const char*>(b.lpb), b.cb), &path)) {
            cJSON* ref = cJSON_CreateObject();
            cJSON_AddStringToObject(ref, "folder", path.c_str());
            return ref;
        }
        return cJSON_CreateString(
            sys::HexText(std::string_view(reinterpret_cast<const char*>(b.lpb), b.cb), sys::HexCase::kUpper).c_str());
    };
    cJSON* array = nullptr;
    switch (PROP_TYPE(v.ulPropTag)) {
    case PT_SHORT: return cJSON_CreateNumber(u.i);
    case PT_LONG: return cJSON_CreateNumber(u.l);
    case PT_I8:
    // 64-bit values pass through a double and keep their exact value only up to 2^53 in magnitude.
    case PT_CURRENCY: return cJSON_CreateNumber(static_cast<double>(u.li));
    case PT_FLOAT: return cJSON_CreateNumber(u.flt);
    case PT_DOUBLE:
    case PT_APPTIME: return cJSON_CreateNumber(u.dbl);
    case PT_BOOLEAN: return cJSON_CreateBool(u.b != 0);
    case PT_SYSTIME: return cJSON_CreateString(FormatTime(u.ft).c_str());
    case PT_STRING8: return cJSON_CreateString(AnsiToUtf8(u.lpszA).c_str());
    case PT_UNICODE: return cJSON_CreateString(Utf16ToUtf8(u.lpszW).c_str());
    case PT_BINARY: return binary(u.bin);
    case PT_CLSID: return cJSON_CreateString(FormatGuid(*u.lpguid).c_str());
    case PT_MV_LONG:
        array = cJSON_CreateArray();
        for (ULONG k = 0; k < u.MVl.cValues; ++k) cJSON_AddItemToArray(array, cJSON_CreateNumber(u.MVl.lpl[k]));
        return array;
    case PT_MV_STRING8:
        array = cJSON_CreateArray();
        for (ULONG k = 0; k < u.MVszA.cValues; ++k)
            cJSON_AddItemToArray(array, cJSON_CreateString(AnsiToUtf8(u.MVszA.lppszA[k]).c_str()));
        return array;
    case PT_MV_UNICODE:
        array = cJSON_CreateArray();
        for (ULONG k = 0; k < u.MVszW.cValues; ++k)
            cJSON_AddItemToArray(array, cJSON_CreateString(Utf16ToUtf8(u.MVszW.lppszW[k]).c_str()));
        return array;
    case PT_MV_BINARY:
        array = cJSON_CreateArray();
        for (ULONG k = 0; k < u.MVbin.cValues; ++k) cJSON_AddItemToArray(array, binary(u.MVbin.lpbin[k]));
        return array;
    default:
        return nullptr;
    }
}

}  // namespace mapijson
