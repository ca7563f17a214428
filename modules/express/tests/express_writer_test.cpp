// The module as a mail target: folders made under the group folder, one
// stored message per item, the store API's failures answered as the driver
// needs them (an item the store does not hold is failed), and every object
// of the store released.
#include "express_entry_test.h"
#include "file_size_limit.h"
#include "module.h"
#include "rfc822_reader.h"
#include "temp_dir.h"
#include "velcore.h"

#include "oeapi/oeapi.h"
#include "oeapi/oeapi_faults.h"
#include "oeapi/oeapi_source.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Stored {
    std::string path;  // folder names joined by '/'
    std::string subject;
    bool unread;
    bool operator==(const Stored&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Stored& s) {
    return out << s.path << ": " << s.subject << (s.unread ? " (unread)" : "");
}

std::string SubjectOf(const std::string& source) {
    const size_t at = source.find("Subject: ");
    return at == std::string::npos ? "" : source.substr(at + 9, source.find_first_of("\r\n", at) - at - 9);
}

void Walk(oeapi::IFolder* folder, const std::string& prefix, std::vector<Stored>& out) {
    com::Bstr name;
    folder->GetName(&name.p);
    const std::string path = prefix + com::Utf16ToUtf8(com::View(name.p));
    com::Ref<oeapi::IMessage> message;
    for (com::HRESULT hr = folder->GetFirstMessage(&message.p); hr == com::S_OK;
         hr = folder->GetNextMessage(&message.p)) {
        std::string source;
        com::BSTR chunk = nullptr;
        while (message->GetSource(64000, &chunk) == com::S_OK) {
            oeapi::AppendSourceBytes(chunk, &source);
            com::SysFreeString(chunk);
        }
        com::LONG flags = 0;
        message->GetState(&flags);
        out.push_back({path, SubjectOf(source), (flags & oeapi::OE_MSG_UNREAD) != 0});
        com::SafeRelease(message.p);
    }
    com::Ref<oeapi::IFolder> sub;
    for (com::HRESULT hr = folder->GetFirstSubFolder(&sub.p); hr == com::S_OK; hr = folder->GetNextSubFolder(&sub.p)) {
        Walk(sub.p, path + "/", out);
        com::SafeRelease(sub.p);
    }
}

class ExpressWriterTest : public ExpressEntryTest {
protected:
    void SetUp() override {
        ExpressEntryTest::SetUp();
        ASSERT_TRUE(oeapi::RegisterStoreRoot(Dir() + "store/"));
        oeapi::ResetFaults();
    }
    void TearDown() override {
        Logoff(0);
        EXPECT_EQ(com::LiveObjects(), 0) << "store objects left unreleased";
        oeapi::ResetFaults();
        ExpressEntryTest::TearDown();
    }

    int LogonTarget(const std::string& switches, const std::string& database = "Default user only",
                    int adrType = ADRTYPE_MAIL) {
        return LogonTo(switches, database, adrType, "", 0);
    }

    int Init(const char* groupFolder, const char* folder) {
        std::snprintf(record_->GroupFolder, sizeof record_->GroupFolder, "%s", groupFolder);
        return InitWrite(record_.get(), folder, 0, FCLASS_MAIL);
    }

    // The record as a parsed message with a body of bodyBytes.
    void Fill(const std::string& subject, int unread, size_t bodyBytes = 20) {
        WriteFile(Dir() + "in.eml", "From: a@example.com\r\nTo: b@example.com\r\nSubject: " + subject +
                                        "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\n" +
                                        std::string(bodyBytes, 'b') + "\r\n");
        com_ResetObject(record_.get());
        FILE* in = std::fopen((Dir() + "in.eml").c_str(), "rb");
        Parse_RFC822_Msg(in, record_.get(), Dir().c_str(), "", 1);
        std::fclose(in);
        record_->ObjectType = OBJ_MAIL;
        record_->MsgUnRead = unread;
    }

    int Write(const std::string& subject, int unread = 0) {
        Fill(subject, unread);
        return WriteMsg(record_.get(), "", Dir().c_str(), 0);
    }

