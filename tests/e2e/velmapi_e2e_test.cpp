// velmapi through velcore as the console reaches it: the logon test and the
// folder list of a seeded mailbox and of a PST, a target logon's store
// names, and vlrun --folders.
#include "mapi_machine.h"
#include "module.h"
#include "run_program.h"
#include "velcore.h"
#include "velcore_console.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSystemMapi = 6;

using mapi_testing::Collect;
using mapi_testing::Listed;

class VelmapiE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = machine_.Dir() + "work/";
        std::filesystem::create_directories(work_);
        com_Initialize(work_.c_str(), work_.c_str(), "/VLGUI^", VELMORA_PROGRAM_DIR "/");
        Listed().clear();
    }
    void TearDown() override { com_Terminate(); }

    // The console's logon test: Param 0, then Param 1 with "LogonTest".
    int LogonTest(int reader, const std::string& database, const std::string& password = "") {
        std::snprintf(database_, sizeof database_, "%s", database.c_str());
        if (com_Logon(reader, "", password.c_str(), database_, "", "", "", "", "", "", "", info_, 0,
                      0, 0, "OUTLOOK", nullptr) != LOGON_NOT_DONE)
            return -1;
        return com_Logon(reader, "", password.c_str(), database_, "", "LogonTest", "", "", "", "", "",
                         info_, 0, 1, 0, "OUTLOOK", nullptr);
    }
    std::string MasterLog() { return mapi_testing::ReadWhole(work_ + "vlmaster.log"); }

    mapi_testing::Machine machine_;
    std::string work_;
    char database_[LOGON_DATABASE_CAP] = "";
    char info_[LOGON_INFO_CAP] = "";
};

TEST_F(VelmapiE2eTest, AMailboxLogonTestListsItsFolders) {
    ASSERT_EQ(com_LoadLibraries(kSystemMapi, -1), 0);
    ASSERT_EQ(LogonTest(1, "EXCH01!!ann", "e2e-secret"), LOGON_OK);
    ASSERT_EQ(com_GetFolderNames(database_, Collect), 0);
    EXPECT_EQ(Listed(), mapi_testing::kMailboxFolders);
    EXPECT_EQ(machine_.ProfileCount(), mapi_testing::kSeededProfiles) << "no temporary profile is left";
    const std::string log = MasterLog();
    EXPECT_NE(log.find("Starting MAPI Logon (3), Profile=VLTmpFromann, password=*****"),
              std::string::npos);
    EXPECT_EQ(log.find("e2e-secret"), std::string::npos);
}

TEST_F(VelmapiE2eTest, APstLogonTestListsItsFolders) {
    ASSERT_EQ(com_LoadLibraries(kSystemMapi, -1), 0);
    ASSERT_EQ(LogonTest(1, machine_.Dir() + "saved.pst"), LOGON_OK);
    com_GetFolderNames(database_, Collect);
    const std::vector<std::string> expected = {"Personal Folders^Saved {VL:1:FCLASS:0}"};
    EXPECT_EQ(Listed(), expected);
}

TEST_F(VelmapiE2eTest, ATargetLogonNamesItsStores) {
    ASSERT_EQ(com_LoadLibraries(-1, kSystemMapi), 0);
    ASSERT_EQ(LogonTest(0, machine_.Dir() + "target.pst"), LOGON_OK);
    EXPECT_STREQ(info_, "Message Store:;Personal Folders;");
    EXPECT_TRUE(std::filesystem::exists(machine_.Dir() + "target.pst"));
}

TEST_F(VelmapiE2eTest, VlrunListsTheSourceFolders) {
    const std::string job = machine_.Dir() + "job.txt";
    std::ofstream(job) << "workdir = " << work_ << "\nsource.system = 6\nsource.tag = OUTLOOK\n"
                       << "source.database = " << machine_.Dir() << "saved.pst\n"
                       << "target.system = 6\n";
    const ProgramRun run = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun",
                                      {"--folders", job}, machine_.Dir() + "vlrun.out");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "Personal Folders^Saved {VL:1:FCLASS:0}\n");
}

