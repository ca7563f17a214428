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

class FieldConverter {
public:
    explicit FieldConverter(const mdat& Record) {
        const char* Named = CharsetOfCodePage(Record.CodePage);
        Charset_ = Named && Record.CodePage != CP_UTF8 ? Named : "iso-8859-1";
    }

    template <size_t N>
    void operator()(char (&Field)[N]) {
        const std::string_view Text(Field, strnlen(Field, N));
        if (IsValidUtf8(Text)) return;
        std::string Utf8;
        if (!CharsetToUtf8(Text, Charset_, Utf8)) return;
        CopyText(Field, N, Utf8);
        ++Converted_;
    }

    int Converted() const { return Converted_; }

private:
    const char* Charset_;
    int Converted_ = 0;
};

void ConvertRecipients(mdat& Record, FieldConverter& Convert) {
    for (int I = 0; I < Record.nrecip && I < MAX_RECIPS; ++I) {
        if (!Record.RecipList[I]) continue;
        Convert(Record.RecipList[I]->RecipName);
        Convert(Record.RecipList[I]->RecipEmail);
    }
}

}  // namespace

}  // namespace velcore_intl

using namespace velcore_intl;

int com_CharConvert(mdat* Record, const char* /*WorkDir*/) {
    if (!Record) return 0;
    FieldConverter Convert(*Record);
    Convert(Record->SenderName);
    Convert(Record->SenderEmail);
    Convert(Record->OnBehalfOf);
    Convert(Record->Subject);
    Convert(Record->GroupFolder);
    Convert(Record->FollowUpText);
    for (int I = 0; I < Record->nparts && I < MAX_PARTS; ++I)
        if (Record->PartList[I]) Convert(Record->PartList[I]->PartName);
    ConvertRecipients(*Record, Convert);
    return Convert.Converted();
}

int com_AddrCharConvert(mdat* Record) {
    if (!Record) return 0;
    FieldConverter Convert(*Record);
    mdat& R = *Record;
    for (auto* Field : {&R.FirstName, &R.LastName, &R.MiddleName, &R.NickName, &R.ApptTitle,
                        &R.Location, &R.Department, &R.Manager, &R.Assistant, &R.Spouse,
                        &R.Children, &R.Company, &R.BusinessStreet, &R.BusinessStreet2,
                        &R.BusinessCity, &R.BusinessState, &R.BusinessPostalCode,
                        &R.BusinessCountry, &R.EmailDisplayName, &R.HomeStreet, &R.HomeStreet2,
                        &R.HomeCity, &R.HomeState, &R.HomePostalCode, &R.HomeCountry,
                        &R.NamePrefix, &R.Suffix, &R.Categories, &R.AbookName, &R.DisplayName,
                        &R.Organizer, &R.OtherStreet, &R.OtherStreet2, &R.OtherCity,
                        &R.OtherState, &R.OtherPostalCode, &R.OtherCountry})
        Convert(*Field);
    Convert(R.Email);
    Convert(R.OrganizerEmail);
    Convert(R.Subject);
    for (int I = 0; I < R.breakouts && I < MAX_BREAKOUTS; ++I) {
        if (!R.BreakoutList[I]) continue;
        Convert(R.BreakoutList[I]->BoSubject);
        Convert(R.BreakoutList[I]->BoLocation);
    }
    ConvertRecipients(R, Convert);
    return Convert.Converted();
}