    std::vector<Stored> StoredMessages(const std::string& root = "") {
        std::vector<Stored> out;
        com::CoInitialize(nullptr);
        {
            com::Ref<oeapi::IStore> store;
            com::Ref<oeapi::IFolderEnum> folders;
            com::Ref<oeapi::IFolder> top;
            if (!com::Failed(oeapi::OpenStore(root.empty() ? Dir() + "store/" : root, &store.p)) &&
                !com::Failed(store->GetFolderEnum(&folders.p)))
                for (com::HRESULT hr = folders->GetFirstFolder(&top.p); hr == com::S_OK;
                     hr = folders->GetNextFolder(&top.p)) {
                    Walk(top.p, "", out);
                    com::SafeRelease(top.p);
                }
        }
        com::CoUninitialize();
        return out;
    }

};

TEST_F(ExpressWriterTest, FoldersAreMadeUnderTheGroupFolderOnceWithOneMessagePerItem) {
    ASSERT_EQ(LogonTarget("/DEBUG^"), LOGON_OK);
    ASSERT_EQ(Init("Migrated", "Inbox^Projects"), INITWRITE_READY);
    EXPECT_EQ(Write("first", 1), WRITE_OK);
    EXPECT_EQ(Write("second"), WRITE_OK);
    EXPECT_EQ(CloseWrite(FCLASS_MAIL), CLOSE_OK);
    // The group folder is made once per job: a later folder goes under it
    // whatever the record names, and an existing level is reused.
    ASSERT_EQ(Init("Other", "^Inbox^^"), INITWRITE_READY);
    EXPECT_EQ(Write("third"), WRITE_OK);
    EXPECT_EQ(StoredMessages(), (std::vector<Stored>{{"Migrated/Inbox", "third", false},
                                                     {"Migrated/Inbox/Projects", "first", true},
                                                     {"Migrated/Inbox/Projects", "second", false}}));
    const std::string log = Log();
    EXPECT_NE(log.find("debug: at InitWrite, FolderName=Inbox^Projects, gRootFolderCreated=0, GroupFolder=Migrated"),
              std::string::npos) << log;
    EXPECT_NE(log.find("debug: at CreateOEFolder: Inbox^Projects"), std::string::npos);
    EXPECT_EQ(fs::exists(Dir() + "oemsg.tmp"), false);
}

// "Case" and "case" are one folder of the store: the second source folder
// written there is named in a warning; a folder written again is not.
TEST_F(ExpressWriterTest, TwoSourceFoldersInOneStoreFolderAreNamed) {
    ASSERT_EQ(LogonTarget(""), LOGON_OK);
    for (const char* folder : {"Case", "Case", "case"}) ASSERT_EQ(Init("Migrated", folder), INITWRITE_READY) << folder;
    const std::string log = Log();
    EXPECT_NE(log.find("VL Warning: folders Case and case are written into one target folder, Case"),
              std::string::npos) << log;
    EXPECT_EQ(log.find("VL Warning: folders Case and Case"), std::string::npos) << log;
}

TEST_F(ExpressWriterTest, TheRootGroupWritesUnderTheTopAndD133KeepsTheCreatedMessage) {
    ASSERT_EQ(LogonTarget("/D133^"), LOGON_OK);
    ASSERT_EQ(Init("ROOT", "Inbox^\xC3\x28"), INITWRITE_READY);  // not UTF-8
    oeapi::Faults().failCopy = 1;
    EXPECT_EQ(Write("kept"), WRITE_OK);
    EXPECT_EQ(oeapi::Faults().failCopy, 1);  // no copy was asked for
    EXPECT_EQ(StoredMessages(), (std::vector<Stored>{{"Inbox/N/A", "kept", false}}));
}