// vlrun --folders on a public PST lists the folders pffexport exports, each
// with pffexport's item count; a folder the list leaves out holds no items.
TEST_F(VelmapiE2eTest, VlrunListsAPublicPstAsPffexportExportsIt) {
    const std::string pst = std::string(VELMORA_SOURCE_DIR) + "/tests/data/pst/dist-list.pst";
    if (!std::filesystem::exists(pst)) FAIL() << "no " << pst;
    if (!std::filesystem::exists("/usr/bin/pffexport")) FAIL() << "pffexport is not installed";
    const std::string exported = machine_.Dir() + "pff";
    const ProgramRun pff = RunProgram("/usr/bin/pffexport", {"-q", "-t", exported, pst}, machine_.Dir() + "pff.out");
    ASSERT_EQ(pff.exitCode, 0) << pff.output;
    const std::string top = exported + ".export/Top of Personal Folders/";
    std::map<std::string, int> expected;
    for (const auto& folder : std::filesystem::directory_iterator(top)) {
        int items = 0;
        for (const auto& item : std::filesystem::directory_iterator(folder.path())) items += item.is_directory();
        expected[folder.path().filename().string()] = items;
    }
    const std::string job = machine_.Dir() + "job.txt";
    std::ofstream(job) << "workdir = " << work_ << "\nsource.system = 6\nsource.tag = OUTLOOK\n"
                       << "source.database = " << pst << "\ntarget.system = 6\n";
    const ProgramRun run = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {"--folders", job},
                                      machine_.Dir() + "vlrun.out");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::istringstream lines(run.output);
    int listed = 0;
    for (std::string line; std::getline(lines, line);) {
        const size_t caret = line.find('^'), brace = line.find(" {VL:");
        if (caret == std::string::npos || brace == std::string::npos) continue;
        const std::string name = line.substr(caret + 1, brace - caret - 1);
        if (name == "Personal Folders") continue;  // the store itself
        const int items = std::stoi(line.substr(brace + 5));
        ASSERT_EQ(expected.count(name), 1u) << name;
        EXPECT_EQ(items, expected[name]) << name;
        expected.erase(name);
        ++listed;
    }
    EXPECT_GE(listed, 10);
    for (const auto& [name, items] : expected) EXPECT_EQ(items, 0) << name << " is left out of the list";
}

// PST to PST: the bodies of attached messages in Cyrillic, Latin-1 and
// Japanese arrive in the target store as they stand (no line end added),
// each embedded message a message of its own, as mapidump shows the target.
TEST(VelmapiPstToPstTest, EmbeddedMessagesKeepTheirNonAsciiBodies) {
    mapi_testing::Machine machine;
    const std::vector<std::pair<std::string, std::string>> embedded = {
        {"Привет", "Привет мир"}, {"Grüße", "Grüße, café Zoë"}, {"日本語", "日本語のテキスト"}};
    std::string attachments;
    for (const auto& [subject, body] : embedded)
        attachments += std::string(attachments.empty() ? "" : ",") + R"({"props": {"0x37050003": 5, "0x3001001F": ")" +
                       subject + R"("}, "embedded": {"props": {"0x001A001E": "IPM.Note", "0x0037001F": ")" + subject +
                       R"(", "0x1000001F": ")" + body + "\"}}}";
    ASSERT_TRUE(machine.SeedInbox(R"({"props": {"0x001A001E": "IPM.Note", "0x0037001F": "Outer",
                                      "0x1000001F": "outer"}, "attachments": [)" + attachments + "]}"));
    const std::string dir = machine.Dir();
    std::filesystem::create_directories(dir + "work");
    std::ofstream(dir + "job.txt") << "workdir = " << dir << "work/\nsource.system = 6\nsource.tag = OUTLOOK\n"
                                   << "source.database = " << dir << "mail.pst\ntarget.system = 6\n"
                                   << "target.tag = OUTLOOK\ntarget.database = " << dir << "target.pst\n";
    const ProgramRun run =
        RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {dir + "job.txt"}, dir + "vlrun.out");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const ProgramRun dump = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapidump",
                                       {dir + "target.pst", dir + "target.json"}, dir + "dump.out");
    ASSERT_EQ(dump.exitCode, 0) << dump.output;
    cJSON* root = cJSON_Parse(mapi_testing::ReadWhole(dir + "target.json").c_str());
    ASSERT_NE(root, nullptr);
    // Every embedded message's subject and body, wherever the dump puts it.
    std::map<std::string, std::string> found;
    std::function<void(const cJSON*)> walk = [&](const cJSON* node) {
        const cJSON* embedded = cJSON_GetObjectItemCaseSensitive(node, "embedded");
        if (const cJSON* props = embedded ? cJSON_GetObjectItemCaseSensitive(embedded, "props") : nullptr) {
            const cJSON* subject = cJSON_GetObjectItemCaseSensitive(props, "0x0037001F");
            const cJSON* body = cJSON_GetObjectItemCaseSensitive(props, "0x1000001F");
            if (cJSON_IsString(subject) && cJSON_IsString(body)) found[subject->valuestring] = body->valuestring;
        }
        for (const cJSON* child = node ? node->child : nullptr; child; child = child->next) walk(child);
    };
    walk(root);
    cJSON_Delete(root);
    ASSERT_EQ(found.size(), embedded.size());
    for (const auto& [subject, body] : embedded) EXPECT_EQ(found[subject], body) << subject;
}

