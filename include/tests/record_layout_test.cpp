// The record is a binary interface. This test holds an independent mirror of
// its original 32-bit, 2-byte-packed layout (pointers 4 bytes) against the
// sizes that layout is defined by, and checks that the 64-bit declaration keeps
// the mirror's field order and every field width, with nothing between two
// fields but alignment padding.
#include "mdat.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

#pragma pack(push, 2)
struct FileTime32 { uint32_t lo, hi; };
using Ptr32 = uint32_t;

struct Part32 {
    char PartName[512]; int32_t Len; int32_t PartType; int32_t FaxImage;
    int32_t PartAux1; int32_t PartAux2; int32_t ArchivePartNo; char ContentId[1024];
    Ptr32 SubMsg; char Charset[30]; char Reserved1[2];
    FileTime32 AttachCreated; FileTime32 AttachModified;
};
struct Recip32 { char RecipName[512]; char RecipEmail[256]; int32_t RecipType; int32_t RecipStatus; };
struct Breakout32 {
    int32_t BoType; FileTime32 BoOrig; FileTime32 BoStart; FileTime32 BoEnd;
    char BoSubject[256]; char BoLocation[256]; char BoNotesFile[256]; char BoAttendeeFile[256];
};
struct Forward32 { char FwdName[512]; int32_t FwdLen; };

struct Mdat32 {
    Ptr32 PartList[500]; Ptr32 RecipList[5000]; Ptr32 ForwardList[200]; Ptr32 BreakoutList[512];
    char Reserved1[2]; int32_t nparts; int32_t nrecip; int32_t nforward; int32_t breakouts;
    int32_t ObjectType; int32_t TargetSystem; int32_t SourceSystem;
    char GroupFolder[512]; char SenderName[512]; char SenderEmail[256]; char OnBehalfOf[768];
    char Subject[512]; FileTime32 CreateDate; char Reserved2[8]; FileTime32 MsgDate;
    int32_t Priority; int32_t MsgUnRead; unsigned char ItemHash[16]; int32_t Gen;
    char MessageId[128]; int32_t flagged; char MsgFile[256]; int32_t Forwarded; int32_t Replied;
    int32_t CodePage; char UNID[128]; char FollowUpText[64]; FileTime32 FollowUpDate;
    int32_t FollowUpStatus; char Reserved3[4]; char MsgCharset[32]; int32_t DateDefaulted;
    char Reserved4[4];
    char FirstName[512], LastName[512], MiddleName[512], NickName[512], ApptTitle[512],
        Location[512], Department[512], Manager[512], Assistant[512], BusinessPhone[512],
        HomePhone[512], OtherPhone[512], BusinessPhone2[512], AssistantPhone[512],
        DirectPhone[512], BusinessFax[512], HomeFax[512], DirectFax[512], MobilePhone[512],
        Spouse[512], Children[512], Company[512], BusinessStreet[512], BusinessStreet2[512],
        BusinessCity[512], BusinessState[512], BusinessPostalCode[512], BusinessCountry[512];
    char Email[256]; char EmailDisplayName[512]; char Email2[512]; char Email3[512];
    char Reserved5[512]; int32_t entry_type; char Pager[512]; char WebPage[256];
    char Birthday[512], HomeStreet[512], HomeStreet2[512], HomeCity[512], HomeState[512],
        HomePostalCode[512], HomeCountry[512], NamePrefix[512], Suffix[512], Categories[512],
        AbookName[512], Anniversary[512], DisplayName[512];
    int16_t ApptType; FileTime32 StartDate; FileTime32 EndDate; FileTime32 CompleteDate;
    int16_t Private; int16_t freetime; int16_t Recur_Type; int32_t Interval; int32_t Index;
    int32_t DaysOfWeek; int32_t Month; int32_t Day; int32_t EndType; int32_t Occurrences;
    FileTime32 RecurEnd; int32_t percent; int32_t NotesCalValue; char Organizer[512];
    int32_t Reminder; int32_t Reminder_Period; int32_t IsOrganizer; char DeliveredTo[256];
    char SeriesKey[256]; int32_t TextConverted; char Reserved6[512];
    char HomePhone2[512]; char ArchiveProps[512]; FileTime32 ReminderTime;
    char OrganizerEmail[256]; char Reserved7[4]; int32_t AllDay; char RRuleText[128];
    int32_t TaskStatus; char Reserved8[256]; char BlogSite[256]; int32_t Importance;
    char TimeZoneName[100]; int32_t TZBias; int32_t TZStdBias; int32_t TZDstBias;
    FileTime32 TZStdDate; FileTime32 TZDstDate; FileTime32 RecurStart; int32_t NoticeType;
    char OtherStreet[512], OtherStreet2[512], OtherCity[512], OtherState[512],
        OtherPostalCode[512], OtherCountry[512];
    int32_t ResponseRequested; int32_t AllowCounter; int32_t FolderTotal; char Reserved9[256];
    char IMAddress[128]; char Reserved10[1652];
};
#pragma pack(pop)

