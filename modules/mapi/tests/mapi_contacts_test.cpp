// Contacts and distribution lists: read from seeded contacts folders,
// written through the address-book family and InitWrite, and read back.
#include "item_hash.h"
#include "mapi_contacts_fixture.h"
#include "mapi_list_members.h"
#include "mapi_named_fields.h"
#include "mapi_recipient_writer.h"
#include "member_stream_decoder.h"
#include "process_zone.h"

#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace mapi_testing;

// Prefix of a named-value key in the seed JSON: the address set's GUID, then "/id:", then the id
// and type, as in kAddr + "0x8083/0x001F". It is the same set as kAddressSet.
const std::string kAddr = "{00062004-0000-0000-C000-000000000046}/id:";

// Two uppercase digits per byte, so {0x0A, 0xFF} becomes "0AFF"; the three-char buffer holds the
// two digits and the terminator.
std::string Hex(const std::vector<mapi::BYTE>& bytes) {
    std::string hex;
    char two[3];
    for (mapi::BYTE b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        hex += two;
    }
    return hex;
}

// The one-off entry id of a member as a quoted hex JSON string, for the member arrays of seeded
// lists.
std::string OneOffJson(const std::string& name, const std::string& address) {
    return "\"" + Hex(OneOffEntryIdWithFlags(name, "SMTP", address, 0x80)) + "\"";
}

// The same property set as the GUID text in kAddr, used to look up written items' named values.
const mapi::GUID kAddressSet{0x00062004, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// A named PSETID_Address value of a written item, as bytes (binary) or
// text; empty when the item lacks it.
std::vector<std::vector<mapi::BYTE>> Binaries(mapi::IMessage* item, int id, mapi::ULONG type) {
    // Returns empty when there is no value, when count is not 1, or when the store answers with an
    // error-typed value.
    mapi::ULONG count = 0;
    mapi::HRESULT hr = mapi::S_OK;
    MapiProps v = ReadById(item, {{&kAddressSet, id, type}}, &count, &hr);
    std::vector<std::vector<mapi::BYTE>> out;
    if (!v || count != 1 || mapi::PROP_TYPE(v.get()->ulPropTag) == mapi::PT_ERROR) return out;
    // PT_BINARY gives one byte vector; any other type is read as a multi-valued binary, one vector
    // per value.
    if (type == mapi::PT_BINARY) {
        const mapi::SBinary& b = v.get()->Value.bin;
        out.emplace_back(b.lpb, b.lpb + b.cb);
    } else {
        for (mapi::ULONG i = 0; i < v.get()->Value.MVbin.cValues; ++i) {
            const mapi::SBinary& b = v.get()->Value.MVbin.lpbin[i];
            out.emplace_back(b.lpb, b.lpb + b.cb);
        }
    }
    return out;
}
// PT_UNSPECIFIED lets the value come back in whatever text type it was stored in; empty when the
// item lacks it.
std::string NamedText(mapi::IMessage* item, int id) {
    mapi::ULONG count = 0;
    mapi::HRESULT hr = mapi::S_OK;
    MapiProps v = ReadById(item, {{&kAddressSet, id, mapi::PT_UNSPECIFIED}}, &count, &hr);
    return v && count == 1 ? PropText(*v.get()) : "";
}

class MapiContactReaderTest : public MapiContactsTest {
protected:
    // Seeds six messages in this order: a note, "Lee, Ann" with both an Exchange and an SMTP
    // address, "Marked" carrying the "via VL" value, the list "Team" with three one-off members,
    // the list "Nobody" without members, and "Long" with 20000-character notes. The reader passes
    // on four: Ann, Marked, Team and Long, in that order.
    void SeedFolder(const std::string& switches = "") {
        // The first member is named "Ann (E-mail)" but is read back as "Ann".
        const std::string team = "[" + OneOffJson("Ann (E-mail)", "ann@x.example") + "," +
                                 OneOffJson("Bo", "bo@x.example") + "," + OneOffJson("Cy", "cy@x.example") + "]";
        Seed(R"({"props": {"0x001A001E": "IPM.Note", "0x0037001F": "a note"}},)"
             R"({"props": {"0x001A001E": "IPM.Contact", "0x3A06001F": "Ann", "0x3A11001F": "Lee",)"
             R"( "0x3001001F": "Lee, Ann", "0x3A5D001F": "1 Main St\r\nApt 2", "0x1000001F": "\r\n",)"
             R"( "0x3A420040": "1980-07-04T12:00:00Z", ")" + kAddr + R"(0x8083/0x001F": "/o=ex/cn=ann", ")" + kAddr +
                 R"(0x8084/0x001F": "ann@x.example"}},)"
                 R"({"props": {"0x001A001E": "IPM.Contact", "0x3001001F": "Marked", "0x3004001E": "via VL"}},)"
                 R"({"props": {"0x001A001E": "IPM.DistList", "0x0037001F": "Team", ")" +
                 kAddr + "0x8054/0x1102\": " + team + "}}," +
                 R"({"props": {"0x001A001E": "IPM.DistList", "0x0037001F": "Nobody"}},)"
                 R"({"props": {"0x001A001E": "IPM.Contact", "0x3001001F": "Long", "0x1000001F": ")" +
                 std::string(20000, 'n') + "\"}}",
             switches);
    }
    // Lists are found through ApptTitle and persons through DisplayName; the first match is
    // returned, or null.
    const ReadContact* Named(const std::string& display) const {
        for (const ReadContact& c : Reads().items)
            if (display == c.fields->DisplayName || display == c.fields->ApptTitle) return &c;
        return nullptr;
    }
};

