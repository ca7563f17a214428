/*
 * Reads a message's named properties into its mdat record, and rewrites a meeting request's body
 * part. Each reader builds MAPI names, either numeric ids in a property set or the "Keywords"
 * string name. ReadNamed turns those names into the store's tags and fetches all their values in
 * one GetProps call. The reader then copies each value whose type matches the one expected into an
 * mdat field. WriteMeetingNotice reads the appointment's start, end and location the same way,
 * puts a notice built from them in front of the body part's file through a work file in WorkDir,
 * and retypes the record's HTML parts as file parts.
 */
#include "mapi_named_fields.h"

#include "mapi/mapi_text.h"
#include "mapi_handles.h"
#include "mapi_session.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace mapi;

// These property sets are shared with other files through the header's extern declarations; the
// public-strings set below stays local to this file.
GUID PsetidAppointment{0x00062002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
GUID PsetidCommon{0x00062008, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
GUID PsetidTask{0x00062003, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
GUID PsetidMeeting{0x6ED8DA90, 0x450B, 0x101B, {0x98, 0xDA, 0x00, 0xAA, 0x00, 0x3F, 0x13, 0x05}};
const GUID PsetidAddress{0x00062004, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

GUID PsetidPublicStrings{0x00020329, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// These are the limits passed to com_strncpy: 127 for Categories (or less when the field is
// smaller), and 63 for the follow-up text and the location.
constexpr size_t kCategoriesCap = 127;
constexpr size_t kShortTextCap = 63;

// The values of named properties; null when the names did not resolve or
// the values could not be read.
MapiProps ReadNamed(IMessage* message, std::vector<MAPINAMEID> names, const std::vector<ULONG>& types,
                    ULONG* count, HRESULT* result) {
    // GetIDsFromNames takes an array of pointers. Because names is a by-value copy owned by this
    // call, the pointers stay valid until GetProps has run.
    std::vector<MAPINAMEID*> pointers;
    for (MAPINAMEID& n : names) pointers.push_back(&n);
    SPropTagArray* ids = nullptr;
    *result = message->GetIDsFromNames(static_cast<ULONG>(pointers.size()), pointers.data(), 0, &ids);
    // The tag array goes into a MapiProps holder, as the values do below, so the function owns it
    // on both return paths.
    MapiProps heldIds(reinterpret_cast<SPropValue*>(ids));
    // With MAPI_W_ERRORS_RETURNED the tags still come back; a name that did not resolve is typed
    // PT_ERROR.
    if ((*result != S_OK && *result != MAPI_W_ERRORS_RETURNED) || !ids) return nullptr;
    std::vector<ULONG> tags(ids->aulPropTag, ids->aulPropTag + ids->cValues);
    // Each resolved tag takes the caller's type, and PT_UNSPECIFIED asks for the value as stored.
    // PT_ERROR tags stay as they are, so GetProps answers an error for that slot. Types beyond the
    // number of tags are ignored.
    for (size_t i = 0; i < tags.size() && i < types.size(); ++i)
        if (PROP_TYPE(tags[i]) != PT_ERROR) tags[i] = CHANGE_PROP_TYPE(tags[i], types[i]);
    SPropTagArray asked{static_cast<ULONG>(tags.size()), tags.data()};
    SPropValue* values = nullptr;
    *result = message->GetProps(&asked, 0, count, &values);
    MapiProps held(values);
    // A partial answer is kept: missing values carry type PT_ERROR, and PresentNamed rejects them.
    if (*result != S_OK && *result != MAPI_W_ERRORS_RETURNED) return nullptr;
    return held;
}

// Returns the i-th value only when the array exists, i is below count and the value has the
// expected type. Otherwise it returns null, which leaves the caller's field untouched. A date
// stored as some other type is skipped, for example.
const SPropValue* PresentNamed(const SPropValue* values, ULONG count, ULONG i, ULONG type) {
    return values && i < count && PROP_TYPE(values[i].ulPropTag) == type ? &values[i] : nullptr;
}

// The follow-up text and date are cleared first so that they never carry over when absent. The
// start, end and reminder are only overwritten when present. The text is asked for as PT_UNICODE;
// the three dates are read as stored and accepted only when they are PT_SYSTIME.
void ReadNamedFollowUp(IMessage* message, mdat* record) {
    record->FollowUpText[0] = 0;
    record->FollowUpDate = FILETIME{};
    ULONG count = 0;
    HRESULT result = S_OK;
    MapiProps values = ReadById(message,
                                {{&PsetidCommon, 0x8530, PT_UNICODE},
                                 {&PsetidCommon, 0x8502, PT_UNSPECIFIED},
                                 {&PsetidTask, 0x8104, PT_UNSPECIFIED},
                                 {&PsetidTask, 0x8105, PT_UNSPECIFIED}},
                                &count, &result);
    const SPropValue* v = values.get();
    if (const SPropValue* text = PresentNamed(v, count, 0, PT_UNICODE))
        com_strncpy(record->FollowUpText, PropText(*text).c_str(), kShortTextCap);
    // The due date also becomes the reminder time.
    if (const SPropValue* due = PresentNamed(v, count, 1, PT_SYSTIME)) {
        record->FollowUpDate = due->Value.ft;
        record->ReminderTime = due->Value.ft;
    }
    if (const SPropValue* start = PresentNamed(v, count, 2, PT_SYSTIME)) record->StartDate = start->Value.ft;
    if (const SPropValue* end = PresentNamed(v, count, 3, PT_SYSTIME)) record->EndDate = end->Value.ft;
}

// The meeting's local time as the notice shows it.
std::string NoticeTime(const FILETIME& utc) {
    FILETIME local{};
    com_FileTimeToLocalFileTime(&utc, &local);
    // When the UTC time falls in daylight saving time, the local time is moved by the session's
    // DST offset, taken as a positive amount.
    if (com_DateIsDST(&utc, nullptr)) com_OffsetFileTimeVal(&local, std::abs(Session().dstOffset));
    // The buffer starts empty, so a conversion that writes nothing yields an empty time in the
    // notice.
    char text[64] = "";
    com_FileTimeToText(&local, text, sizeof text);
    return text;
}

}  // namespace

// Each wanted id becomes an MNID_ID name in its set, with its type kept at the same index, so
// value i of the result answers wanted[i]. The const_cast is needed because MAPINAMEID holds a
// non-const GUID pointer.
MapiProps ReadById(IMessage* message, const std::vector<NamedId>& wanted, ULONG* count, HRESULT* result) {
    std::vector<MAPINAMEID> names;
    std::vector<ULONG> types;
    for (const NamedId& w : wanted) {
        MAPINAMEID n{const_cast<GUID*>(w.set), MNID_ID, {}};
        n.Kind.lID = w.id;
        names.push_back(n);
        types.push_back(w.type);
    }
    return ReadNamed(message, names, types, count, result);
}

// Reads "Keywords" as stored. Unicode values are joined through UTF-8, and 8-bit values are
// converted from ISO-8859-1. Any other type, or no value, leaves Categories unchanged. Example:
// {"Red","Blue"} joins to "Red;Blue;" and ends as "Red;Blue".
void ReadCategories(IMessage* message, mdat* record) {
    // keywords must outlive ReadNamed, because the name points into its buffer.
    std::u16string keywords = u"Keywords";
    MAPINAMEID name{&PsetidPublicStrings, MNID_STRING, {}};
    name.Kind.lpwstrName = keywords.data();
    ULONG count = 0;
    HRESULT result = S_OK;
    MapiProps values = ReadNamed(message, {name}, {PT_UNSPECIFIED}, &count, &result);
    if (!values || count < 1) return;
    const SPropValue& v = values.get()[0];
    std::string joined;
    if (PROP_TYPE(v.ulPropTag) == PT_MV_UNICODE) {
        for (ULONG i = 0; i < v.Value.MVszW.cValues; ++i) joined += Utf16ToUtf8(v.Value.MVszW.lppszW[i]) + ";";
    } else if (PROP_TYPE(v.ulPropTag) == PT_MV_STRING8) {
        for (ULONG i = 0; i < v.Value.MVszA.cValues; ++i) joined += std::string(v.Value.MVszA.lppszA[i]) + ";";
        // The 8-bit join is cut to kCategoriesCap + 1 bytes before conversion, leaving room for
        // the separator that pop_back removes.
        joined = CodePageToUtf8(joined.substr(0, kCategoriesCap + 1), CP_ISO_8859_1);
    } else {
        return;
    }
    // Drops the ';' added after the last value.
    if (!joined.empty()) joined.pop_back();
    // Copies at most 127 bytes, or fewer when the Categories field is smaller.
    com_strncpy(record->Categories, joined.c_str(), std::min(kCategoriesCap, sizeof record->Categories - 1));
}


// Categories are read first, then the follow-up fields; each read stands alone, and a failure in
// one does not stop the other.
void ReadNamedFields(IMessage* Message, mdat* Record) {
    ReadCategories(Message, Record);
    ReadNamedFollowUp(Message, Record);
}

void WriteMeetingNotice(IMessage* Message, mdat* Record, int BodyPart, const char* WorkDir) {
    ULONG count = 0;
    HRESULT result = S_OK;
    MapiProps values = ReadById(Message,
                                {{&PsetidAppointment, 0x820D, PT_UNSPECIFIED},
                                 {&PsetidAppointment, 0x820E, PT_UNSPECIFIED},
                                 {&PsetidAppointment, 0x8208, PT_UNICODE}},
                                &count, &result);
    // When the appointment values cannot be read, neither the record nor the body part changes.
    if (!values) {
        com_Log("VL Warning: Cannot obtain named properties (1): %lu", static_cast<unsigned long>(result));
        return;
    }
    const SPropValue* v = values.get();
    if (const SPropValue* start = PresentNamed(v, count, 0, PT_SYSTIME)) Record->StartDate = start->Value.ft;
    if (const SPropValue* end = PresentNamed(v, count, 1, PT_SYSTIME)) Record->EndDate = end->Value.ft;
    if (const SPropValue* where = PresentNamed(v, count, 2, PT_UNICODE))
        com_strncpy(Record->Location, PropText(*where).c_str(), kShortTextCap);

    // An out-of-range part or a part file that cannot be opened leaves the body as it is, though
    // the start, end and location set above remain.
    if (BodyPart < 0 || BodyPart >= Record->nparts) return;
    char BodyFile[1024];
    // PART_FILE_FORMAT builds the part's file path from WorkDir, the record's Gen and the part
    // index.
    std::snprintf(BodyFile, sizeof BodyFile, PART_FILE_FORMAT, WorkDir, Record->Gen, BodyPart);
    std::FILE* in = std::fopen(BodyFile, "rb");
    if (!in) return;
    // The notice and the original body go into mtgreq.tmp, which then takes the part file's place.
    const std::string work = std::string(WorkDir) + "mtgreq.tmp";
    std::FILE* out = std::fopen(work.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return;
    }
    std::string notice =
        "Dear User:\r\n\r\nYour Exchange/Outlook email has been migrated.  Please note that this is a\r\n"
        "meeting invitation sent prior to the migration, and could not be converted to a meeting\r\n"
        "request in your target system.  Please contact the meeting owner to resend you this\r\n"
        "invitation, or create a calendar entry yourself.\r\n\r\n";
    notice += "Start Time: " + NoticeTime(Record->StartDate) + "\r\nEnd Time: " + NoticeTime(Record->EndDate) +
              "\r\n";
    // Location has no reset here, so a message without one shows what the record already held.
    notice += std::string("Location: ") + Record->Location + "\r\n\r\nOriginal Message:\r\n\r\n";
    bool ok = std::fwrite(notice.data(), 1, notice.size(), out) == notice.size();
    std::vector<char> chunk(16384);
    // The original body is copied after the notice in 16 KB chunks, stopping at the first short
    // write.
    for (size_t got; ok && (got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0;)
        ok = std::fwrite(chunk.data(), 1, got, out) == got;
    // A read error also counts as failure; both files are closed before the outcome is decided.
    ok = !std::ferror(in) && ok;
    std::fclose(in);
    ok = std::fclose(out) == 0 && ok;
    // On any failure the work file is removed, and the part's length and the types of the parts
    // are left unchanged.
    if (!ok || std::remove(BodyFile) != 0 || std::rename(work.c_str(), BodyFile) != 0) {
        com_Log("VL Warning: unable to write the meeting notice into %s", BodyFile);
        std::remove(work.c_str());
        return;
    }
    // The length is refreshed because the notice made the file longer.
    com_GetFileSize(BodyFile, &Record->PartList[BodyPart]->Len);
    // Every HTML part of the record, not just one, is retyped as a file part named "Original
    // Message.htm".
    for (int i = 0; i < Record->nparts; ++i) {
        mdat_part* part = Record->PartList[i];
        if (part->PartType != PART_HTML) continue;
        part->PartType = PART_FILE;
        com_strncpy(part->PartName, "Original Message.htm", sizeof part->PartName - 1);
    }
}
