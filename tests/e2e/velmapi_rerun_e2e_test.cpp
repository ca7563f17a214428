// velmapi's contacts, distribution lists and tasks through vlrun when the job
// dies just after the store saved an item, before velcore recorded it: the
// re-run finds that item in the target folder by velcore's item key, writes
// only the others, and the mailbox holds every item once. The contacts and
// the group come from a GroupWise address book of the GroupWise stand-in,
// the tasks and a contacts folder with two lists of one name from personal
// folders files that mapiseed makes; mapidump reads the mailbox back.
#include "mapi_machine.h"
#include "run_program.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <map>
#include <memory>
#include <string>

namespace {

const std::string kCommonSet = "{00062008-0000-0000-C000-000000000046}/id:";
const std::string kListMembers = "{00062004-0000-0000-C000-000000000046}/id:0x8054/0x1102";

// An ASCII text as UTF-16LE hexadecimal, as a member's entry id holds it.
std::string WideHex(const std::string& text) {
    std::string hex;
    for (char c : text) hex += mapi_testing::HexBytes(std::string(1, c)) + "00";
    return hex;
}

// A folder of three tasks.
std::string SourceTasks() {
    std::string tasks;
    for (int n = 1; n <= 3; ++n)
        tasks += std::string(n > 1 ? "," : "") + R"({"props": {"0x001A001E": "IPM.Task", "0x0037001F": "task )" +
                 std::to_string(n) + R"(", ")" + kCommonSet + R"(0x8517/0x0040": "2024-03-08T17:00:00Z"}})";
    return R"({"display_name": "Personal Folders", "folders": [)"
           R"({"name": "Tasks", "class": "IPF.Task", "messages": [)" + tasks + "]}]}";
}

// A Unicode one-off entry id of a list member, as hexadecimal.
std::string OneOffHex(const std::string& Name, const std::string& Address) {
    return "00000000812B1FA4BEA310199D6E00DD010F540200000080" + WideHex(Name) + "0000" + WideHex("SMTP") + "0000" +
           WideHex(Address) + "0000";
}

// A contacts folder of a contact between two lists both named "Team".
std::string SourceBook() {
    auto list = [](const std::string& Name, const std::string& Address) {
        return R"({"props": {"0x001A001E": "IPM.DistList", "0x0037001F": "Team", ")" + kListMembers + R"(": [")" +
               OneOffHex(Name, Address) + R"("]}})";
    };
    return R"({"display_name": "Personal Folders", "folders": [)"
           R"({"name": "Contacts", "class": "IPF.Contact", "messages": [)" + list("Ann", "ann@example.org") +
           R"(, {"props": {"0x001A001E": "IPM.Contact", "0x3A06001F": "Carl", "0x3A11001F": "Copy"}}, )" +
           list("Bo", "bo@example.org") + "]}]}";
}

struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};