// Birthdays and anniversaries as Outlook keeps them: the classic property
// at the local midnight of the zone the item was made in (in UTC), the local
// one, where there is one, at midnight UTC of the date. Each gives the date
// the item means in every zone of the job.
TEST_F(MapiContactReaderTest, BirthdaysStayOnTheirDayInEveryZone) {
    const struct {
        const char* madeIn;
        const char* classic;
        const char* local;  // null: the item has none
    } items[] = {
        {"Tokyo", "1999-12-31T15:00:00Z", "2000-01-01T00:00:00Z"},
        {"Tokyo", "1999-12-31T15:00:00Z", nullptr},
        // Fourteen hours east: only the local dates tell the day.
        {"Kiritimati", "1999-12-31T10:00:00Z", "2000-01-01T00:00:00Z"},
        {"Berlin", "1999-12-31T23:00:00Z", nullptr},
        {"Los Angeles", "2000-01-01T08:00:00Z", nullptr},
        {"Los Angeles", "2000-01-01T08:00:00Z", "2000-01-01T00:00:00Z"},
    };
    // Each zone runs every item, so 3 × 6 = 18 seed-and-read rounds. Every classic value is local
    // midnight of the zone the item was made in: Tokyo (UTC+9) 1999-12-31T15:00Z, Berlin (UTC+1)
    // 23:00Z, Los Angeles (UTC-8) 2000-01-01T08:00Z. Read under any job zone, each must give
    // 01/01/2000.
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/Los_Angeles"}) {
        for (const auto& item : items) {
            SCOPED_TRACE(std::string(zone) + ", made in " + item.madeIn + (item.local ? " with" : " without") +
                         " the local dates");
            // The job zone holds only for this iteration's seed and read.
            ScopedProcessZone jobZone(zone);
            // Birthday and anniversary get the same classic value, and with local dates also the
            // same local value, so both fields must come out alike.
            std::string props = std::string(R"("0x001A001E": "IPM.Contact", "0x3001001F": "Born", "0x3A420040": ")") +
                                item.classic + R"(", "0x3A410040": ")" + item.classic + "\"";
            if (item.local)
                props += ", \"" + kAddr + "0x80DE/0x0040\": \"" + item.local + "\", \"" + kAddr + "0x80DF/0x0040\": \"" +
                         item.local + "\"";
            Seed("{\"props\": {" + props + "}}");
            Reads() = ContactReads{};
            ReadFolder();
            ASSERT_EQ(Reads().items.size(), 1u);
            EXPECT_STREQ(Reads().items[0].fields->Birthday, "01/01/2000");
            EXPECT_STREQ(Reads().items[0].fields->Anniversary, "01/01/2000");
        }
    }
}

TEST_F(MapiContactReaderTest, ContactsAndListsReadWithTheirFields) {
    SeedFolder();
    ReadFolder();
    // The two passed-over messages give no status either, so only four statuses are recorded.
    ASSERT_EQ(Reads().items.size(), 4u) << "the note and the list without members are passed over";
    EXPECT_EQ(Reads().statuses, (std::vector<int>{0, 0, 0, 0}));
    const ReadContact* ann = Named("Lee, Ann");
    ASSERT_NE(ann, nullptr);
    EXPECT_STREQ(ann->fields->Email, "ann@x.example") << "the SMTP value wins over the Exchange one";
    EXPECT_STREQ(ann->fields->HomeStreet, "1 Main St");
    EXPECT_STREQ(ann->fields->HomeStreet2, "Apt 2");
    EXPECT_STREQ(ann->fields->Birthday, "07/04/1980");
    EXPECT_EQ(ann->notes, "") << "notes of CR LF alone are none";
    EXPECT_EQ(ann->fields->ObjectType, OBJ_CONTACT);
    const ReadContact* team = Named("Team");
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->fields->entry_type, ENTRY_DISTLIST);
    const std::string to = std::to_string(RECIP_TO) + "|";
    EXPECT_EQ(team->members,
              (std::vector<std::string>{to + "Ann|ann@x.example", to + "Bo|bo@x.example", to + "Cy|cy@x.example"}));
    const ReadContact* longNotes = Named("Long");
    ASSERT_NE(longNotes, nullptr);
    EXPECT_EQ(longNotes->notes.size(), 20000u) << "notes are read to their end";
    // The list without members is passed over with this log line rather than output empty.
    EXPECT_NE(Log().find("VL Info: cannot obtain list 1 for Nobody"), std::string::npos);
}

// Statuses come in the order Ann, Marked, Team, Long. With /VIAVL^NO^, Marked gets 3 and is not
// output, so 3 outputs. With /VIAVL^YES^, only Marked is output and the rest get 3.
// OUTPUT_NOT_WRITTEN leaves all four at 6, and OUTPUT_STOP_JOB ends the read after its first
// output.
TEST_F(MapiContactReaderTest, SwitchesAndAnswersDecideTheStatus) {
    struct Case {
        const char* switches;
        int answer;
        size_t outputs;
        std::vector<int> statuses;
    } cases[] = {
        {"/VIAVL^NO^", 0, 3, {0, 3, 0, 0}},
        {"/VIAVL^YES^", 0, 1, {3, 0, 3, 3}},
        {"", OUTPUT_NOT_WRITTEN, 4, {6, 6, 6, 6}},
        {"", OUTPUT_STOP_JOB, 1, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.switches) + " answer " + std::to_string(c.answer));
        Settings() = MapiSettings{};
        Reads() = ContactReads{};
        Reads().answer = c.answer;
        // SeedFolder logs on again for each case, which is why the case ends with Logoff.
        SeedFolder(c.switches);
        ReadFolder();
        EXPECT_EQ(Reads().items.size(), c.outputs);
        EXPECT_EQ(Reads().statuses, c.statuses);
        Logoff(1);
    }
}

