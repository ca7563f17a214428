/*
 * Tests the name cleaners and the calls that place files under free names in a target directory.
 * kCleaners runs the same inputs through each cleaner; Clean copies the input into a NUL-padded
 * buffer of a given capacity so that a cap can be tested. The SmartRenameTest cases create part
 * files in the temporary directory, move them into a target with com_Smart_Rename, and claim names
 * with com_Make_Unique_Fname; a clash gets "(2)" before the extension. The last test builds a
 * message record of three parts and checks that only file parts lose their files.
 */
#include "velcore.h"

#include "temp_dir.h"

#include <cstring>
#include <string>

namespace {

using Cleaner = void (*)(char*, size_t);

struct NamedCleaner {
    const char* name;
    Cleaner clean;
};

const NamedCleaner kCleaners[] = {
    {"MakeValidDosName", [](char* n, size_t cap) { com_MakeValidDosName(n, cap, 0); }},
    {"MakeValidDosName folder", [](char* n, size_t cap) { com_MakeValidDosName(n, cap, 1); }},
    {"Remove_BadChars", com_Remove_BadChars},
    {"Normalize", com_Normalize},
};

// The buffer is at least cap bytes and at least the input plus its NUL, so the cleaner may write
// anywhere up to cap; the result is read up to the first NUL.
std::string Clean(Cleaner clean, const std::string& in, size_t cap = 1024) {
    std::string buffer = in;
    buffer.resize(std::max(cap, in.size() + 1), '\0');
    clean(buffer.data(), cap);
    return buffer.c_str();
}

// Every result must be non-empty, at most 200 bytes, free of '/' and '\\', free of "..", not ".",
// and free of control bytes below 0x20.
void ExpectSafe(const std::string& name, const std::string& context) {
    EXPECT_FALSE(name.empty()) << context;
    EXPECT_LE(name.size(), 200u) << context;
    EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << context << ": " << name;
    EXPECT_EQ(name.find(".."), std::string::npos) << context << ": " << name;
    EXPECT_NE(name, ".") << context;
    for (unsigned char c : name) EXPECT_GE(c, 0x20) << context;
}

TEST(FileNames, EveryCleanerGivesOneSafeName) {
    const std::string inputs[] = {
        "../x", "a/b", "", "..", "...", "/", "a\\..\\b", " . ", "line\nfeed\ttab\x01",
        std::string(300, 'n'), std::string(150, '\xC3') + std::string(150, '\xA9'),
        "\xC3\xA9t\xC3\xA9 " + std::string(300, '\xE2'),
    };
    for (const NamedCleaner& cleaner : kCleaners) {
        for (const std::string& in : inputs) {
            ExpectSafe(Clean(cleaner.clean, in), std::string(cleaner.name) + " on [" + in.substr(0, 20) + "]");
        }
    }
}

// The cleaners differ on a character they reject: mode 0 replaces it with '_', Remove_BadChars
// drops it, and Normalize replaces it and also collapses runs of blanks ("a  <b>" becomes "a _b").
// All of them trim leading and trailing blanks and dots, reduce ".." to ".", and turn an empty
// name into "_".
TEST(FileNames, WhatEachCleanerMakesOfANames) {
    struct Case { const char* in; const char* dos; const char* dropped; const char* normal; };
    const Case cases[] = {
        {"../x", "_x", "x", "_x"},
        {"a/b", "a_b", "ab", "a_b"},
        {"", "_", "_", "_"},
        {"Re: a  <b>?", "Re_ a  _b__", "Re a  b", "Re_ a _b__"},
        {"report..final.doc", "report.final.doc", "report.final.doc", "report.final.doc"},
        {"  Inbox.  ", "Inbox", "Inbox", "Inbox"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Clean(kCleaners[0].clean, c.in), c.dos) << c.in;
        EXPECT_EQ(Clean(com_Remove_BadChars, c.in), c.dropped) << c.in;
        EXPECT_EQ(Clean(com_Normalize, c.in), c.normal) << c.in;
    }
}

TEST(FileNames, LongNamesAreCutOnACharacterBoundary) {
    const std::string accents = [] {
        std::string s;
        for (int i = 0; i < 150; ++i) s += "\xC3\xA9";  // 300 bytes of "é"
        return s;
    }();
    // 200 bytes is the longest name that is kept.
    EXPECT_EQ(Clean(com_Normalize, std::string(300, 'n')), std::string(200, 'n'));
    // Each é is 2 bytes, so 1 + 2×99 = 199 fits, while 200 would split the hundredth é.
    EXPECT_EQ(Clean(com_Normalize, "x" + accents).size(), 199u);  // "x" and 99 whole "é"
    // A cut keeps the extension, and cuts the base between characters.
    EXPECT_EQ(Clean(kCleaners[0].clean, accents + ".pdf"), std::string(accents, 0, 196) + ".pdf");
    EXPECT_EQ(Clean(com_Normalize, "x" + accents + ".docx"), "x" + std::string(accents, 0, 194) + ".docx");
    // What follows a last dot far from the end, or holds a blank, is no
    // extension.
    EXPECT_EQ(Clean(com_Normalize, std::string(250, 'n') + ".a long tail"), std::string(200, 'n'));
    // A 100-byte tail is too far from the end to count as an extension, so the cut lands inside
    // it: 150 + 1 + 49 = 200.
    EXPECT_EQ(Clean(com_Normalize, std::string(150, 'n') + "." + std::string(100, 'e')),
              std::string(150, 'n') + "." + std::string(49, 'e'));
    // A small buffer bounds the name too.
    EXPECT_EQ(Clean(com_Normalize, "abcdef", 4), "abc");
    EXPECT_EQ(Clean(com_Normalize, accents, 4), "\xC3\xA9");
}

class SmartRenameTest : public TempDirTest {};

// Each part file is moved out of the temporary directory. A name already taken in the target gets
// "(2)", path parts are neutralized ("../../report.pdf" becomes "_._report.pdf"), and an empty
// name becomes "_".
TEST_F(SmartRenameTest, MovesIntoTheTargetUnderAFreeSafeName) {
    const std::string target = Dir() + "out";
    std::filesystem::create_directories(target);
    struct Case { const char* part; const char* wanted; const char* expected; };
    const Case cases[] = {
        {"PRT00100.TMP", "report.pdf", "out/report.pdf"},
        {"PRT00101.TMP", "report.pdf", "out/report(2).pdf"},
        {"PRT00102.TMP", "../../report.pdf", "out/_._report.pdf"},
        {"PRT00103.TMP", "", "out/_"},
        {"PRT00104.TMP", "noext", "out/noext"},
        {"PRT00105.TMP", "noext", "out/noext(2)"},
    };
    for (const Case& c : cases) {
        WriteFile(Dir() + c.part, c.part);
        char out[4096];
        ASSERT_TRUE(com_Smart_Rename(c.part, Dir().c_str(), target.c_str(), c.wanted, out, sizeof out))
            << c.wanted;
        EXPECT_EQ(std::string(out), Dir() + c.expected);
        EXPECT_EQ(ReadFile(out), c.part);
        EXPECT_FALSE(Exists(Dir() + c.part));
    }
    char out[4096];
    // A part that does not exist fails, and the name that was reserved in the target for it is
    // removed again.
    EXPECT_FALSE(com_Smart_Rename("PRTmissing.TMP", Dir().c_str(), target.c_str(), "x", out, sizeof out));
    EXPECT_FALSE(Exists(target + "/x"));  // the claimed name is given back
}

// A name the caller cannot take back leaves the part where it was; a target
// on another file system gets a copy under a free name.
TEST_F(SmartRenameTest, ShortBuffersAndOtherFileSystems) {
    const std::string target = Dir() + "out";
    std::filesystem::create_directories(target);
    WriteFile(Dir() + "PRT00100.TMP", "kept");
    char small[8];
    // An 8-byte buffer cannot hold the result path, so the call fails before moving anything.
    EXPECT_FALSE(com_Smart_Rename("PRT00100.TMP", Dir().c_str(), target.c_str(), "report.pdf", small, sizeof small));
    EXPECT_EQ(ReadFile(Dir() + "PRT00100.TMP"), "kept");
    EXPECT_TRUE(std::filesystem::is_empty(target));

    // /dev/shm usually lies on another file system than /tmp, so the part must be copied;
    // report.pdf is already taken there, so the copy becomes report(2).pdf, and the source is
    // still removed.
    char pattern[] = "/dev/shm/velcore-rename-XXXXXX";
    if (!mkdtemp(pattern)) GTEST_SKIP() << "no /dev/shm here";
    const std::string other = pattern;
    WriteFile(other + "/report.pdf", "taken");
    char out[4096];
    ASSERT_TRUE(com_Smart_Rename("PRT00100.TMP", Dir().c_str(), other.c_str(), "report.pdf", out, sizeof out));
    EXPECT_EQ(std::string(out), other + "/report(2).pdf");
    EXPECT_EQ(ReadFile(out), "kept");
    EXPECT_EQ(ReadFile(other + "/report.pdf"), "taken");
    EXPECT_FALSE(Exists(Dir() + "PRT00100.TMP"));
    std::filesystem::remove_all(other);
}

// Each name is created as a file when it is returned, so a second request for the same name gets
// "(2)".
TEST_F(SmartRenameTest, UniqueNamesAreClaimedAndNeverReused) {
    const std::string target = Dir() + "copies";
    std::filesystem::create_directories(target);
    struct Case { const char* wanted; const char* expected; };
    const Case cases[] = {
        {"Re: plan", "copies/Re_ plan.msg"},
        {"Re: plan", "copies/Re_ plan(2).msg"},
        {"../../evil", "copies/_._evil.msg"},
    };
    for (const Case& c : cases) {
        char out[4096];
        ASSERT_TRUE(com_Make_Unique_Fname(target.c_str(), c.wanted, ".msg", out, sizeof out)) << c.wanted;
        EXPECT_EQ(std::string(out), Dir() + c.expected);
        EXPECT_TRUE(Exists(out)) << "claimed, so no other writer takes it";
    }
    char small[8];
    // When the path does not fit the buffer, the call fails and the file it created is deleted.
    EXPECT_FALSE(com_Make_Unique_Fname(target.c_str(), "long name", ".msg", small, sizeof small));
    EXPECT_FALSE(Exists(target + "/long name.msg")) << "a name that does not fit is given back";
}

// Each part's file path comes from PART_FILE_FORMAT with the directory, the record's Gen and the
// part index; the test increments nparts itself after each com_AllocPart. Only the two PART_FILE
// parts (indices 1 and 2) lose their files, the text part's file stays, and nparts is unchanged.
// The record is created with new, so it is deleted after com_Deallocate_All.
TEST_F(SmartRenameTest, DeleteAttachmentsRemovesOnlyFileParts) {
    mdat* record = new mdat{};
    const int types[] = {PART_TEXT, PART_FILE, PART_FILE};
    for (int type : types) {
        mdat_part* part = com_AllocPart(record);
        ASSERT_NE(part, nullptr);
        part->PartType = type;
        char path[4096];
        std::snprintf(path, sizeof path, PART_FILE_FORMAT, Dir().c_str(), record->Gen, record->nparts);
        WriteFile(path, "x");
        ++record->nparts;
    }
    com_DeleteAttachments(record, Dir().c_str());
    for (int i = 0; i < 3; ++i) {
        char path[4096];
        std::snprintf(path, sizeof path, PART_FILE_FORMAT, Dir().c_str(), record->Gen, i);
        EXPECT_EQ(Exists(path), i == 0) << i;
    }
    EXPECT_EQ(record->nparts, 3) << "the parts stay listed";
    com_Deallocate_All(record, Dir().c_str());
    delete record;
}

}  // namespace