TEST_F(ExpressWriterTest, AnItemTheStoreDoesNotHoldOnceFailsAndAFailedReplacementIsOnlyLogged) {
    const struct {
        const char* knob;
        int oeapi::FaultKnobs::*field;
        int failures;  // the knob's count
        int answer;
        size_t storedAfterFirst;  // messages after the write with the fault
        size_t storedAfterRetry;  // messages after the item's next write
        const char* line;
    } cases[] = {
        {"getfolder", &oeapi::FaultKnobs::failGetFolder, 1, WRITE_ITEM_FAILED, 0, 1, "VL Warning: Error GetFolder"},
        {"createmsg", &oeapi::FaultKnobs::failCreateMessage, 1, WRITE_ITEM_FAILED, 0, 1,
         "VL Warning: Error CreateMessage: 2147500037"},
        {"commit", &oeapi::FaultKnobs::failCommit, 1, WRITE_ITEM_FAILED, 0, 1, "VL Warning: Error Commit (1)"},
        {"commitfalse", &oeapi::FaultKnobs::falseCommit, 1, WRITE_ITEM_FAILED, 0, 1, "VL Warning: Error Commit (1)"},
        {"copy", &oeapi::FaultKnobs::failCopy, 1, WRITE_OK, 1, 1, "VL Warning: Error Clone"},
        {"copycommit", &oeapi::FaultKnobs::failCopyCommit, 1, WRITE_OK, 1, 1, "VL Warning: Error Commit (2)"},
        // The first message stays and its copy is deleted instead.
        {"delete", &oeapi::FaultKnobs::failDelete, 1, WRITE_OK, 1, 1, "VL Warning: Error Delete"},
        // Neither can be deleted: the item is held twice and fails (a re-run
        // mends that by the item's key: the e2e test's table).
        {"delete twice", &oeapi::FaultKnobs::failDelete, 2, WRITE_ITEM_FAILED, 2, 2,
         "VL Error: the message is in the target folder twice"},
    };
    ASSERT_EQ(LogonTarget(""), LOGON_OK);
    size_t stored = 0;
    for (const auto& c : cases) {
        ASSERT_EQ(Init("root", c.knob), INITWRITE_READY);
        oeapi::Faults().*c.field = c.failures;
        EXPECT_EQ(Write(c.knob), c.answer) << c.knob;
        EXPECT_EQ(StoredMessages().size(), stored + c.storedAfterFirst) << c.knob;
        EXPECT_NE(Log().find(c.line), std::string::npos) << c.knob;
        // The knob is spent: the item the store does not hold is written
        // again as on the next run.
        if (c.answer == WRITE_ITEM_FAILED && c.storedAfterFirst == 0) {
            EXPECT_EQ(Write(c.knob), WRITE_OK) << c.knob;
        }
        stored += c.storedAfterRetry;
        EXPECT_EQ(StoredMessages().size(), stored) << c.knob;
        EXPECT_EQ(com::LiveObjects(), 1) << c.knob << ": only the module's store is held";
    }
}

TEST_F(ExpressWriterTest, AFolderThatCannotBeMadeFailsItsInitWrite) {
    ASSERT_EQ(LogonTarget(""), LOGON_OK);
    oeapi::Faults().failCreateFolder = 1;
    EXPECT_EQ(Init("Group", "Inbox"), INITWRITE_FAILED);
    EXPECT_NE(Log().find("VL Warning: CreateFolder"), std::string::npos);
    EXPECT_EQ(Write("lost"), WRITE_ITEM_FAILED);
    // The group folder was not made: the next folder makes it.
    ASSERT_EQ(Init("Group", "Inbox"), INITWRITE_READY);
    EXPECT_EQ(Write("kept"), WRITE_OK);
    EXPECT_EQ(StoredMessages(), (std::vector<Stored>{{"Group/Inbox", "kept", false}}));
}

TEST_F(ExpressWriterTest, OtherKindsOfRecordAreNotStoredAsMail) {
    ASSERT_EQ(LogonTarget(""), LOGON_OK);
    ASSERT_EQ(Init("root", "Inbox"), INITWRITE_READY);
    for (const auto& [type, answer] : {std::pair{OBJ_SKIP, WRITE_OK}, std::pair{OBJ_APPT, WRITE_ITEM_FAILED},
                                       std::pair{OBJ_TASK, WRITE_ITEM_FAILED}}) {
        com_ResetObject(record_.get());
        record_->ObjectType = type;
        EXPECT_EQ(WriteMsg(record_.get(), "", Dir().c_str(), 0), answer) << type;
    }
    EXPECT_TRUE(StoredMessages().empty());
}

TEST_F(ExpressWriterTest, AFullDiskWhileRenderingFailsTheItem) {
    ASSERT_EQ(LogonTarget(""), LOGON_OK);
    ASSERT_EQ(Init("root", "Inbox"), INITWRITE_READY);
    Fill("too big", 0, 200000);
    // Files may not grow past this here: the rendered message would.
    const int answer = velmora::testing::UnderFileSizeLimit(fs::file_size(Dir() + "vlmaster.log") + 65536, [&] {
        return WriteMsg(record_.get(), "", Dir().c_str(), 0);
    });
    EXPECT_EQ(answer, WRITE_ITEM_FAILED);
    EXPECT_NE(Log().find("VL Error: unable to write " + Dir() + "oemsg.tmp"), std::string::npos) << Log();
    EXPECT_FALSE(fs::exists(Dir() + "oemsg.tmp"));
    EXPECT_TRUE(StoredMessages().empty());
}