// Two lists of one name in one folder are two items: each keeps its own
// source entry id as UNID, so velcore's item keys tell them apart.
TEST_F(MapiContactReaderTest, ListsOfOneNameAreTwoItems) {
    const std::string one = "[" + OneOffJson("Ann", "ann@x.example") + "]";
    const std::string two = "[" + OneOffJson("Bo", "bo@x.example") + "]";
    Seed(R"({"props": {"0x001A001E": "IPM.DistList", "0x0037001F": "Team", ")" + kAddr + "0x8054/0x1102\": " + one +
         "}}," + R"({"props": {"0x001A001E": "IPM.DistList", "0x0037001F": "Team", ")" + kAddr +
         "0x8054/0x1102\": " + two + "}}");
    ReadFolder();
    ASSERT_EQ(Reads().items.size(), 2u);
    EXPECT_EQ(Reads().statuses, (std::vector<int>{ITEM_CONVERTED, ITEM_CONVERTED}));
    mdat& first = *Reads().items[0].fields;
    mdat& second = *Reads().items[1].fields;
    // A non-empty UNID that differs between the two lists is what tells them apart despite the
    // equal names.
    EXPECT_NE(first.UNID[0], '\0');
    EXPECT_STRNE(first.UNID, second.UNID);
    // Run for each record before their hash texts are compared; its return value is not checked.
    com_MsgIsDuplicate(&first, work_.c_str(), DUP_HASH_ONLY, "AddressBook");
    com_MsgIsDuplicate(&second, work_.c_str(), DUP_HASH_ONLY, "AddressBook");
    EXPECT_NE(ItemHashText(first), ItemHashText(second));
}

// With /D182^, "Lee, Ann" (first name Ann, last name Lee) comes back with the two names exchanged.
TEST_F(MapiContactReaderTest, D182SwapsFirstAndLastName) {
    SeedFolder("/D182^");
    ReadFolder();
    const ReadContact* ann = Named("Lee, Ann");
    ASSERT_NE(ann, nullptr);
    EXPECT_STREQ(ann->fields->FirstName, "Lee");
    EXPECT_STREQ(ann->fields->LastName, "Ann");
}

using MapiContactWriterTest = MapiContactsTest;

// A person is filed under a name built from its names (/FAS: first name
// first) and shown by the source's display name, which the reader gives
// back; without one it is shown as it is filed.
TEST_F(MapiContactWriterTest, PersonsAreFiledAndReadBackAlike) {
    struct Case {
        const char* switches;
        const char* first;
        const char* middle;
        const char* last;
        const char* company;
        const char* display;  // the source's
        const char* fileAs;
        const char* shown;
    } cases[] = {
        {"", "Ann", "B", "Smith", "", "", "Smith, Ann B", "Smith, Ann B"},
        {"/FAS^", "Ann", "B", "Smith", "", "", "Ann B Smith", "Ann B Smith"},
        {"/FAS^", "Ann", "", "Smith", "", "", "Ann Smith", "Ann Smith"},
        {"", "", "", "", "Acme", "", "Acme", "Acme"},
        {"", "Solo", "", "", "", "", "Solo", "Solo"},
        {"", "太郎", "", "山田", "", "山田 太郎", "山田, 太郎", "山田 太郎"},
        {"/FAS^", "太郎", "", "山田", "", "山田 太郎 ", "太郎 山田", "山田 太郎"},
        {"", "민준", "영", "김", "", "김민준", "김, 민준 영", "김민준"},
        {"", "Zoë", "Q", "Extra", "", "Zoë Q Extra", "Extra, Zoë Q", "Zoë Q Extra"},
        {"", "", "", "", "", "Help Desk", "ann@x.example", "Help Desk"},
    };
    // Each case starts from an empty t.pst. Without /FAS^, "Ann", "B", "Smith" is filed as "Smith,
    // Ann B" and with it as "Ann B Smith". A record with only a company is filed as "Acme". One
    // with no names is filed under its address and shown by its display name, "Help Desk".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.switches) + c.fileAs);
        Settings() = MapiSettings{};
        Reads() = ContactReads{};
        std::filesystem::remove(dir_ + "t.pst");
        OpenBook(c.switches);
        mdat& r = Person(c.first, c.middle, c.last);
        std::strcpy(r.Company, c.company);
        std::strcpy(r.DisplayName, c.display);
        // The trailing spaces are written but read back without them, as checked below.
        std::strcpy(r.Email, "ann@x.example  ");
        std::strcpy(r.HomeStreet, "1 Main St");
        std::strcpy(r.HomeStreet2, "Apt 2");
        std::strcpy(r.Birthday, "07/04/1980");
        // A 20000-character note, kept with the record through the work directory; a zero return
        // fails the case.
        ASSERT_NE(com_WriteNotes(&r, std::string(20000, 'n').c_str(), work_.c_str()), 0);
        ASSERT_EQ(Write(), WRITE_OK);
        EXPECT_STREQ(r.HomeStreet, "1 Main St") << "the record is left as it was";
        CloseAndRead();
        ASSERT_EQ(Reads().items.size(), 1u);
        const mdat& back = *Reads().items[0].fields;
        // A source display name beats the filed name, and trailing spaces are dropped: "山田 太郎 "
        // comes back as "山田 太郎".
        EXPECT_STREQ(back.DisplayName, c.shown);
        auto& items = Items();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].first, c.shown) << "the subject";
        EXPECT_EQ(NamedText(items[0].second.get(), 0x8005), c.fileAs);
        EXPECT_EQ(NamedText(items[0].second.get(), 0x8080), c.shown) << "the name of the e-mail address";
        // Releases the opened message before the target is logged off at the end of the case.
        items_.clear();
        EXPECT_STREQ(back.Email, "ann@x.example");
        EXPECT_STREQ(back.HomeStreet, "1 Main St");
        EXPECT_STREQ(back.HomeStreet2, "Apt 2");
        EXPECT_STREQ(back.Birthday, "07/04/1980");
        EXPECT_EQ(Reads().items[0].notes.size(), 20000u) << "notes are written whole";
        Logoff(1);
    }
}

