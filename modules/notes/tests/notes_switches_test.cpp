// The switch table: each kind of switch, the next-token rule, letter case,
// limits, and the /NODUPS list file.
#include "notes/notes_types.h"
#include "catalogue_rows.h"
#include "codec_options.h"
#include "notes_settings.h"
#include "unid_list.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>
#include <string>

namespace {

// Resets gNotes to its defaults before each parse, so settings never carry over between calls, and
// returns a copy. Switches and their values are separate '^'-terminated tokens.
NotesSettings Parse(const std::string& switches) {
    gNotes = NotesSettings{};
    com_UpdateParams(switches.c_str());
    ParseNotesSwitches();
    return gNotes;
}

struct SwitchCase {
    std::string switches;
    std::function<bool(const NotesSettings&)> holds;
    const char* what;
};

// The rows show the parser's rules. Numbers are clamped: /D196 to 500 and /D268 to 100. An
// optional value is left alone when the next token is a switch, but a value switch takes any next
// token, even a switch, which then also applies. '_' becomes a blank. Numbers skip blanks, take a
// sign and stop at the first non-digit, so "  -2x" gives -2.
TEST(NotesSwitchesTest, EachKindOfSwitchSetsItsSetting) {
    const SwitchCase cases[] = {
        {"", [](auto& s) { return s.rootName == "root" && s.mailForm == "Memo" && s.calendarView == "$Calendar" &&
                                  s.maxAttachSize == 4294900 && s.maxRecurDays == 500 && s.yearlyCap == 10 &&
                                  s.unreadCleanup && s.foldersOnly && s.htmlRender && s.vcsOrganizer; },
         "defaults"},
        {"/D196^900^", [](auto& s) { return s.maxRecurDays == 500; }, "/D196 above 500"},
        {"/D196^120^", [](auto& s) { return s.maxRecurDays == 120; }, "/D196 below 500"},
        {"/D268^250^", [](auto& s) { return s.yearlyCap == 100; }, "/D268 capped"},
        {"/D49^/DEBUG^", [](auto& s) { return s.folderLevels == 1 && s.debug; }, "optional value left for a switch"},
        {"/D49^3^", [](auto& s) { return s.folderLevels == 3; }, "optional value taken"},
        {"/D101^/DEBUG^", [](auto& s) { return s.renameDb && s.newTitle == "/DEBUG" && s.debug; },
         "a value switch takes a switch as its value, which is also set"},
        {"/D101^", [](auto& s) { return s.renameDb && s.newTitle.empty(); }, "/D101 without a title"},
        {"/GN^Old_Mail^", [](auto& s) { return s.rootName == "Old Mail"; }, "/GN blanks"},
        {"/GN^", [](auto& s) { return s.rootName.empty(); }, "/GN without a value: no root name"},
        {"/GN^^/DEBUG^", [](auto& s) { return s.rootName.empty() && s.debug; }, "/GN with an empty value"},
        {"/UID^A1B2^/UID^^", [](auto& s) { return s.listText.empty(); }, "/UID empty: list mode off"},
        {"/debug^", [](auto& s) { return s.debug; }, "any letter case"},
        {"/caldebug^", [](auto& s) { return !s.calDebug; }, "exact letter case refused"},
        {"/CALDEBUG^", [](auto& s) { return s.calDebug; }, "exact letter case"},
        {"/DATADEBUG^/tmp/dbg^", [](auto& s) { return s.calDebug && s.mailDebug && s.debugFolder == "/tmp/dbg"; },
         "an absolute path is a value"},
        {"/D76^", [](auto& s) { return s.encryptedFilter && !s.encryptedOnly; }, "/D76 without a value"},
        {"/D76^1^", [](auto& s) { return s.encryptedFilter && s.encryptedOnly; }, "/D76 with a value"},
        {"/D97^", [](auto& s) { return s.imageQuality == 6; }, "/D97 without a value"},
        {"/D97^  -2x^", [](auto& s) { return s.imageQuality == -2; }, "numbers: blanks, sign, digits"},
        {"/MAXATTACHSIZE^abc^", [](auto& s) { return s.maxAttachSize == 0; }, "no digits count as 0"},
        {"/NITEM^5:10^", [](auto& s) { return s.nitem && s.nitemStart == 5 && s.nitemCount == 10; }, "/NITEM"},
        {"/NITEM^5^", [](auto& s) { return s.nitemStart == 5 && s.nitemCount == 0; }, "/NITEM without a count"},
        {"/D134^/D143^", [](auto& s) { return !s.mimeImport; }, "later switch wins"},
        {"/SHOWVIEWS^/D113^/NOEXHTM^/D79^/D323^/D269^",
         [](auto& s) { return !s.foldersOnly && !s.unreadCleanup && !s.htmlRender && !s.allDayCheck &&
                              !s.vcsOrganizer && !s.importLargeHtml; },
         "switches that clear"},
        {"/XNORVA^/XTESS3^/XBRAMT^/XQOR^/VLLT^",
         [](auto& s) { return s.norva && s.tessmarine && s.bramt && s.qor && s.vllt; }, "extension modes"},
        {"/xnorva^", [](auto& s) { return !s.norva; }, "extension codes are exact"},
        {"/XCUSTOMER^/NOTCASPERYN^", [](auto& s) { return !s.customer; }, "customer code cleared"},
        {"/D311^\"Sales Team\"^", [](auto& s) { return s.contactText == "Sales Team"; }, "quotes removed"},
        {"/NOTES^/opt/notes^/NOTESINI^/opt/notes/notes.ini^",
         [](auto& s) { return s.notesDir == "/opt/notes" && s.notesIni == "/opt/notes/notes.ini"; }, "client start"},
        {"/UID^", [](auto& s) { return s.listText.empty(); }, "a value switch at the end does nothing"},
        {"/NOSUCH^/HPW^", [](auto& s) { return s.hidePassword; }, "unknown tokens are ignored"},
    };
    for (const SwitchCase& c : cases) EXPECT_TRUE(c.holds(Parse(c.switches))) << c.what;
}

// Every catalogued switch this module reads changes what a job does: its
// settings or the codec's options differ from a job without it.
TEST(NotesSwitchesTest, EveryCataloguedSwitchTakesEffect) {
    // These four codec globals are not reset by Parse, so the test zeroes them by hand before each
    // parse.
    const auto codecOptions = [] {
        return std::vector<int>{gLogSubject, gIncludeHeaders, gHeadersFromPart, gKeepRawRfc};
    };
    // Values where the kind's sample would equal the default or not parse.
    const std::map<std::string, std::string> values = {
        {"/NITEM", "5:10"}, {"/D196", "120"}, {"/D268", "50"}, {"/D49", "3"}, {"/D97", "3"}};
    const NotesSettings defaults = Parse("");
    gLogSubject = gIncludeHeaders = gHeadersFromPart = gKeepRawRfc = 0;
    const std::vector<int> defaultCodec = codecOptions();
    // Each row pairs a switch with its value kind. Requiring more than 80 rows keeps an empty or
    // cut-short catalogue from passing by default.
    const auto rows = catalogue_rows::RowsReadBy("Notes");
    ASSERT_GT(rows.size(), 80u);
    for (const auto& [switchText, kind] : rows) {
        // Sample values: no token for "none", "2" for "number", and "x2" otherwise.
        std::string value = kind == "none" ? "" : kind == "number" ? "2" : "x2";
        if (const auto v = values.find(switchText); v != values.end()) value = v->second;
        // /D134 sets again what /D143 cleared.
        const std::string before = switchText == "/D134" ? "/D143^" : "";
        // /D134 is measured against a job that parsed /D143 alone, since against the defaults it
        // would change nothing.
        const NotesSettings baseline = before.empty() ? defaults : Parse(before);
        gLogSubject = gIncludeHeaders = gHeadersFromPart = gKeepRawRfc = 0;
        // Example: "/D196^120^". A switch of kind "none" gets no value token.
        const NotesSettings parsed = Parse(before + switchText + "^" + (value.empty() ? "" : value + "^"));
        // A switch counts as taking effect if it changes either the settings or any codec option.
        EXPECT_TRUE(!(parsed == baseline) || codecOptions() != defaultCodec) << switchText << " " << value;
    }
    // Zeroed again so later tests see the codec options unset.
    gLogSubject = gIncludeHeaders = gHeadersFromPart = gKeepRawRfc = 0;
}

// The second call bypasses Parse, so gNotes is not reset. The new switch text adds foldersNotRead
// while debug and the root name from the first parse stay.
TEST(NotesSwitchesTest, ASecondParseAddsToTheFirst) {
    Parse("/DEBUG^/GN^First^");
    com_UpdateParams("/D173^");
    ParseNotesSwitches();
    EXPECT_TRUE(gNotes.debug);
    EXPECT_TRUE(gNotes.foldersNotRead);
    EXPECT_EQ(gNotes.rootName, "First");
}

class UnidListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps concurrent runs out of each other's directories.
        dir_ = std::filesystem::temp_directory_path() / ("notes_unid_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "unidb.dat").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Only the first Innards word is set, so ids differ only by `n`.
    static notes::UNID Id(unsigned n) {
        notes::UNID id{};
        id.Note.Innards[0] = n;
        return id;
    }

    std::filesystem::path dir_;
    std::string path_;
};

TEST_F(UnidListTest, AFileOf32BytesLoadsTwoEntries) {
    {
        std::ofstream out(path_, std::ios::binary);
        const notes::UNID ids[] = {Id(1), Id(2)};
        out.write(reinterpret_cast<const char*>(ids), sizeof ids);
        out.write("tail", 4);  // a part entry is left out
    }
    // /NODUPS takes the list path as its value and loads that file.
    const NotesSettings s = Parse("/NODUPS^" + path_ + "^/UNID^");
    EXPECT_TRUE(s.nodups);
    EXPECT_EQ(s.unidListFile, path_);
    // The 4-byte tail is shorter than an entry and is not counted.
    EXPECT_EQ(UnidListSize(), 2u);
    EXPECT_TRUE(UnidSeenBefore(Id(2)));
    EXPECT_FALSE(UnidSeenBefore(Id(3)));
}

TEST_F(UnidListTest, AMissingFileStartsEmptyAndEveryEntryIsSaved) {
    ASSERT_TRUE(LoadUnidList(path_));
    EXPECT_EQ(UnidListSize(), 0u);
    // More than the 64,000 entries a fixed buffer would have held.
    constexpr unsigned kMany = 70000;
    // Each id is new, so the call returns false; it also records the id, as the saved file size
    // below shows.
    for (unsigned i = 0; i < kMany; ++i) ASSERT_FALSE(UnidSeenBefore(Id(i)));
    ASSERT_TRUE(SaveUnidList(path_));
    // Entries are saved raw and back to back: 70000 × sizeof(notes::UNID) bytes.
    EXPECT_EQ(std::filesystem::file_size(path_), kMany * sizeof(notes::UNID));
    // The save goes through path + ".tmp", which is gone after success.
    EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
    ASSERT_TRUE(LoadUnidList(path_));
    EXPECT_EQ(UnidListSize(), kMany);
    EXPECT_TRUE(UnidSeenBefore(Id(kMany - 1)));
}

TEST_F(UnidListTest, AFailedSaveKeepsTheOldFile) {
    ASSERT_TRUE(LoadUnidList(path_));
    UnidSeenBefore(Id(7));
    ASSERT_TRUE(SaveUnidList(path_));
    ASSERT_TRUE(LoadUnidList(path_));
    UnidSeenBefore(Id(8));
    // The temporary file cannot be made: a directory stands in its place.
    std::filesystem::create_directory(path_ + ".tmp");
    // With the temporary file blocked, the save fails. The file still holds only the single entry
    // saved earlier, for id 7, and not the id 8 added since.
    EXPECT_FALSE(SaveUnidList(path_));
    EXPECT_EQ(std::filesystem::file_size(path_), sizeof(notes::UNID));
}

}  // namespace