TEST_F(ExpressWriterTest, AFullDiskAtTheCommitNamesTheStoreAndTheSystemError) {
    ASSERT_EQ(LogonTarget("/D133"), LOGON_OK);
    ASSERT_EQ(Init("root", "Inbox"), INITWRITE_READY);
    // Larger than the log grows here, which the limit below holds too.
    constexpr size_t kBody = 8000;
    Fill("sized", 0, kBody);
    ASSERT_EQ(WriteMsg(record_.get(), "", Dir().c_str(), 0), WRITE_OK);
    // The store's file of the message is its text and a line of flags: a
    // limit just below its size lets the text be rendered and not stored.
    uintmax_t stored = 0;
    for (const auto& e : fs::recursive_directory_iterator(Dir() + "store/"))
        if (e.is_regular_file() && ReadFile(e.path().string()).find("Subject: sized") != std::string::npos)
            stored = e.file_size();
    ASSERT_GT(stored, 0u);
    Fill("sized", 0, kBody);
    const int answer = velmora::testing::UnderFileSizeLimit(stored - 4, [&] {
        return WriteMsg(record_.get(), "", Dir().c_str(), 0);
    });
    EXPECT_EQ(answer, WRITE_ITEM_FAILED);
    EXPECT_NE(Log().find("VL Error: the message could not be stored in folder Inbox of the Outlook Express store " +
                         Dir() + "store/: File too large"),
              std::string::npos)
        << Log();
    EXPECT_EQ(StoredMessages().size(), 1u);
}

TEST_F(ExpressWriterTest, AnUnusableTargetFailsItsLogon) {
    WriteFile(Dir() + "plain", "a file, not a directory");
    fs::create_directories(Dir() + "out/cal.vcs/inside");
    const struct {
        const char* what;
        std::string database;
        int adrType;
        const char* line;
    } cases[] = {
        {"a directory as the output file", Dir() + "out/cal.vcs", ADRTYPE_CALENDAR, "is not a file name"},
        {"a directory that cannot be made", Dir() + "plain/cal.vcs", ADRTYPE_CALENDAR, "cannot be written"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogonTarget("", c.database, c.adrType), LOGON_BAD_DATABASE) << c.what;
        EXPECT_NE(Log().find(c.line), std::string::npos) << c.what;
    }
    EXPECT_TRUE(fs::is_directory(Dir() + "out/cal.vcs/inside"));
    // A store whose directory cannot be made.
    ASSERT_TRUE(oeapi::RegisterStoreRoot(Dir() + "plain/store/"));
    EXPECT_EQ(LogonTarget(""), LOGON_BAD_DATABASE);
    EXPECT_NE(Log().find("VL Error: unable to open the Outlook Express store " + Dir() + "plain/store/"),
              std::string::npos);
    EXPECT_EQ(com::LiveObjects(), 0);
}

// The database field names the store written into when it is a path, and
// the log names the store used; "Default user only" is the registered store.
TEST_F(ExpressWriterTest, TheStoreIsTheOneTheDatabaseFieldNames) {
    const std::string named = Dir() + "named/store";
    ASSERT_EQ(LogonTarget("", named), LOGON_OK);
    ASSERT_EQ(Init("root", "Inbox"), INITWRITE_READY);
    EXPECT_EQ(Write("named"), WRITE_OK);
    Logoff(0);
    EXPECT_EQ(StoredMessages(named + "/"), (std::vector<Stored>{{"Inbox", "named", false}}));
    EXPECT_TRUE(StoredMessages().empty()) << "nothing in the registered store";
    EXPECT_NE(Log().find("VL Info: Outlook Express store " + named + "/ (named by the database field)"),
              std::string::npos)
        << Log();

    ASSERT_EQ(LogonTarget(""), LOGON_OK);
    EXPECT_NE(Log().find("VL Info: Outlook Express store " + Dir() + "store/ (the default user's store)"),
              std::string::npos)
        << Log();
    Logoff(0);

    // A store to read that is not there is not made.
    EXPECT_EQ(LogonTo("", Dir() + "absent/store", ADRTYPE_MAIL, "", 1), LOGON_BAD_DATABASE);
    EXPECT_NE(Log().find("VL Error: the Outlook Express store " + Dir() + "absent/store/ does not exist"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(Dir() + "absent"));
}

}  // namespace