// Every field the reader takes, written by the writer and read back, holds
// what it held: text beyond ASCII, each field a text of its own.
TEST_F(MapiContactWriterTest, EveryFieldTheReaderTakesComesBack) {
// Name, offset and size of each char-array field, so one loop can fill and compare them all.
#define FIELD(name) {#name, offsetof(mdat, name), sizeof mdat::name}
    const struct {
        const char* name;
        size_t offset, size;
    } fields[] = {FIELD(BusinessPhone), FIELD(BusinessFax), FIELD(ApptTitle), FIELD(Company), FIELD(HomePhone),
                  FIELD(MobilePhone), FIELD(HomeCity), FIELD(HomeState), FIELD(HomePostalCode), FIELD(HomeCountry),
                  FIELD(HomeStreet), FIELD(HomeStreet2), FIELD(NamePrefix), FIELD(Suffix), FIELD(Pager),
                  FIELD(HomeFax), FIELD(Department), FIELD(Spouse), FIELD(Manager), FIELD(Assistant),
                  FIELD(BusinessPhone2), FIELD(AssistantPhone), FIELD(NickName), FIELD(OtherPhone), FIELD(Location),
                  FIELD(BusinessStreet), FIELD(BusinessStreet2), FIELD(BusinessCity), FIELD(BusinessState),
                  FIELD(BusinessCountry), FIELD(BusinessPostalCode), FIELD(IMAddress), FIELD(HomePhone2),
                  FIELD(DirectFax), FIELD(OtherStreet), FIELD(OtherStreet2), FIELD(OtherCity), FIELD(OtherState),
                  FIELD(OtherPostalCode), FIELD(OtherCountry)};
#undef FIELD
    OpenBook();
    // Accented names, so the three name fields also go beyond ASCII.
    mdat& r = Person("Jos\u00e9", "\u00c9", "M\u00fcller");
    // Each field gets its own name plus "éЖ日", cut to the field's size by snprintf. No two fields
    // hold the same text, so a value landing in the wrong field fails.
    for (const auto& f : fields)
        std::snprintf(reinterpret_cast<char*>(&r) + f.offset, f.size, "%s \u00e9\u0416\u65e5", f.name);
    std::strcpy(r.WebPage, "http://x.example/");
    std::strcpy(r.Email, "jose@x.example");
    std::strcpy(r.Email2, "jose2@x.example");
    std::strcpy(r.Email3, "jose3@x.example");
    std::strcpy(r.Birthday, "07/04/1980");
    std::strcpy(r.Categories, "Friends");
    ASSERT_EQ(Write(), WRITE_OK);
    CloseAndRead();
    ASSERT_EQ(Reads().items.size(), 1u);
    const mdat& back = *Reads().items[0].fields;
    for (const auto& f : fields)
        EXPECT_STREQ(reinterpret_cast<const char*>(&back) + f.offset, reinterpret_cast<const char*>(&r) + f.offset)
            << f.name;
    // These fields are checked one by one because they hold addresses, a URL, a date and
    // categories rather than the table's pattern.
    for (const auto& [name, got, want] : {std::tuple{"FirstName", back.FirstName, r.FirstName},
                                          {"MiddleName", back.MiddleName, r.MiddleName},
                                          {"LastName", back.LastName, r.LastName},
                                          {"WebPage", back.WebPage, r.WebPage},
                                          {"Email", back.Email, r.Email},
                                          {"Email2", back.Email2, r.Email2},
                                          {"Email3", back.Email3, r.Email3},
                                          {"Birthday", back.Birthday, r.Birthday},
                                          {"Categories", back.Categories, r.Categories}})
        EXPECT_STREQ(got, want) << name;
}

TEST_F(MapiContactWriterTest, AddressTypesAndDatesThatAreNone) {
    OpenBook();
    mdat& r = Person("Ann", "", "Lee");
    // The "NOTES:" prefix is split off: the address reads back without it, and the type is stored
    // in the 0x8082 value.
    std::strcpy(r.Email, "NOTES:Ann Lee/Acme");
    // Only month/day/year dates are taken, so this birthday is dropped, logged, and read back
    // empty.
    std::strcpy(r.Birthday, "1980-07-04");
    ASSERT_EQ(Write(), WRITE_OK);
    CloseAndRead();
    ASSERT_EQ(Reads().items.size(), 1u);
    EXPECT_STREQ(Reads().items[0].fields->Email, "Ann Lee/Acme");
    EXPECT_STREQ(Reads().items[0].fields->Birthday, "");
    EXPECT_NE(Log().find("birthday \"1980-07-04\" is no month/day/year date"), std::string::npos);
    auto& items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(NamedText(items[0].second.get(), 0x8082), "NOTES");
    // Only the first 40 hex digits (20 bytes) of the stored binary are compared, against a fixed
    // prefix.
    EXPECT_EQ(Hex(Binaries(items[0].second.get(), 0x8085, mapi::PT_BINARY).at(0)).substr(0, 40),
              "00000000812B1FA4BEA310199D6E00DD010F5402");
}

TEST_F(MapiContactWriterTest, ListsOfTheSameNameGetFreeNames) {
    OpenBook();
    // The same name is written three times to one open target; the second and third get " (2)" and
    // " (3)".
    for (int i = 0; i < 3; ++i) {
        List("Team", 2);
        ASSERT_EQ(Write(), WRITE_OK);
    }
    CloseAndRead();
    std::vector<std::string> names;
    for (const ReadContact& c : Reads().items) names.push_back(c.fields->ApptTitle);
    // Sorted because the test does not depend on the order the folder gives back.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Team", "Team (2)", "Team (3)"}));
    EXPECT_NE(Log().find("VL Warning: Duplicate Dlist found, changing to \"Team (3)\""), std::string::npos);
}

