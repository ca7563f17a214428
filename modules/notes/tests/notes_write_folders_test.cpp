// Mail target folders: folder names into Notes folders of a mail database.
#include "notes_write_folders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "module.h"
#include "notes/notes_api.h"
#include "notes/notes_lmbcs.h"
#include "notes_fixture.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "velcore.h"

namespace {

TEST(NotesFolderNamesTest, UnderscoresAreDoubledWhenAlone) {
    struct Case {
        const char *name, *expected;
    } const cases[] = {{"a_b_c", "a__b__c"}, {"__init", "__init"}, {"_x", "__x"}, {"x_", "x__"}, {"a__b", "a__b"}};
    for (const Case& c : cases) {
        char name[64];
        std::snprintf(name, sizeof name, "%s", c.name);
        EXPECT_TRUE(EscapeUnderscores(name, sizeof name));
        EXPECT_STREQ(name, c.expected);
    }
    char tight[6] = "a_b_";  // a__b__ needs 7 bytes
    // When the doubled name would not fit, false is returned and the name is left as it was.
    EXPECT_FALSE(EscapeUnderscores(tight, sizeof tight));
    EXPECT_STREQ(tight, "a_b_");
}

TEST(NotesFolderNamesTest, LongLevelsAndPathsAreShortened) {
    char path[512];
    // A 70-byte level is cut to 63 bytes, the following "^B" level is kept, and 1 reports that
    // something was shortened.
    std::snprintf(path, sizeof path, "%s^B", std::string(70, 'a').c_str());
    EXPECT_EQ(ShortenFolderPath(path, sizeof path), 1);
    EXPECT_EQ(std::string(path), std::string(63, 'a') + "^B");

    std::string many;
    // Twenty "levelN" levels joined by '^', with the trailing separator dropped.
    for (int i = 0; i < 20; ++i) many += "level" + std::to_string(i) + "^";
    many.pop_back();
    std::snprintf(path, sizeof path, "%s", many.c_str());
    EXPECT_EQ(ShortenFolderPath(path, sizeof path), 1);
    // The whole path must come down to 129 bytes or fewer without ending on a separator.
    EXPECT_LE(std::strlen(path), 129u);
    EXPECT_NE(path[std::strlen(path) - 1], '^');

    // A short path is left alone, and 0 reports no change.
    std::snprintf(path, sizeof path, "Projects^2024");
    EXPECT_EQ(ShortenFolderPath(path, sizeof path), 0);
    EXPECT_STREQ(path, "Projects^2024");
}

TEST(NotesFolderNamesTest, ThePathTracksItsLevels) {
    ResetWriteFolders(true);
    // The path is cut to the entries below the given level before the name is appended. Level 0
    // starts over, and level 1 replaces whatever followed the first entry.
    TrackFolderPath("Migrated", 0);
    EXPECT_EQ(gWriteFolder.folderPath, "Migrated");
    TrackFolderPath("Projects\\2024", 1);
    EXPECT_EQ(gWriteFolder.folderPath, "Migrated\\Projects\\2024");
    TrackFolderPath("Inbox", 1);
    EXPECT_EQ(gWriteFolder.folderPath, "Migrated\\Inbox");
    TrackFolderPath("Other", 0);
    EXPECT_EQ(gWriteFolder.folderPath, "Other");
    // After a reset there is no first entry, so each level-1 name simply replaces the one before.
    ResetWriteFolders(true);
    TrackFolderPath("A", 1);
    TrackFolderPath("B", 1);
    EXPECT_EQ(gWriteFolder.folderPath, "B");
}

// One character of each LMBCS group whose bytes after the group byte hold
// a '|', by group.
std::map<char, std::string> CharactersWithBarByte() {
    std::map<char, std::string> found;
    // Builds three-byte UTF-8 by hand for code points from 0x3000 to below 0xD7A4. For each group
    // byte it keeps the first character of at least three LMBCS bytes with '|' after byte 0.
    for (char32_t c = 0x3000; c < 0xD7A4; ++c) {
        char utf8[4] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                        static_cast<char>(0x80 | (c & 0x3F)), 0};
        std::string lmbcs;
        if (!notes::Utf8ToLmbcs(utf8, &lmbcs) || lmbcs.size() < 3 || lmbcs.find('|', 1) == std::string::npos) continue;
        found.try_emplace(lmbcs[0], lmbcs);
    }
    return found;
}

class NotesFoldersTest : public notes::testing::MailFixture {
protected:
    // The write calls keep their folder state in globals between calls, so each test starts from a
    // reset state.
    void SetUp() override {
        MailFixture::SetUp();
        gSession.db = db_;
        gWriteFolder = WriteFolderState{};
        ResetWriteFolders(true);
        SetTextDirection(TextDirection::Write);
        record_ = std::make_unique<mdat>();
        com_ResetObject(record_.get());
    }
    void TearDown() override {
        // The settings are cleared so values such as folderLevels do not carry into the next test.
        gSession.db = nullptr;
        gNotes = NotesSettings{};
        gWriteFolder = WriteFolderState{};
        MailFixture::TearDown();
    }
    int Init(const char* group, const char* folder) {
        std::snprintf(record_->GroupFolder, sizeof record_->GroupFolder, "%s", group);
        // Returns NotesInitWrite's result: 0 when the folder is set up, 1 when the tests below
        // expect a refusal.
        return NotesInitWrite(record_.get(), folder, FCLASS_MAIL);
    }
    bool FolderExists(const std::string& name) {
        notes::NOTEID id = 0;
        // A folder counts as existing when a view-class design note of that name is found.
        return notes::NIFFindDesignNote(db_, name.c_str(), notes::NOTE_CLASS_VIEW, &id) == notes::NOERROR;
    }
    std::unique_ptr<mdat> record_;
};