// Seeds a PST whose one mail folder "Inbox" holds the given messages, runs
// vlrun into the HTML archive and answers the text of its pages.
class VelmapiHtmlJobTest : public ::testing::Test {
protected:
    ProgramRun Migrate(const std::string& messages, const std::string& extra = "") {
        machine_.SeedInbox(messages);
        const std::string job = machine_.Dir() + "job.txt";
        std::filesystem::create_directories(out_);
        std::filesystem::create_directories(machine_.Dir() + "work");
        std::ofstream(job) << "workdir = " << machine_.Dir() << "work/\nsource.system = 6\nsource.tag = OUTLOOK\n"
                           << "source.database = " << machine_.Dir() << "mail.pst\n"
                           << "target.system = 12\ntarget.tag = HTML\ntarget.database = " << out_ << "\n" << extra;
        return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, machine_.Dir() + "vlrun.out");
    }
    std::string Pages() {
        std::string pages;
        for (const auto& e : std::filesystem::recursive_directory_iterator(out_))
            if (e.path().extension() == ".htm") pages += mapi_testing::ReadWhole(e.path().string());
        return pages;
    }
    void CheckLinks() {
        const ProgramRun check = RunProgram(
            "/usr/bin/env", {"python3", std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/check_html_links.py", out_},
            machine_.Dir() + "links.out");
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }

    mapi_testing::Machine machine_;
    std::string out_ = machine_.Dir() + "out/";
};

TEST_F(VelmapiHtmlJobTest, SeededMailMigratesIntoTheHtmlArchive) {
    const ProgramRun run = Migrate(
        R"({"props": {"0x001A001E": "IPM.Note", "0x0037001F": "Quarterly figures", "0x0C1A001F": "Ann Lee",
                      "0x0C1F001E": "ann@example.com", "0x0E060040": "2024-03-01T10:00:00Z",
                      "0x1000001F": "The figures are in."},
            "recipients": [{"0x3001001F": "Bob Ray", "0x0C150003": 1, "0x3003001E": "bob@example.com"}]},
           {"props": {"0x001A001E": "IPM.Note", "0x0037001F": "Lunch", "0x0E060040": "2024-03-02T12:00:00Z",
                      "0x1013001E": "<html><body><p>Noon at the corner</p></body></html>",
                      "0x1000001F": "Noon at the corner"}})");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string pages = Pages();
    for (const char* text : {"Quarterly figures", "The figures are in.", "Ann Lee", "Bob Ray", "Lunch",
                             "Noon at the corner"})
        EXPECT_NE(pages.find(text), std::string::npos) << text;
    CheckLinks();
}