TEST_F(MapiContactWriterTest, ListSizesAndSwitchesDecideHowMembersAreKept) {
    struct Case {
        const char* switches;
        int members;
        std::vector<size_t> versions;  // members of each list read back
        bool stream;
    } cases[] = {
        {"/D210^10^", 25, {10, 10, 5}, false},
        {"/D210^10^", 20, {10, 10}, false},
        {"", 150, {150}, true},
        {"", 100, {100}, false},
        {"/D17^", 3, {}, false},
    };
    // /D210^10^ splits 25 members into lists of 10, 10 and 5, and 20 into 10 and 10. Without it,
    // 150 members go into a member stream and 100 into member values. /D17^ leaves nothing to read
    // back.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.switches) + std::to_string(c.members));
        Settings() = MapiSettings{};
        Reads() = ContactReads{};
        std::filesystem::remove(dir_ + "t.pst");
        OpenBook(c.switches);
        List("Big", c.members);
        ASSERT_EQ(Write(), WRITE_OK);
        // The written list keeps its own name on the record even when it is split into several.
        EXPECT_STREQ(record_.ApptTitle, "Big");
        CloseAndRead();
        std::vector<size_t> versions;
        for (const ReadContact& r : Reads().items) versions.push_back(r.members.size());
        EXPECT_EQ(versions, c.versions);
        auto& items = Items();
        for (auto& [subject, item] : items) {
            const auto stream = Binaries(item.get(), 0x8064, mapi::PT_BINARY);
            // Each item holds its members in exactly one form: the stream or the multi-valued
            // member values.
            EXPECT_EQ(!stream.empty(), c.stream);
            EXPECT_EQ(Binaries(item.get(), 0x8054, mapi::PT_MV_BINARY).empty(), c.stream);
            if (stream.empty()) continue;
            const Decoded d = DecodeStream(stream[0]);
            EXPECT_TRUE(d.wellFormed);
            ASSERT_EQ(d.members.size(), static_cast<size_t>(c.members));
            // Reached only in the 150-member case (the only one with a stream), so index 149 is
            // the last member.
            EXPECT_EQ(d.members[149], (std::vector<std::string>{"Member 149", "SMTP", "m149@x.example"}));
        }
        items.clear();
        Logoff(1);
    }
}

// A member keeps its name (family name first, a middle name, letters
// beyond Latin) in each form the writer keeps members in: the member
// values, a large list's member stream, and the second pass's values.
TEST_F(MapiContactWriterTest, ListMembersKeepTheirNamesInEveryForm) {
    const std::pair<const char*, const char*> named[] = {
        {"山田 太郎", "taro@x.example"}, {"Zoë Q O'Brien-Łukasiewicz", "zoe@x.example"}, {"김민준", "minjun@x.example"}};
    struct Case {
        const char* switches;
        int more;  // members after the named ones
    } cases[] = {{"", 0}, {"", 150}, {"/D190^", 0}};
    const std::string to = std::to_string(RECIP_TO) + "|";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.switches) + std::to_string(c.more));
        Settings() = MapiSettings{};
        Reads() = ContactReads{};
        std::filesystem::remove(dir_ + "t.pst");
        OpenBook(c.switches);
        List("Team", 0);
        for (const auto& [name, address] : named) AddMember(name, address);
        for (int i = 0; i < c.more; ++i) AddMember("More", "more@x.example");
        ASSERT_EQ(Write(), WRITE_OK);
        CloseAndRead();
        ASSERT_EQ(Reads().items.size(), 1u);
        const std::vector<std::string>& members = Reads().items[0].members;
        // Every member comes back, with the named three first and in the order they were added.
        ASSERT_EQ(members.size(), std::size(named) + c.more);
        for (size_t i = 0; i < std::size(named); ++i)
            EXPECT_EQ(members[i], to + named[i].first + "|" + named[i].second);
        Logoff(1);
    }
}

// A member without an address that names another list of the folder is
// linked to that list, written before or after it or by an earlier run,
// with /D190 or without (the members of such a list are set again when the
// folder closes). Read back, it is a member of that name with no address,
// as it was written: no made-up address stands in for the list.
TEST_F(MapiContactWriterTest, SecondPassLinksNestedLists) {
    enum Order { InnerFirst, OuterFirst, InnerByAnEarlierRun };
    const struct {
        const char* switches;
        Order order;
    } cases[] = {{"/D190^", InnerFirst}, {"", InnerFirst}, {"", OuterFirst}, {"", InnerByAnEarlierRun},
                 {"/D190^", InnerByAnEarlierRun}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.switches) + " order " + std::to_string(c.order));
        Settings() = MapiSettings{};
        Reads() = ContactReads{};
        std::filesystem::remove(dir_ + "t.pst");
        OpenBook(c.switches);
        const auto inner = [&] {
            List("Inner", 2);
            ASSERT_EQ(Write(), WRITE_OK);
        };
        // InnerFirst and InnerByAnEarlierRun write Inner before Outer; OuterFirst writes it after.
        if (c.order != OuterFirst) inner();
        if (c.order == InnerByAnEarlierRun) {
            // Closes and reopens t.pst without removing it, so Inner lies in the target from an
            // earlier run.
            ASSERT_EQ(CloseConvertAddr(), 0);
            Logoff(1);
            ResetWriteTarget();
            OpenBook(c.switches);
        }
        List("Outer", 0);
        // No address, so the second pass has to find the list named "Inner" in the folder.
        AddMember("Inner", "");
        AddMember("Zed", "z@x.example");
        AddMember("Odd", "<entry>00");  // only the pass itself names lists this way
        ASSERT_EQ(Write(), WRITE_OK);
        if (c.order == OuterFirst) inner();
        // The members file exists after the writes in every case, and the close removes it.
        EXPECT_TRUE(std::filesystem::exists(work_ + "members.tmp"));
        CloseAndRead();
        EXPECT_FALSE(std::filesystem::exists(work_ + "members.tmp"));
        std::vector<std::string> outer, innerMembers;
        for (const ReadContact& r : Reads().items)
            (std::string(r.fields->ApptTitle) == "Outer" ? outer : innerMembers) = r.members;
        const std::string to = std::to_string(RECIP_TO) + "|";
        // The linked member is read back with an empty address; "<entry>00" comes back as "00".
        EXPECT_EQ(outer, (std::vector<std::string>{to + "Inner|", to + "Zed|z@x.example", to + "Odd|00"}));
        EXPECT_EQ(innerMembers.size(), 2u);
        std::vector<mapi::BYTE> innerId, wrapped;
        for (auto& [subject, item] : Items()) {
            mapi::SPropValue* raw = nullptr;
            ASSERT_EQ(mapi::HrGetOneProp(item.get(), mapi::PR_ENTRYID, &raw), mapi::S_OK);
            MapiProps id(raw);
            // Any item not named "Inner" is taken as Outer; its first 0x8055 value must wrap
            // Inner's own entry id.
            if (subject == "Inner") innerId.assign(raw->Value.bin.lpb, raw->Value.bin.lpb + raw->Value.bin.cb);
            else wrapped = Binaries(item.get(), 0x8055, mapi::PT_MV_BINARY).at(0);
        }
        // A fixed hex prefix followed by Inner's entry id in hex.
        EXPECT_EQ(Hex(wrapped), "00000000C091ADD3519DCF11A4A900AA0047FAA4B4" + Hex(innerId));
        Items().clear();
        Logoff(1);
    }
}

