#include "file_zones.h"

#include "text_buffer.h"
#include "velcore_intl.h"
#include "zones.h"

#include <unicode/unistr.h>
#include <unicode/vtzone.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace velcore_intl {

namespace {

// Defined zones are few (one per distinct block of the files a job reads),
// and a name once defined keeps its rules: its name holds a hash of them.
constexpr size_t kMaxFileZones = 1000;
// Rules are compared up to here (2038-01-01, milliseconds since 1970).
constexpr double kCompareUntilMillis = 2145916800000.0;

std::mutex& Guard() {
    static std::mutex guard;
    return guard;
}

std::map<std::string, std::unique_ptr<icu::VTimeZone>, std::less<>>& Defined() {
    static std::map<std::string, std::unique_ptr<icu::VTimeZone>, std::less<>> zones;
    return zones;
}

uint32_t Fnv1a(std::string_view text) {
    uint32_t hash = 2166136261u;
    for (const unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash;
}

// The block's parts (everything but its TZID and bookkeeping lines), which
// say what the zone is.
std::string RulesText(std::string_view block) {
    std::string rules;
    for (size_t pos = 0; pos < block.size();) {
        size_t end = block.find('\n', pos);
        if (end == std::string_view::npos) end = block.size();
        std::string_view line = block.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        if (line.empty() || line.rfind("TZID", 0) == 0 || line.rfind("LAST-MODIFIED", 0) == 0 ||
            line.rfind("TZURL", 0) == 0 || line.rfind("X-", 0) == 0)
            continue;
        rules.append(line).push_back('\n');
    }
    return rules;
}

// Whether the block's zone changes its clock as the named zone does from
// the block's first change (1970 at the earliest) to 2038.
bool SameAsNamed(const icu::VTimeZone& own, const char* tzid) {
    const NamedZone named = ZoneByName(tzid ? tzid : "");
    if (!named.zone || !*tzid) return false;
    double from = 0;  // 1970
    icu::TimeZoneTransition first;
    if (own.getNextTransition(-1e15, false, first) && first.getTime() > from) from = first.getTime();
    UErrorCode status = U_ZERO_ERROR;
    const bool same = own.hasEquivalentTransitions(*named.zone, from, kCompareUntilMillis, false, status);
    return U_SUCCESS(status) && same;
}

// Whether the block has a TZID and parts, each with the DTSTART,
// TZOFFSETFROM and TZOFFSETTO a zone needs (ICU's parser lets some blocks
// without them through as a zone it cannot use).
bool Complete(std::string_view block) {
    bool tzid = false, inPart = false;
    int parts = 0, fields = 0;
    for (size_t pos = 0; pos < block.size();) {
        size_t end = block.find('\n', pos);
        if (end == std::string_view::npos) end = block.size();
        const std::string_view line = block.substr(pos, end - pos);
        pos = end + 1;
        const auto begins = [&](std::string_view word) { return line.rfind(word, 0) == 0; };
        if (begins("TZID:")) tzid = true;
        if (begins("BEGIN:STANDARD") || begins("BEGIN:DAYLIGHT")) {
            inPart = true;
            fields = 0;
        } else if (begins("END:STANDARD") || begins("END:DAYLIGHT")) {
            if (!inPart || fields != 0b111) return false;
            inPart = false;
            ++parts;
        } else if (inPart) {
            if (begins("DTSTART")) fields |= 1;
            if (begins("TZOFFSETFROM:")) fields |= 2;
            if (begins("TZOFFSETTO:")) fields |= 4;
        }
    }
    return tzid && parts > 0 && !inPart;
}

}  // namespace

std::unique_ptr<icu::BasicTimeZone> FileZone(std::string_view name) {
    std::lock_guard<std::mutex> lock(Guard());
    const auto found = Defined().find(name);
    if (found == Defined().end()) return nullptr;
    return std::unique_ptr<icu::BasicTimeZone>(found->second->clone());
}

bool FileZoneBlock(std::string_view name, std::string& block) {
    std::unique_ptr<icu::BasicTimeZone> zone = FileZone(name);
    if (!zone) return false;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    static_cast<icu::VTimeZone&>(*zone).write(text, status);
    if (U_FAILURE(status)) return false;
    std::string written;
    text.toUTF8String(written);
    block.clear();
    for (size_t pos = 0; pos < written.size();) {
        size_t end = written.find('\n', pos);
        if (end == std::string::npos) end = written.size();
        std::string line = written.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.rfind("LAST-MODIFIED", 0) == 0 || line.rfind("TZURL", 0) == 0) continue;
        if (line.rfind("TZID", 0) == 0) line = "TZID:" + std::string(name);
        block += line + "\n";
    }
    return true;
}

}  // namespace velcore_intl

using namespace velcore_intl;

int com_DefineFileZone(const char* vTimeZone, const char* tzid, char* name, size_t nameCap) {
    CopyText(name, nameCap, "");
    if (!vTimeZone || !Complete(vTimeZone)) return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::VTimeZone> own(
        icu::VTimeZone::createVTimeZone(icu::UnicodeString::fromUTF8(vTimeZone), status));
    if (U_FAILURE(status) || !own || SameAsNamed(*own, tzid)) return 0;

    char hash[16];
    std::snprintf(hash, sizeof hash, "~%08x", Fnv1a(RulesText(vTimeZone)));
    const std::string defined = std::string(tzid ? tzid : "").substr(0, 60) + hash;
    if (defined.size() >= nameCap) return 0;
    own->setID(icu::UnicodeString::fromUTF8(defined));
    {
        std::lock_guard<std::mutex> lock(Guard());
        auto& zones = Defined();
        if (!zones.count(defined)) {
            if (zones.size() >= kMaxFileZones) return 0;
            zones.emplace(defined, std::move(own));
        }
    }
    CopyText(name, nameCap, defined);
    return 1;
}