// The sizes the original layout is defined by.
static_assert(sizeof(Mdat32) == 61038);
static_assert(sizeof(Part32) == 1612);
static_assert(sizeof(Recip32) == 776);
static_assert(sizeof(Breakout32) == 1052);
static_assert(sizeof(Forward32) == 516);
static_assert(offsetof(Mdat32, TextConverted) - offsetof(Mdat32, DeliveredTo) == 256 + 256);

struct Field {
    const char* name;
    size_t offset;  // in the 64-bit record
    size_t size;    // in the 64-bit record
    size_t align;   // of the 64-bit field's type
    size_t mirrorOffset;
    size_t mirrorSize;
};


#define FIELD(Real, Mirror, f)                                                            \
    Field{#f, offsetof(Real, f), sizeof(Real::f), alignof(decltype(Real::f)),           \
          offsetof(Mirror, f), sizeof(Mirror::f)}

// Widths that differ on purpose: pointers grow from 4 to 8 bytes.
bool isPointerField(const std::string& name) {
    return name == "PartList" || name == "RecipList" || name == "ForwardList" ||
           name == "BreakoutList" || name == "SubMsg";
}

void expectSameLayout(const std::vector<Field>& fields, size_t mirrorSize, size_t realSize,
                      size_t realAlign) {
    size_t mirrorEnd = 0, realEnd = 0;
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        // The mirror lists the fields in record order, each right after the last.
        EXPECT_EQ(f.mirrorOffset, mirrorEnd) << "field out of order in the mirror";
        mirrorEnd = f.mirrorOffset + f.mirrorSize;
        if (isPointerField(f.name))
            EXPECT_EQ(f.size / sizeof(void*), f.mirrorSize / 4);
        else
            EXPECT_EQ(f.size, f.mirrorSize) << "width changed";
        // The real record keeps the order, with at most alignment padding between.
        EXPECT_GE(f.offset, realEnd) << "field moved";
        EXPECT_LT(f.offset - realEnd, f.align) << "field moved";
        realEnd = f.offset + f.size;
    }
    EXPECT_EQ(mirrorEnd, mirrorSize) << "fields missing from the list";
    EXPECT_LT(realSize - realEnd, realAlign) << "fields missing from the list";
}

