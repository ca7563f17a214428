/*
 * Builds one constant table that ties each settable record field's name to three things: its byte
 * offset inside mdat, its byte width when it is text, and how its bytes are to be read.
 * FindRecordField searches that table by exact name, and RecordFields hands out the whole of it.
 * Callers then reach a field's bytes through FieldIn with the entry's offset.
 */
#include "record_fields.h"

#include <algorithm>
#include <iterator>

namespace {

// Each macro turns a member name into its own spelling plus its offset. For example, TEXT(Subject)
// gives {"Subject", offsetof(mdat, Subject), sizeof(mdat::Subject), Text}, so a text width follows
// the member's declared size. Number and date kinds record width 0, since the size written comes
// from the value's own type.
#define TEXT(f) RecordField{#f, offsetof(mdat, f), sizeof(mdat::f), FieldKind::Text}
#define INT(f) RecordField{#f, offsetof(mdat, f), 0, FieldKind::Int}
#define SHORT(f) RecordField{#f, offsetof(mdat, f), 0, FieldKind::Short}
#define DATE(f) RecordField{#f, offsetof(mdat, f), 0, FieldKind::Date}

// Every text, number and date field of the record; the element lists, the
// hash, Gen and the reserved stretches are not set by name.
constexpr RecordField kFields[] = {
    INT(ObjectType), INT(TargetSystem), INT(SourceSystem), TEXT(GroupFolder), TEXT(SenderName),
    TEXT(SenderEmail), TEXT(OnBehalfOf), TEXT(Subject), DATE(CreateDate), DATE(MsgDate),
    INT(Priority), INT(MsgUnRead), TEXT(MessageId), INT(flagged), TEXT(MsgFile), INT(Forwarded),
    INT(Replied), INT(CodePage), TEXT(UNID), TEXT(FollowUpText), DATE(FollowUpDate),
    INT(FollowUpStatus), TEXT(MsgCharset), INT(DateDefaulted), TEXT(FirstName), TEXT(LastName),
    TEXT(MiddleName), TEXT(NickName), TEXT(ApptTitle), TEXT(Location), TEXT(Department),
    TEXT(Manager), TEXT(Assistant), TEXT(BusinessPhone), TEXT(HomePhone), TEXT(OtherPhone),
    TEXT(BusinessPhone2), TEXT(AssistantPhone), TEXT(DirectPhone), TEXT(BusinessFax), TEXT(HomeFax),
    TEXT(DirectFax), TEXT(MobilePhone), TEXT(Spouse), TEXT(Children), TEXT(Company),
    TEXT(BusinessStreet), TEXT(BusinessStreet2), TEXT(BusinessCity), TEXT(BusinessState),
    TEXT(BusinessPostalCode), TEXT(BusinessCountry), TEXT(Email), TEXT(EmailDisplayName),
    TEXT(Email2), TEXT(Email3), INT(entry_type), TEXT(Pager), TEXT(WebPage), TEXT(Birthday),
    TEXT(HomeStreet), TEXT(HomeStreet2), TEXT(HomeCity), TEXT(HomeState), TEXT(HomePostalCode),
    TEXT(HomeCountry), TEXT(NamePrefix), TEXT(Suffix), TEXT(Categories), TEXT(AbookName),
    TEXT(Anniversary), TEXT(DisplayName), SHORT(ApptType), DATE(StartDate), DATE(EndDate),
    DATE(CompleteDate), SHORT(Private), SHORT(freetime), SHORT(Recur_Type), INT(Interval),
    INT(Index), INT(DaysOfWeek), INT(Month), INT(Day), INT(EndType), INT(Occurrences),
    DATE(RecurEnd), INT(percent), INT(NotesCalValue), TEXT(Organizer), INT(Reminder),
    INT(Reminder_Period), INT(IsOrganizer), TEXT(DeliveredTo), TEXT(SeriesKey), INT(TextConverted),
    TEXT(HomePhone2), TEXT(ArchiveProps), DATE(ReminderTime), TEXT(OrganizerEmail), INT(AllDay),
    TEXT(RRuleText), INT(TaskStatus), TEXT(BlogSite), INT(Importance), TEXT(TimeZoneName),
    INT(TZBias), INT(TZStdBias), INT(TZDstBias), DATE(TZStdDate), DATE(TZDstDate), DATE(RecurStart),
    INT(NoticeType), TEXT(OtherStreet), TEXT(OtherStreet2), TEXT(OtherCity), TEXT(OtherState),
    TEXT(OtherPostalCode), TEXT(OtherCountry), INT(ResponseRequested), INT(AllowCounter),
    INT(FolderTotal), TEXT(IMAddress),
};

#undef TEXT
#undef INT
#undef SHORT
#undef DATE

}  // namespace

// This is a linear scan with a case-sensitive whole-string comparison, so "subject" does not find
// Subject.
const RecordField* FindRecordField(std::string_view name) {
    const auto found = std::find_if(std::begin(kFields), std::end(kFields),
                                    [&](const RecordField& f) { return name == f.name; });
    // The returned pointer points into the static table and stays valid for the program's whole
    // run.
    return found == std::end(kFields) ? nullptr : found;
}

// The span covers the whole table in its declaration order.
std::span<const RecordField> RecordFields() { return kFields; }