class VelmapiRerunE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_.Write("tasks.json", SourceTasks());
        ProgramRun seed = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapiseed",
                                     {root_ + "tasks.json", root_ + "tasks.pst"}, root_ + "seed.log");
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
        machine_.Write("book.json", SourceBook());
        seed = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapiseed", {root_ + "book.json", root_ + "book.pst"},
                          root_ + "seed.log");
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
        seed = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/gwseed",
                          {VELMORA_SOURCE_DIR "/modules/groupwise/tests/fixtures/mailboxes.json", root_ + "po"},
                          root_ + "gwseed.log");
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
        setenv("VELMORA_GW_POSTOFFICE", (root_ + "po").c_str(), 1);
    }
    void TearDown() override { unsetenv("VELMORA_GW_POSTOFFICE"); }

    // One job into Ann's mailbox, the same job file and store of migrated
    // items each time.
    ProgramRun Run(const std::string& Source, const std::string& Switches) {
        const std::string job = root_ + "job.txt";
        std::ofstream(job) << Source << "target.system = 6\ntarget.tag = OUTLOOK\ntarget.database = EXCH01!!ann\n"
                           << "switches = " << Switches << "\nworkdir = " << root_ << "work/\nduplicates = " << root_
                           << "migrated.db\n";
        return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, root_ + "job.log");
    }
    ProgramRun RunContacts(const std::string& Switches = "/D190^") {
        return Run("datatype = 1\nsource.system = 8\nsource.adrtype = 1\nsource.tag = GROUPWISE\n"
                   "source.database = ann\nsource.password = ann-pw\nconvert = Frequent Contacts\n",
                   Switches);
    }
    ProgramRun RunBook() {
        return Run("datatype = 1\nsource.system = 6\nsource.tag = OUTLOOK\nsource.database = " + root_ +
                       "book.pst\nconvert = Personal Folders^Contacts\n",
                   "");
    }
    ProgramRun RunTasks() {
        return Run("datatype = 3\nsource.system = 6\nsource.tag = OUTLOOK\nsource.database = " + root_ +
                       "tasks.pst\nconvert = Personal Folders^Tasks\n",
                   "");
    }

    // The messages of one folder of Ann's mailbox by the text of Tag: how
    // many carry each text; Members (when given) receives each text's list
    // members as JSON, empty when the message has none.
    std::map<std::string, int> Counted(const std::string& Folder, const std::string& Tag,
                                       std::map<std::string, std::string>* Members = nullptr) {
        const ProgramRun dump = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapidump",
                                           {"--setup", root_ + "dump.json"}, root_ + "dump.log");
        EXPECT_EQ(dump.exitCode, 0) << dump.output;
        std::unique_ptr<cJSON, JsonDeleter> setup(cJSON_Parse(mapi_testing::ReadWhole(root_ + "dump.json").c_str()));
        std::map<std::string, int> counts;
        const cJSON* servers = cJSON_GetObjectItem(setup.get(), "servers");
        const cJSON* mailbox = cJSON_GetArrayItem(cJSON_GetObjectItem(cJSON_GetArrayItem(servers, 0), "mailboxes"), 0);
        const cJSON* folder = nullptr;
        cJSON_ArrayForEach(folder, cJSON_GetObjectItem(cJSON_GetObjectItem(mailbox, "store"), "folders")) {
            const char* name = cJSON_GetStringValue(cJSON_GetObjectItem(folder, "name"));
            if (!name || Folder != name) continue;
            const cJSON* message = nullptr;
            cJSON_ArrayForEach(message, cJSON_GetObjectItem(folder, "messages")) {
                const cJSON* props = cJSON_GetObjectItem(message, "props");
                const char* text = cJSON_GetStringValue(cJSON_GetObjectItem(props, Tag.c_str()));
                if (!text) continue;
                ++counts[text];
                if (!Members) continue;
                char* members = cJSON_PrintUnformatted(cJSON_GetObjectItem(props, kListMembers.c_str()));
                (*Members)[text] = members ? members : "";
                cJSON_free(members);
            }
        }
        return counts;
    }

    mapi_testing::Machine machine_;
    std::string root_ = machine_.Dir();
};

// Under /D190 a list is saved first without members and gets them in a
// second pass at the end of the job. The job dies once the last entry, the
// group, is saved: the re-run finds the group in the folder and still gives
// it its members in its second pass. (The address book's resource and its
// empty entry are not written.)
TEST_F(VelmapiRerunE2eTest, AContactsJobKilledAfterASaveLeavesEveryContactAndListOnce) {
    setenv("VELMORA_MAPI_FAULTS", "killaftersave=3", 1);
    const ProgramRun killed = RunContacts();
    unsetenv("VELMORA_MAPI_FAULTS");
    ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
    const std::map<std::string, int> expected = {{"Carl Copy", 1}, {"Dora", 1}, {"Team", 1}};
    std::map<std::string, std::string> members;
    EXPECT_EQ(Counted("Contacts", "0x3001001F", &members), expected);
    EXPECT_EQ(members["Team"], "") << "the job died before its second pass";
    const ProgramRun rerun = RunContacts();
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    EXPECT_EQ(Counted("Contacts", "0x3001001F", &members), expected);
    EXPECT_NE(members["Team"].find(WideHex("carl@example.org")), std::string::npos) << members["Team"];
    EXPECT_NE(members["Team"].find(WideHex("dora@example.org")), std::string::npos) << members["Team"];
    // A third run finds every entry recorded.
    EXPECT_EQ(RunContacts().exitCode, 0);
    EXPECT_EQ(Counted("Contacts", "0x3001001F"), expected);
}