TEST(RecordLayout, MdatKeepsOrderAndWidths) {
#define F(f) FIELD(mdat, Mdat32, f)
    const std::vector<Field> fields = {
        F(PartList), F(RecipList), F(ForwardList), F(BreakoutList), F(Reserved1), F(nparts),
        F(nrecip), F(nforward), F(breakouts), F(ObjectType), F(TargetSystem), F(SourceSystem),
        F(GroupFolder), F(SenderName), F(SenderEmail), F(OnBehalfOf), F(Subject),
        F(CreateDate), F(Reserved2), F(MsgDate), F(Priority), F(MsgUnRead), F(ItemHash),
        F(Gen), F(MessageId), F(flagged), F(MsgFile), F(Forwarded), F(Replied), F(CodePage),
        F(UNID), F(FollowUpText), F(FollowUpDate), F(FollowUpStatus), F(Reserved3),
        F(MsgCharset), F(DateDefaulted), F(Reserved4), F(FirstName), F(LastName),
        F(MiddleName), F(NickName), F(ApptTitle), F(Location), F(Department), F(Manager),
        F(Assistant), F(BusinessPhone), F(HomePhone), F(OtherPhone), F(BusinessPhone2),
        F(AssistantPhone), F(DirectPhone), F(BusinessFax), F(HomeFax), F(DirectFax),
        F(MobilePhone), F(Spouse), F(Children), F(Company), F(BusinessStreet),
        F(BusinessStreet2), F(BusinessCity), F(BusinessState), F(BusinessPostalCode),
        F(BusinessCountry), F(Email), F(EmailDisplayName), F(Email2), F(Email3), F(Reserved5),
        F(entry_type), F(Pager), F(WebPage), F(Birthday), F(HomeStreet), F(HomeStreet2),
        F(HomeCity), F(HomeState), F(HomePostalCode), F(HomeCountry), F(NamePrefix),
        F(Suffix), F(Categories), F(AbookName), F(Anniversary), F(DisplayName), F(ApptType),
        F(StartDate), F(EndDate), F(CompleteDate), F(Private), F(freetime), F(Recur_Type),
        F(Interval), F(Index), F(DaysOfWeek), F(Month), F(Day), F(EndType), F(Occurrences),
        F(RecurEnd), F(percent), F(NotesCalValue), F(Organizer), F(Reminder),
        F(Reminder_Period), F(IsOrganizer), F(DeliveredTo), F(SeriesKey), F(TextConverted),
        F(Reserved6), F(HomePhone2), F(ArchiveProps), F(ReminderTime), F(OrganizerEmail),
        F(Reserved7), F(AllDay), F(RRuleText), F(TaskStatus), F(Reserved8), F(BlogSite),
        F(Importance), F(TimeZoneName), F(TZBias), F(TZStdBias), F(TZDstBias), F(TZStdDate),
        F(TZDstDate), F(RecurStart), F(NoticeType), F(OtherStreet), F(OtherStreet2),
        F(OtherCity), F(OtherState), F(OtherPostalCode), F(OtherCountry),
        F(ResponseRequested), F(AllowCounter), F(FolderTotal), F(Reserved9), F(IMAddress),
        F(Reserved10)};
#undef F
    expectSameLayout(fields, sizeof(Mdat32), sizeof(mdat), alignof(mdat));
}

TEST(RecordLayout, ElementsKeepOrderAndWidths) {
#define F(f) FIELD(mdat_part, Part32, f)
    expectSameLayout({F(PartName), F(Len), F(PartType), F(FaxImage), F(PartAux1), F(PartAux2),
                      F(ArchivePartNo), F(ContentId), F(SubMsg), F(Charset), F(Reserved1),
                      F(AttachCreated), F(AttachModified)},
                     sizeof(Part32), sizeof(mdat_part), alignof(mdat_part));
#undef F
#define F(f) FIELD(mdat_recip, Recip32, f)
    expectSameLayout({F(RecipName), F(RecipEmail), F(RecipType), F(RecipStatus)},
                     sizeof(Recip32), sizeof(mdat_recip), alignof(mdat_recip));
#undef F
#define F(f) FIELD(mdat_breakout, Breakout32, f)
    expectSameLayout({F(BoType), F(BoOrig), F(BoStart), F(BoEnd), F(BoSubject), F(BoLocation),
                      F(BoNotesFile), F(BoAttendeeFile)},
                     sizeof(Breakout32), sizeof(mdat_breakout), alignof(mdat_breakout));
#undef F
#define F(f) FIELD(mdat_forward, Forward32, f)
    expectSameLayout({F(FwdName), F(FwdLen)}, sizeof(Forward32), sizeof(mdat_forward),
                     alignof(mdat_forward));
#undef F
}

TEST(RecordLayout, SixteenBitFieldsDoNotSpill) {
    mdat m{};
    m.ApptType = static_cast<short>(0x12345);  // a 32-bit value stored into a short
    m.Private = -1;
    m.Recur_Type = static_cast<short>(0x7FFFF);
    EXPECT_EQ(m.StartDate.dwLowDateTime, 0u);
    EXPECT_EQ(m.freetime, 0);
    EXPECT_EQ(m.Interval, 0);
}

}  // namespace