// A message whose attachment is over the job's limit is passed over and
// counted as skipped; the message after it arrives.
TEST_F(VelmapiHtmlJobTest, AMessageOverTheAttachmentLimitIsSkippedAndTheNextArrives) {
    const ProgramRun run = Migrate(
        R"({"props": {"0x001A001E": "IPM.Note", "0x0037001F": "Big file", "0x0E060040": "2024-03-01T10:00:00Z",
                      "0x1000001F": "Too big."},
            "attachments": [{"props": {"0x37050003": 1, "0x3707001F": "big.bin", "0x37010102": ")" +
        mapi_testing::HexBytes(std::string(2000, 'b')) + R"("}}]},
           {"props": {"0x001A001E": "IPM.Note", "0x0037001F": "Lunch", "0x0E060040": "2024-03-02T12:00:00Z",
                      "0x1000001F": "Noon at the corner"}})",
        "maxattach = 1\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("skipped 1, unreadable 0; written 1"), std::string::npos) << run.output;
    const std::string pages = Pages();
    EXPECT_EQ(pages.find("Big file"), std::string::npos);
    EXPECT_NE(pages.find("Noon at the corner"), std::string::npos);
}

// The public .msg files of plain mail: each one's subject, body and
// recipients (as their JSON gives them) reach the archive.
TEST_F(VelmapiHtmlJobTest, PublicMsgFilesMigrateIntoTheHtmlArchive) {
    const std::string dir = std::string(VELMORA_SOURCE_DIR) + "/tests/data/msg/";
    if (!std::filesystem::exists(dir)) FAIL() << "no public .msg files at " << dir;
    const std::vector<std::string> names = {"Subject", "nonUnicodeMail", "sent", "test1", "attachmentFiles",
                                            "attachAndInline"};
    // msgInMsg's JSON gives its nested message's fields first; the archive
    // shows the outer message and its file attachment.
    std::string messages = R"({"msg_file": ")" + dir + "msgInMsg.msg\"}";
    for (const std::string& n : names)
        messages += std::string(R"(, {"msg_file": ")") + dir + n + ".msg\"}";
    const ProgramRun run = Migrate(messages);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string pages = Pages();
    int bodiesChecked = 0;
    for (const std::string& n : names) {
        const std::string json = mapi_testing::ReadWhole(dir + n + ".json");
        const auto field = [&](const std::string& key) {
            const size_t at = json.find("\"" + key + "\": \"");
            if (at == std::string::npos) return std::string();
            const size_t from = at + key.size() + 5;
            return json.substr(from, json.find('"', from) - from);
        };
        const std::string subject = field("subject"), body = field("body");
        ASSERT_FALSE(subject.empty()) << n;
        EXPECT_NE(pages.find(subject), std::string::npos) << n;
        const std::string firstLine = body.substr(0, body.find("\\r"));
        if (!firstLine.empty() && firstLine.find_first_of("&<>\\") == std::string::npos) {
            EXPECT_NE(pages.find(firstLine), std::string::npos) << n << ": " << firstLine;
            ++bodiesChecked;
        }
    }
    EXPECT_GE(bodiesChecked, 2);
    EXPECT_NE(pages.find("I have attachments!"), std::string::npos);
    // Each attachment's file, by the name and size its JSON gives.
    const std::vector<std::pair<std::string, uintmax_t>> files = {
        {"jpg.jpg", 726}, {"png.png", 134}, {"tif.tif", 664}, {"attach.png", 1558}, {"image001.png", 809},
        {"green.png", 134}};
    for (const auto& [name, size] : files) {
        const std::string path = out_ + "HTML Attachments/" + name;
        ASSERT_TRUE(std::filesystem::exists(path)) << name;
        EXPECT_EQ(std::filesystem::file_size(path), size) << name;
    }
    CheckLinks();
}

// One flipped byte of a public PST's contents table hides the folder's
// message from libpff: the folder's own count still names it, so the job
// reads a failed item with a "VL Error" line and does not end completed.
TEST_F(VelmapiE2eTest, AMessageADamagedPstHidesIsAFailedItem) {
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/data/pst/attachAndInline.pst", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 271360u);
    bytes[45056] = static_cast<char>(bytes[45056] ^ 0xFF);
    const std::string pst = machine_.Dir() + "damaged.pst", out = machine_.Dir() + "out";
    std::ofstream(pst, std::ios::binary) << bytes;
    std::filesystem::create_directories(out);
    const std::string job = machine_.Dir() + "job.txt";
    std::ofstream(job) << "workdir = " << work_ << "\nsource.system = 6\nsource.tag = OUTLOOK\n"
                       << "source.database = " << pst << "\ntarget.system = 39\ntarget.tag = DUMMY\n"
                       << "target.database = " << out << "\n";
    const ProgramRun run = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, machine_.Dir() + "vlrun.out");
    EXPECT_EQ(run.exitCode, 5) << run.output;
    // The hidden message, and the damaged block of the contents table.
    EXPECT_NE(run.output.find("2 items; converted 0"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("unreadable 2"), std::string::npos) << run.output;
    EXPECT_NE(MasterLog().find("VL Error: a message of folder"), std::string::npos);
}