// /D210 1 writes the group of two as two lists of one member each. The job
// dies once the first is saved: the re-run writes only the second.
TEST_F(VelmapiRerunE2eTest, AListSplitIntoVersionsIsCompletedByTheRerun) {
    setenv("VELMORA_MAPI_FAULTS", "killaftersave=3", 1);
    const ProgramRun killed = RunContacts("/D210^1^");
    unsetenv("VELMORA_MAPI_FAULTS");
    ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
    const ProgramRun rerun = RunContacts("/D210^1^");
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    const std::map<std::string, int> expected = {{"Carl Copy", 1}, {"Dora", 1}, {"Team", 1}, {"Team (2)", 1}};
    std::map<std::string, std::string> members;
    EXPECT_EQ(Counted("Contacts", "0x3001001F", &members), expected);
    EXPECT_NE(members["Team"].find(WideHex("carl@example.org")), std::string::npos) << members["Team"];
    EXPECT_NE(members["Team (2)"].find(WideHex("dora@example.org")), std::string::npos) << members["Team (2)"];
    EXPECT_EQ(RunContacts("/D210^1^").exitCode, 0);
    EXPECT_EQ(Counted("Contacts", "0x3001001F"), expected);
}

// The store refuses the first list of the personal folders file: the job
// reports it failed and leaves it unrecorded, the re-run writes only that
// list (under a free name, the first list holding "Team"), and a third run
// writes nothing. The two lists of one name are two items throughout.
TEST_F(VelmapiRerunE2eTest, ListsReadFromAPersonalFoldersFileAreWrittenOnce) {
    setenv("VELMORA_MAPI_FAULTS", "savemsg=1", 1);
    const ProgramRun refused = RunBook();
    unsetenv("VELMORA_MAPI_FAULTS");
    EXPECT_EQ(refused.signal, 0) << refused.output;
    std::map<std::string, std::string> members;
    EXPECT_EQ(Counted("Contacts", "0x3001001F", &members),
              (std::map<std::string, int>{{"Copy, Carl", 1}, {"Team", 1}}));
    EXPECT_NE(members["Team"].find(WideHex("bo@example.org")), std::string::npos) << members["Team"];
    const ProgramRun rerun = RunBook();
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    const std::map<std::string, int> expected = {{"Copy, Carl", 1}, {"Team", 1}, {"Team (2)", 1}};
    EXPECT_EQ(Counted("Contacts", "0x3001001F", &members), expected);
    EXPECT_NE(members["Team (2)"].find(WideHex("ann@example.org")), std::string::npos) << members["Team (2)"];
    EXPECT_EQ(RunBook().exitCode, 0);
    EXPECT_EQ(Counted("Contacts", "0x3001001F"), expected);
}

TEST_F(VelmapiRerunE2eTest, ATasksJobKilledAfterASaveLeavesEveryTaskOnce) {
    setenv("VELMORA_MAPI_FAULTS", "killaftersave=2", 1);
    const ProgramRun killed = RunTasks();
    unsetenv("VELMORA_MAPI_FAULTS");
    ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
    EXPECT_EQ(Counted("Tasks", "0x0037001F"), (std::map<std::string, int>{{"task 1", 1}, {"task 2", 1}}));
    const ProgramRun rerun = RunTasks();
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    const std::map<std::string, int> expected = {{"task 1", 1}, {"task 2", 1}, {"task 3", 1}};
    EXPECT_EQ(Counted("Tasks", "0x0037001F"), expected);
    EXPECT_EQ(RunTasks().exitCode, 0);
    EXPECT_EQ(Counted("Tasks", "0x0037001F"), expected);
}

}  // namespace