TEST_F(MapiContactWriterTest, WithoutAMembersFileListsKeepTheirMembersAtOnce) {
    LogOn(dir_ + "t.pst", 0, "/D190^");
    // The work directory does not exist, so /D190^ is turned off and the list gets its three
    // members when it is written.
    ASSERT_EQ(InitConvertAddr((dir_ + "missing/dir/").c_str()), 0);
    EXPECT_FALSE(Settings().d190);
    List("Team", 3);
    ASSERT_EQ(Write(), WRITE_OK);
    CloseAndRead();
    ASSERT_EQ(Reads().items.size(), 1u);
    EXPECT_EQ(Reads().items[0].members.size(), 3u);
}

TEST_F(MapiContactWriterTest, MembersPastTheLastPositionAreNamedInAWarning) {
    OpenBook("/D210^6000^");
    // MAX_RECIPS members with a split size of 6000. The write still succeeds, and the log names
    // the list, the count left out, and the position they start at.
    List("Huge", MAX_RECIPS);
    ASSERT_EQ(Write(), WRITE_OK);
    EXPECT_NE(Log().find("VL Warning: list Huge: 1 members from position 4999 on are not written"), std::string::npos);
}

TEST_F(MapiContactWriterTest, ItemsTheStoreRefusesAreNotWritten) {
    struct Case {
        const char* what;
        void (*fault)();
    } cases[] = {
        {"create", [] { mapi::Faults().failCreateMessage = 2; }},
        {"save", [] { mapi::Faults().storeSizeCap = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_ + "t.pst");
        OpenBook();
        // The fault is set after OpenBook, so opening the target works and only the item writes
        // fail.
        c.fault();
        Person("Ann", "", "Lee");
        EXPECT_EQ(Write(), WRITE_ITEM_FAILED);
        List("Team", 2);
        EXPECT_EQ(Write(), WRITE_ITEM_FAILED);
        // Faults are cleared before the close so it runs unhindered; noSleep has to be set again
        // after the reset.
        mapi::Faults() = mapi::FaultKnobs{};
        mapi::Faults().noSleep = true;
        // Its result is not checked here.
        CloseConvertAddr();
        Logoff(1);
    }
}

TEST_F(MapiContactWriterTest, InitWriteOpensAContactsFolderForWriteMsg) {
    LogOn(dir_ + "t.pst", 0, "");
    // The path after "Personal Folders^" names the folder, so the item is read back from "People".
    ASSERT_EQ(InitWrite(&record_, "Personal Folders^People", 1, FCLASS_CONTACTS), INITWRITE_READY);
    Person("Ann", "", "Lee");
    EXPECT_EQ(WriteMsg(&record_, "", work_.c_str(), 1), WRITE_OK);
    EXPECT_EQ(CloseWrite(FCLASS_CONTACTS), CLOSE_OK);
    Logoff(1);
    ResetWriteTarget();
    LogOn(dir_ + "t.pst", 1, "");
    ReadFolder("People");
    ASSERT_EQ(Reads().items.size(), 1u);
    EXPECT_STREQ(Reads().items[0].fields->DisplayName, "Lee, Ann");
}

}  // namespace