// The converted counts of a job's folder lines ("Folder <path>: N items;
// converted M ...").
int ConvertedItems(const std::string& output) {
    int converted = 0;
    for (size_t at = output.find("; converted "); at != std::string::npos; at = output.find("; converted ", at + 1))
        converted += std::stoi(output.substr(at + 12));
    return converted;
}

// One flipped byte in a block or B-tree page of a public PST (among them the
// blocks whose loss hid a whole folder from libpff, which reads a block whose
// CRC does not match without a word): every intact message still arrives,
// the damaged block is a failed item named by block id and offset, and the
// job does not end completed.
TEST_F(VelmapiE2eTest, ADamagedPstBlockFailsTheJobAndTheIntactMessagesArrive) {
    const char* const kLostSubfolders = "VL Error: the subfolders of folder Personal Folders cannot be listed";
    const auto run = [&](const char* file, size_t position) {
        std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/data/pst/" + file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (position) bytes[position] = static_cast<char>(bytes[position] ^ 0xFF);
        const std::string tag = file + std::to_string(position);
        const std::string pst = machine_.Dir() + tag + ".pst", out = machine_.Dir() + "out" + tag;
        std::ofstream(pst, std::ios::binary) << bytes;
        std::filesystem::create_directories(out);
        const std::string job = machine_.Dir() + "job" + tag + ".txt";
        std::ofstream(job) << "workdir = " << work_ << "\nsource.system = 6\nsource.tag = OUTLOOK\n"
                           << "source.database = " << pst << "\ntarget.system = 39\ntarget.tag = DUMMY\n"
                           << "target.database = " << out << "\n";
        return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, machine_.Dir() + tag + ".out");
    };
    const struct {
        const char* file;
        size_t position;
        const char* named;
        const char* folderFault = nullptr;  // a folder that says it has subfolders and lists none
    } cases[] = {
        // Blocks and a node B-tree page whose damage hid a folder.
        {"dist-list.pst", 22016, "block 0xE38 at offset 22016"},
        {"dist-list.pst", 76544, "block 0xF18 at offset 76096"},
        {"dist-list.pst", 85248, "node B-tree page 0xA30 at offset 84992"},
        {"dist-list.pst", 113152, "block 0xF00 at offset 113152", kLostSubfolders},
        {"dist-list.pst", 123136, "block 0xED4 at offset 123008", kLostSubfolders},
        // Data blocks of a message's attachments and values: only the CRC tells.
        {"attachAndInline.pst", 61412, "block 0x1A0 at offset 61312"},
        {"attachAndInline.pst", 53412, "block 0x138 at offset 53312"},
        {"attachAndInline.pst", 49764, "block 0x11C at offset 49664"},
    };
    std::map<std::string, int> intact;
    for (const char* file : {"dist-list.pst", "attachAndInline.pst"}) {
        const ProgramRun clean = run(file, 0);
        ASSERT_EQ(clean.exitCode, 0) << clean.output;
        intact[file] = ConvertedItems(clean.output);
    }
    ASSERT_EQ(intact["attachAndInline.pst"], 1);
    for (const auto& c : cases) {
        const ProgramRun damaged = run(c.file, c.position);
        EXPECT_EQ(damaged.exitCode, 5) << c.position << damaged.output;
        EXPECT_EQ(damaged.output.find("Job completed"), std::string::npos) << damaged.output;
        EXPECT_EQ(ConvertedItems(damaged.output), intact[c.file]) << c.position << damaged.output;
        EXPECT_NE(MasterLog().find(std::string("VL Error: message store Personal Folders: ") + c.named),
                  std::string::npos)
            << c.position;
        if (c.folderFault) {
            EXPECT_NE(MasterLog().find(c.folderFault), std::string::npos) << c.position;
        }
    }
}

}  // namespace
