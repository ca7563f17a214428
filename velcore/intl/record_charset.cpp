// Record texts reach the writers as UTF-8. A reader that stored 8-bit text
// leaves it to these services: any text that is not valid UTF-8 is taken to
// be in the record's code page (ISO-8859-1 when unknown) and converted.
#include "codepage.h"
#include "text_buffer.h"
#include "velcore_intl.h"

#include <cstring>
#include <string>

namespace velcore_intl {

namespace {

// Converts fixed-size char fields of one record in place to UTF-8 and counts how many it changed,
// so one instance is shared across every field of a record.
class FieldConverter {
public:
    explicit FieldConverter(const mdat& record) {
        const char* named = CharsetOfCodePage(record.CodePage);
        // A record marked UTF-8, or one whose code page has no charset name, falls back to
        // ISO-8859-1, since text in it that fails the UTF-8 check cannot be read as UTF-8.
        charset_ = named && record.CodePage != CP_UTF8 ? named : "iso-8859-1";
    }

    template <size_t N>
    void operator()(char (&field)[N]) {
        // strnlen bounded by N keeps a field that fills its array without a terminator from being
        // read past its end.
        const std::string_view text(field, strnlen(field, N));
        // Valid UTF-8, which includes plain ASCII, is left as it is, so a second pass over the
        // same record changes nothing and counts nothing.
        if (IsValidUtf8(text)) return;
        std::string utf8;
        // When conversion fails the field keeps its original bytes and is not counted.
        if (!CharsetToUtf8(text, charset_, utf8)) return;
        // The converted text is written back within the field's own N bytes.
        CopyText(field, N, utf8);
        ++converted_;
    }

    int Converted() const { return converted_; }

private:
    const char* charset_;
    int converted_ = 0;
};

void ConvertRecipients(mdat& record, FieldConverter& convert) {
    // Both nrecip and MAX_RECIPS bound the loop, and null slots are skipped.
    for (int i = 0; i < record.nrecip && i < MAX_RECIPS; ++i) {
        if (!record.RecipList[i]) continue;
        convert(record.RecipList[i]->RecipName);
        convert(record.RecipList[i]->RecipEmail);
    }
}

}  // namespace

}  // namespace velcore_intl

using namespace velcore_intl;

// Returns how many fields were rewritten; a null record gives 0.
int com_CharConvert(mdat* record, const char* /*WorkDir*/) {
    if (!record) return 0;
    FieldConverter convert(*record);
    convert(record->SenderName);
    convert(record->SenderEmail);
    convert(record->OnBehalfOf);
    convert(record->Subject);
    convert(record->GroupFolder);
    convert(record->FollowUpText);
    for (int i = 0; i < record->nparts && i < MAX_PARTS; ++i)
        if (record->PartList[i]) convert(record->PartList[i]->PartName);
    ConvertRecipients(*record, convert);
    return convert.Converted();
}

int com_AddrCharConvert(mdat* record) {
    if (!record) return 0;
    FieldConverter convert(*record);
    mdat& r = *record;
    // Each entry points to a char array, so the template call still deduces that field's size.
    for (auto* field : {&r.FirstName, &r.LastName, &r.MiddleName, &r.NickName, &r.ApptTitle,
                        &r.Location, &r.Department, &r.Manager, &r.Assistant, &r.Spouse,
                        &r.Children, &r.Company, &r.BusinessStreet, &r.BusinessStreet2,
                        &r.BusinessCity, &r.BusinessState, &r.BusinessPostalCode,
                        &r.BusinessCountry, &r.EmailDisplayName, &r.HomeStreet, &r.HomeStreet2,
                        &r.HomeCity, &r.HomeState, &r.HomePostalCode, &r.HomeCountry,
                        &r.NamePrefix, &r.Suffix, &r.Categories, &r.AbookName, &r.DisplayName,
                        &r.Organizer, &r.OtherStreet, &r.OtherStreet2, &r.OtherCity,
                        &r.OtherState, &r.OtherPostalCode, &r.OtherCountry})
        convert(*field);
    convert(r.Email);
    convert(r.OrganizerEmail);
    convert(r.Subject);
    // Breakout subjects and locations are converted as well, bounded the same way as the
    // recipients.
    for (int i = 0; i < r.breakouts && i < MAX_BREAKOUTS; ++i) {
        if (!r.BreakoutList[i]) continue;
        convert(r.BreakoutList[i]->BoSubject);
        convert(r.BreakoutList[i]->BoLocation);
    }
    ConvertRecipients(r, convert);
    return convert.Converted();
}