namespace {

// The text value of a key of a flat JSON object of texts; empty when absent.
std::string JsonText(const std::string& json, const std::string& key) {
    // Matches only the layout "key": "value", with one space after the colon.
    const size_t at = json.find("\"" + key + "\": \"");
    if (at == std::string::npos) return "";
    // Skips the opening quote, the key and `": "` (1 + key + 4). For "name", the value starts 9
    // characters after the match.
    const size_t from = at + key.size() + 5;
    return json.substr(from, json.find('"', from) - from);
}

TEST_F(MapiContactReaderTest, AUnicodeContactReadsToItsJsonNamesAndAddresses) {
    const std::string dir = std::string(VELMORA_SOURCE_DIR) + "/tests/data/msg/";
    // The sample .msg is required; without it the test fails instead of passing empty.
    if (!std::filesystem::exists(dir + "contactUnicode.msg")) FAIL() << "no contactUnicode.msg in " << dir;
    const std::string json = ReadWhole(dir + "contactUnicode.json");
    Seed(R"({"msg_file": ")" + dir + R"(contactUnicode.msg"})");
    ReadFolder();
    ASSERT_EQ(Reads().items.size(), 1u);
    const mdat& c = *Reads().items[0].fields;
    EXPECT_EQ(c.FirstName, JsonText(json, "givenName"));
    EXPECT_EQ(c.MiddleName, JsonText(json, "middleName"));
    EXPECT_EQ(c.LastName, JsonText(json, "surname"));
    EXPECT_EQ(c.NamePrefix, JsonText(json, "displayNamePrefix"));
    EXPECT_EQ(c.Suffix, JsonText(json, "generation"));
    EXPECT_EQ(c.DisplayName, JsonText(json, "name"));
    EXPECT_EQ(c.Email, JsonText(json, "email1EmailAddress"));
    EXPECT_EQ(c.Company, JsonText(json, "companyName"));
    EXPECT_EQ(c.BusinessPhone, JsonText(json, "businessTelephoneNumber"));
    EXPECT_EQ(c.MobilePhone, JsonText(json, "mobileTelephoneNumber"));
    EXPECT_EQ(c.BusinessCity, JsonText(json, "workAddressCity"));
    EXPECT_EQ(c.BusinessCountry, JsonText(json, "workAddressCountry"));
    EXPECT_EQ(c.BusinessStreet, JsonText(json, "workAddressStreet"));
    EXPECT_EQ(c.WebPage, JsonText(json, "businessHomePage"));
    EXPECT_EQ(Reads().items[0].notes, "") << "a body of CR LF alone is no notes";
}

// Writes a contact .msg of a Japanese Outlook (Internet code page
// ISO-2022-JP, locale 1041, no message code page) with these 8-bit values.
void WriteJapaneseContactMsg(const std::string& path, const std::vector<std::pair<mapi::ULONG, std::string>>& texts) {
    using namespace mapi;
    ole::IStorage* storage = nullptr;
    // STGM_CREATE replaces a file left by an earlier case at the same path.
    ASSERT_EQ(ole::StgCreateDocfile(path.c_str(), ole::STGM_CREATE | ole::STGM_READWRITE, &storage), S_OK);
    MSGSESS* session = nullptr;
    ASSERT_EQ(OpenIMsgSession(MAPIGetDefaultMalloc(), 0, &session), S_OK);
    IMessage* message = nullptr;
    ASSERT_EQ(OpenIMsgOnIStg(session, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, MAPIGetDefaultMalloc(),
                             nullptr, storage, nullptr, 0, 0, &message),
              S_OK);
    // The values are set one at a time, so a refused tag stops at its own assert. The 001E types
    // mark them as 8-bit strings.
    for (const auto& [tag, bytes] : texts) {
        SPropValue v{tag, 0, {}};
        v.Value.lpszA = const_cast<char*>(bytes.c_str());
        ASSERT_EQ(message->SetProps(1, &v, nullptr), S_OK);
    }
    for (const auto& [tag, number] : std::vector<std::pair<ULONG, LONG>>{{0x3FDE0003, 50220}, {0x3FF10003, 1041}}) {
        SPropValue v{tag, 0, {}};
        v.Value.l = number;
        ASSERT_EQ(message->SetProps(1, &v, nullptr), S_OK);
    }
    // Saved before anything is released, in the order message, session, storage.
    ASSERT_EQ(message->SaveChanges(0), S_OK);
    message->Release();
    CloseIMsgSession(session);
    storage->Release();
}

// Such a contact keeps its names in 932: the reader hands on 山田 太郎, not
// windows-1252 read bytes.
TEST_F(MapiContactReaderTest, AnEightBitJapaneseContactReadsAsItsCharacters) {
    // The bytes are 8-bit values in the encoding the comments name; the reader has to turn them
    // into the characters checked below.
    const std::string path = dir_ + "cp932.msg";
    WriteJapaneseContactMsg(path, {{0x001A001E, "IPM.Contact"},
                                   {0x3A06001E, "\x91\xBE\x98\x59"},                       // 太郎
                                   {0x3A11001E, "\x8E\x52\x93\x63"},                       // 山田
                                   {0x3001001E, "\x8E\x52\x93\x63 \x91\xBE\x98\x59"},  // 山田 太郎
                                   {0x3A16001E, "\x8A\x94\x8E\xAE\x89\xEF\x8E\xD0"}});  // 株式会社
    Seed(R"({"msg_file": ")" + path + R"("})");
    ReadFolder();
    ASSERT_EQ(Reads().items.size(), 1u);
    const mdat& c = *Reads().items[0].fields;
    EXPECT_STREQ(c.FirstName, "太郎");
    EXPECT_STREQ(c.LastName, "山田");
    EXPECT_STREQ(c.DisplayName, "山田 太郎");
    EXPECT_STREQ(c.Company, "株式会社");
}

// One whose business address is only in the row's address properties,
// without the address set's values, is read with that address.
TEST_F(MapiContactReaderTest, ABusinessAddressWithoutNamedValuesIsReadFromTheRow) {
    const std::string path = dir_ + "address.msg";
    // Only the row's business address properties are set, with no named address values at all.
    WriteJapaneseContactMsg(path, {{0x001A001E, "IPM.Contact"},
                                   {0x3001001E, "\x8E\x52\x93\x63"},              // 山田
                                   {0x3A29001E, "1-1 Chiyoda"},
                                   {0x3A27001E, "\x93\x8C\x8B\x9E"},              // 東京
                                   {0x3A28001E, "\x93\x8C\x8B\x9E\x93\x73"},      // 東京都
                                   {0x3A2A001E, "100-0001"},
                                   {0x3A26001E, "\x93\xFA\x96\x7B"}});            // 日本
    Seed(R"({"msg_file": ")" + path + R"("})");
    ReadFolder();
    ASSERT_EQ(Reads().items.size(), 1u);
    const mdat& c = *Reads().items[0].fields;
    EXPECT_STREQ(c.DisplayName, "山田");
    EXPECT_STREQ(c.BusinessStreet, "1-1 Chiyoda");
    EXPECT_STREQ(c.BusinessCity, "東京");
    EXPECT_STREQ(c.BusinessState, "東京都");
    EXPECT_STREQ(c.BusinessPostalCode, "100-0001");
    EXPECT_STREQ(c.BusinessCountry, "日本");
}

}  // namespace

