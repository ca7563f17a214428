#include "velcore.h"

#include "temp_dir.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class NotesTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        record_ = std::make_unique<mdat>();
        com_ResetObject(record_.get());
    }
    void TearDown() override {
        com_Deallocate(record_.get(), Dir().c_str());
        TempDirTest::TearDown();
    }
    std::unique_ptr<mdat> record_;
};

TEST_F(NotesTest, WrittenNotesAreTheLastPartAndReadBack) {
    mdat& record = *record_;
    mdat_part* file = com_AllocPart(&record);
    ASSERT_NE(file, nullptr);
    file->PartType = PART_FILE;
    ++record.nparts;

    ASSERT_TRUE(com_WriteNotes(&record, "first notes", Dir().c_str()));
    ASSERT_EQ(record.nparts, 2);
    EXPECT_EQ(record.PartList[1]->PartType, PART_TEXT);
    EXPECT_EQ(record.PartList[1]->Len, 11);

    // Writing again replaces the notes instead of adding a part.
    ASSERT_TRUE(com_WriteNotes(&record, "second, longer notes", Dir().c_str()));
    EXPECT_EQ(record.nparts, 2);
    char buffer[64];
    EXPECT_EQ(com_ReadNotes(&record, buffer, sizeof buffer, Dir().c_str()), 20);
    EXPECT_STREQ(buffer, "second, longer notes");

    char small[7];
    EXPECT_EQ(com_ReadNotes(&record, small, sizeof small, Dir().c_str()), 6);
    EXPECT_STREQ(small, "second");

    // Opened, the notes are read whole.
    FILE* notes = com_OpenNotes(&record, Dir().c_str());
    ASSERT_NE(notes, nullptr);
    char whole[64] = "";
    EXPECT_EQ(std::fread(whole, 1, sizeof whole, notes), 20u);
    std::fclose(notes);
}

// A NUL a source left inside the notes is left out; the text after it stays.
TEST_F(NotesTest, ANulInsideTheNotesIsLeftOut) {
    mdat& record = *record_;
    ASSERT_TRUE(com_WriteNotes(&record, "x", Dir().c_str()));
    char path[1024];
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, Dir().c_str(), record.Gen, 0);
    const std::string text = std::string(2500, 'a') + '\0' + std::string(2499, 'b') + '\0';
    FILE* file = std::fopen(path, "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    std::vector<char> buffer(8192);
    EXPECT_EQ(com_ReadNotes(&record, buffer.data(), buffer.size(), Dir().c_str()), 4999);
    EXPECT_EQ(std::string(buffer.data()), std::string(2500, 'a') + std::string(2499, 'b'));
}

TEST_F(NotesTest, NoNotesGiveAnEmptyText) {
    char buffer[8] = "junk";
    EXPECT_EQ(com_ReadNotes(record_.get(), buffer, sizeof buffer, Dir().c_str()), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(com_ReadNotes(nullptr, buffer, sizeof buffer, Dir().c_str()), 0);
    EXPECT_EQ(com_OpenNotes(record_.get(), Dir().c_str()), nullptr);
    EXPECT_EQ(com_WriteNotes(record_.get(), nullptr, Dir().c_str()), 0);
}

TEST_F(NotesTest, FlatPartListTakesNestedPartsInPlaceOfTheirMessage) {
    mdat& record = *record_;
    const auto add = [](mdat& r, int type, const char* name) {
        mdat_part* part = com_AllocPart(&r);
        part->PartType = type;
        std::strcpy(part->PartName, name);
        part->Len = static_cast<int>(std::strlen(name));
        ++r.nparts;
    };
    add(record, PART_TEXT, "Message Text");
    add(record, PART_MESSAGE, "forwarded");
    mdat* nested = com_AllocSubMsg(&record, 1);
    ASSERT_NE(nested, nullptr);
    add(*nested, PART_HTML, "inner.htm");
    add(*nested, PART_FILE, "inner.pdf");
    add(record, PART_FILE, "outer.doc");

    ASSERT_EQ(com_MDATLinear(&record, Dir().c_str(), 0), 4);
    const char* expected[] = {"Message Text", "inner.htm", "inner.pdf", "outer.doc"};
    for (int i = 0; i < 4; ++i) {
        char name[512], file[4096];
        int type = -1, size = -1;
        ASSERT_TRUE(com_NextPart(i, name, sizeof name, file, sizeof file, &type, &size, nullptr, 0,
                                 nullptr, 0));
        EXPECT_STREQ(name, expected[i]);
        EXPECT_EQ(size, static_cast<int>(std::strlen(expected[i])));
        EXPECT_EQ(std::string(file).rfind(Dir(), 0), 0u) << file;
    }
    char file[4096];
    com_NextPart(1, nullptr, 0, file, sizeof file, nullptr, nullptr, nullptr, 0, nullptr, 0);
    char expectedFile[64];
    std::snprintf(expectedFile, sizeof expectedFile, PART_FILE_FORMAT, "", nested->Gen, 0);
    EXPECT_EQ(std::string(file), Dir() + expectedFile);
    EXPECT_FALSE(com_NextPart(4, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, 0));
    EXPECT_EQ(com_MDATLinear(&record, Dir().c_str(), 1), 0);
    EXPECT_FALSE(com_NextPart(0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, 0));
}

}  // namespace

namespace {

TEST_F(NotesTest, TheBodyIsTheFirstTextPartOrNothing) {
    mdat& record = *record_;
    const std::string out = Dir() + "body.txt";
    ASSERT_TRUE(com_TextOne(&record, Dir().c_str(), out.c_str(), 1, 0));
    EXPECT_EQ(ReadFile(out), "");

    mdat_part* file = com_AllocPart(&record);
    ASSERT_NE(file, nullptr);
    file->PartType = PART_FILE;
    ++record.nparts;
    ASSERT_TRUE(com_WriteNotes(&record, "the body", Dir().c_str()));
    ASSERT_TRUE(com_TextOne(&record, Dir().c_str(), out.c_str(), 1, 0));
    EXPECT_EQ(ReadFile(out), "the body");
    EXPECT_FALSE(com_TextOne(&record, Dir().c_str(), (Dir() + "no/such/dir/body.txt").c_str(), 1, 0));
}

}  // namespace