TEST_F(NotesFoldersTest, AGroupFolderHoldsTheFoldersUnmapped) {
    // Under a group folder, names are placed beneath it, '^' levels become '\\', and no system
    // folder is chosen.
    EXPECT_EQ(Init("Migrated", "Inbox"), 0);
    EXPECT_EQ(gWriteFolder.folderPath, "Migrated\\Inbox");
    EXPECT_TRUE(gWriteFolder.systemFolder.empty());
    EXPECT_EQ(Init("Migrated", "Projects^2024"), 0);
    EXPECT_EQ(gWriteFolder.folderPath, "Migrated\\Projects\\2024");
    for (const char* folder : {"Migrated", "Migrated\\Inbox", "Migrated\\Projects\\2024"})
        EXPECT_TRUE(FolderExists(folder)) << folder;
    // A "root:" folder maps although the group folder is not root.
    EXPECT_EQ(Init("Migrated", "root:Drafts"), 0);
    EXPECT_EQ(gWriteFolder.systemFolder, "$Drafts");
}

TEST_F(NotesFoldersTest, RootModeMapsTheWellKnownFolders) {
    struct Case {
        const char* folder;
        const char* system;
        bool posted, delivered, sent, trash;
    } const cases[] = {
        {"Inbox", "$Inbox", true, true, false, false},
        {"Sent Items", "$Sent", true, false, true, false},
        {"Drafts", "$Drafts", false, false, false, false},
        {"Deleted Items", "", true, true, false, true},
        {"Junk Email", "", true, true, false, false},
        {"Archive", "", true, true, false, false},
    };
    for (const Case& c : cases) {
        // All cases use one fixture in order, so the last case, "Archive", leaves the path checked
        // after the loop. No group folder is made in this mode.
        EXPECT_EQ(Init("ROOT", c.folder), 0);
        EXPECT_EQ(gWriteFolder.systemFolder, c.system) << c.folder;
        EXPECT_EQ(gWriteFolder.postedDate, c.posted) << c.folder;
        EXPECT_EQ(gWriteFolder.deliveredDate, c.delivered) << c.folder;
        EXPECT_EQ(gWriteFolder.sentMode, c.sent) << c.folder;
        EXPECT_EQ(gWriteFolder.trash, c.trash) << c.folder;
    }
    EXPECT_EQ(gWriteFolder.folderPath, "Archive");
    EXPECT_TRUE(FolderExists("Archive"));
    EXPECT_FALSE(FolderExists("Migrated"));
}

TEST_F(NotesFoldersTest, LevelsAreDroppedOnRequest) {
    // With folderLevels 2, the first two levels are dropped from folderPath while fullPath keeps
    // all three. A name with only one level is kept whole.
    gNotes.folderLevels = 2;
    EXPECT_EQ(Init("root", "A^B^C"), 0);
    EXPECT_EQ(gWriteFolder.folderPath, "C");
    EXPECT_EQ(gWriteFolder.fullPath, "A\\B\\C");
    EXPECT_EQ(Init("root", "A"), 0);
    EXPECT_EQ(gWriteFolder.folderPath, "A");
}

TEST_F(NotesFoldersTest, BarsBecomeDashesOutsideMultiByteCharacters) {
    // A single-byte '|' becomes '-'.
    EXPECT_EQ(Init("root", "x|y"), 0);
    EXPECT_EQ(gWriteFolder.folderPath, "x-y");
    EXPECT_TRUE(FolderExists("x-y"));
    // Characters of each multi-byte group that hold a '|' byte.
    const std::map<char, std::string> characters = CharactersWithBarByte();
    EXPECT_GE(characters.size(), 3u);
    for (const auto& [group, lmbcs] : characters) {
        // The path and level are reset by hand because CreateNotesFolder is called directly here.
        // Only the separating bar becomes '-'; bar bytes inside characters stay.
        gWriteFolder.folderPath.clear();
        gWriteFolder.level = -1;
        CreateNotesFolder((lmbcs + "|" + lmbcs).c_str(), 1);
        EXPECT_EQ(gWriteFolder.folderPath, lmbcs + "-" + lmbcs) << "group " << static_cast<int>(group);
    }
}

TEST_F(NotesFoldersTest, AFolderNameTooLongOnceEscapedIsRefused) {
    const std::string name(300, '_');  // stays as it is: no lone underscore
    EXPECT_EQ(Init("root", name.c_str()), 0);
    std::string lone;
    for (int i = 0; i < 200; ++i) lone += "a_";
    // 200 "a_" pairs are 400 bytes, and 600 once each lone underscore is doubled. That is refused,
    // as is a plain 600-byte name.
    EXPECT_EQ(Init("root", lone.c_str()), 1);
    EXPECT_EQ(Init("root", std::string(600, 'a').c_str()), 1);
}

TEST_F(NotesFoldersTest, ThePathIsCutOnACharacterBoundary) {
    std::string lmbcs;
    std::string utf8;
    // 60 three-byte characters, 180 bytes of UTF-8, whose LMBCS form is checked below to be longer
    // than 129 bytes.
    for (int i = 0; i < 60; ++i) utf8 += "\xe5\x8f\xa5";
    ASSERT_TRUE(notes::Utf8ToLmbcs(utf8, &lmbcs));
    ASSERT_GT(lmbcs.size(), 129u);
    ResetWriteFolders(true);
    TrackFolderPath(lmbcs.c_str(), 1);
    const std::string& path = gWriteFolder.folderPath;
    EXPECT_LE(path.size(), 129u);
    std::string back;
    // A path cut through a character would fail to convert back.
    EXPECT_TRUE(notes::LmbcsToUtf8(path, &back));
    EXPECT_EQ(utf8.compare(0, back.size(), back), 0);
}

}  // namespace