namespace {

// InitWrite opens the contacts folder before any work directory was handed
// to the module: the members file goes to the job's work directory.
TEST_F(MapiContactWriterTest, TheMembersFileOfInitWriteLiesInTheJobsWorkDirectory) {
    const std::string jobDir = dir_ + "job/";
    std::filesystem::create_directories(jobDir);
    // GLOBAL_WORKDIR is set before logon, and InitWrite gets no work directory, so the members
    // file must go there.
    com_SetGlobal(GLOBAL_WORKDIR, 0, jobDir.c_str());
    LogOn(dir_ + "t.pst", 0, "/D190^");
    ASSERT_EQ(InitWrite(&record_, "Contacts", 1, FCLASS_CONTACTS), INITWRITE_READY);
    List("Team", 2);
    EXPECT_EQ(WriteMsg(&record_, "", work_.c_str(), 1), WRITE_OK);
    // WriteMsg puts the list in the members file; CloseWrite sets its members and removes the
    // file.
    EXPECT_TRUE(std::filesystem::exists(jobDir + "members.tmp"));
    EXPECT_EQ(CloseWrite(FCLASS_CONTACTS), CLOSE_OK);
    EXPECT_FALSE(std::filesystem::exists(jobDir + "members.tmp"));
    Logoff(1);
    ResetWriteTarget();
    LogOn(dir_ + "t.pst", 1, "");
    ReadFolder();
    ASSERT_EQ(Reads().items.size(), 1u);
    EXPECT_EQ(Reads().items[0].members.size(), 2u) << "the second pass gave the list its members";
}

}  // namespace

namespace {

TEST_F(MapiContactWriterTest, AListOfTheSecondPassThatDoesNotOpenIsPassedOver) {
    OpenBook("/D190^");
    for (const char* name : {"Gone", "Kept"}) {
        List(name, 2);
        ASSERT_EQ(Write(), WRITE_OK);
    }
    // The first list leaves the folder before the second pass.
    std::vector<mapi::BYTE> gone;
    // Finds the entry id the writer recorded for "Gone", so it can be deleted from the target
    // folder before the close runs the second pass.
    for (const WrittenList& w : Contacts().written)
        if (w.name == "Gone") gone = w.entryId;
    mapi::SBinary id{static_cast<mapi::ULONG>(gone.size()), gone.data()};
    mapi::ENTRYLIST list{1, &id};
    ASSERT_EQ(Contacts().folder->DeleteMessages(&list, 0, nullptr, 0), mapi::S_OK);
    CloseAndRead();
    // The second pass warns about the missing list and goes on; "Kept" still gets its two members.
    EXPECT_NE(Log().find("VL Warning: unable to open list Gone"), std::string::npos);
    ASSERT_EQ(Reads().items.size(), 1u);
    EXPECT_STREQ(Reads().items[0].fields->ApptTitle, "Kept");
    EXPECT_EQ(Reads().items[0].members.size(), 2u);
}

}  // namespace

namespace {

// /D219 files each record in a folder named after its address book,
// /NOUNICODE stores the texts 8-bit, /LSUB has the reader log each contact's
// display name; the contacts read back the same under each.
TEST_F(MapiContactWriterTest, BookFoldersEightBitTextsAndLoggedNames) {
    struct Case {
        const char* switches;  // of the writing and the reading
        std::vector<std::string> folders;
        mapi::ULONG textType;  // of the stored display name
        bool logged;
    } cases[] = {  // /LSUB last: the log is the suite's own
        {"", {"Contacts"}, mapi::PT_UNICODE, false},
        {"/D219^", {"Family", "Work"}, mapi::PT_UNICODE, false},
        {"/NOUNICODE^", {"Contacts"}, mapi::PT_STRING8, false},
        {"/LSUB^", {"Contacts"}, mapi::PT_UNICODE, true},
    };
    // Each case uses a fresh t.pst and reads with the switches it was written with. /D219^ reads
    // two folders, Family then Work, so the names come out in the order Lee, Zoe then Ray, Bo.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        Settings() = MapiSettings{};
        Reads() = ContactReads{};
        std::filesystem::remove(dir_ + "t.pst");
        OpenBook(c.switches);
        for (const auto& [first, last, book] : {std::tuple{"Zoe", "Lee", "Family"}, std::tuple{"Bo", "Ray", "Work"}}) {
            // Person returns the record, and the book name chosen here decides the folder under
            // /D219^.
            std::strcpy(Person(first, "", last).AbookName, book);
            ASSERT_EQ(Write(), WRITE_OK);
        }
        ASSERT_EQ(CloseConvertAddr(), 0);
        Logoff(1);
        ResetWriteTarget();
        LogOn(dir_ + "t.pst", 1, c.switches);
        std::vector<std::string> names;
        for (const std::string& folder : c.folders) {
            ReadFolder(folder);
            for (auto& [subject, item] : Items(folder)) {
                mapi::SPropValue* raw = nullptr;
                // PT_UNSPECIFIED returns the display name in the type it was stored in, which is
                // checked against the case.
                ASSERT_EQ(mapi::HrGetOneProp(item.get(), mapi::PROP_TAG(mapi::PT_UNSPECIFIED, 0x3001), &raw), mapi::S_OK);
                MapiProps held(raw);
                EXPECT_EQ(mapi::PROP_TYPE(raw->ulPropTag), c.textType);
            }
        }
        for (const ReadContact& r : Reads().items) names.push_back(r.fields->DisplayName);
        EXPECT_EQ(names, (std::vector<std::string>{"Lee, Zoe", "Ray, Bo"}));
        // Only the /LSUB^ case may log the display name; the log is not cleared between cases,
        // which is why that case runs last.
        EXPECT_EQ(Log().find("Exchange contact display name: Lee, Zoe") != std::string::npos, c.logged);
        // Releases the opened messages before logging off.
        items_.clear();
        Logoff(1);
    }
}

}  // namespace
