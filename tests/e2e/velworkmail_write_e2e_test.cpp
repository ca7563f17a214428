// Folders of the test system migrated by vlrun into a mailbox on the mock EWS
// server, in CreateItem bundles: every message arrives once and equal to its
// source, also when a bundle fails for good or the job dies with one pending.
// Contacts, lists and tasks migrated from one mock mailbox into another.
#include "archive_test_files.h"
#include "file_bytes.h"
#include "json_text.h"
#include "migrated_store.h"
#include "mock_program.h"
#include "program_dir.h"
#include "run_program.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kCorpus = fs::path(VELMORA_SOURCE_DIR) / "tests" / "data" / "python-email";
const std::string kOracle = std::string(VELMORA_SOURCE_DIR) + "/tests/peers/mime_oracle.py";

// The mailbox items the mock holds at its end, by folder name.
std::map<std::string, std::vector<std::string>> MailboxItems(const fs::path& dump) {
    std::map<std::string, std::vector<std::string>> out;
    cJSON* root = cJSON_Parse(ReadAll(dump).c_str());
    std::map<std::string, std::string> names;
    const cJSON* folders = cJSON_GetObjectItemCaseSensitive(root, "folders");
    for (const cJSON* f = folders ? folders->child : nullptr; f; f = f->next)
        names[cJSON_GetObjectItemCaseSensitive(f, "id")->valuestring] =
            cJSON_GetObjectItemCaseSensitive(f, "name")->valuestring;
    const cJSON* items = cJSON_GetObjectItemCaseSensitive(root, "items");
    for (const cJSON* i = items ? items->child : nullptr; i; i = i->next)
        out[names[cJSON_GetObjectItemCaseSensitive(i, "folder")->valuestring]].push_back(
            cJSON_GetObjectItemCaseSensitive(i, "mime")->valuestring);
    cJSON_Delete(root);
    return out;
}

// The distinct item keys the mailbox's items carry.
std::set<std::string> ItemKeys(const fs::path& dump) {
    std::set<std::string> out;
    cJSON* root = cJSON_Parse(ReadAll(dump).c_str());
    const cJSON* items = cJSON_GetObjectItemCaseSensitive(root, "items");
    for (const cJSON* i = items ? items->child : nullptr; i; i = i->next) {
        const cJSON* named = cJSON_GetObjectItemCaseSensitive(i, "named");
        for (const cJSON* p = named ? named->child : nullptr; p; p = p->next)
            if (std::string(p->string).find("/VelmoraItemKey") != std::string::npos) out.insert(p->valuestring);
    }
    cJSON_Delete(root);
    return out;
}

// The CreateItem requests of the request dump and the messages each held.
std::vector<int> CreateItemSizes(const fs::path& dump) {
    std::vector<int> out;
    cJSON* root = cJSON_Parse(ReadAll(dump).c_str());
    for (const cJSON* r = root ? root->child : nullptr; r; r = r->next) {
        if (std::string(cJSON_GetObjectItemCaseSensitive(r, "operation")->valuestring) != "CreateItem") continue;
        const std::string body = cJSON_GetObjectItemCaseSensitive(r, "body")->valuestring;
        int n = 0;
        for (size_t at = body.find("<t:Message>"); at != std::string::npos; at = body.find("<t:Message>", at + 1)) ++n;
        out.push_back(n);
    }
    cJSON_Delete(root);
    return out;
}

// The header field of the message file, or "" without one; `found` tells.
std::string HeaderField(const fs::path& path, const std::string& name, bool* found) {
    std::istringstream lines(ReadAll(path));
    *found = false;
    for (std::string line; std::getline(lines, line) && line != "\r" && !line.empty();)
        if (line.rfind(name + ":", 0) == 0) {
            *found = true;
            return line;
        }
    return {};
}

class WorkmailTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(kCorpus)) FAIL() << "no " << kCorpus;
        if (access((kProgramDir + "/veldummy.so").c_str(), R_OK) != 0)
            FAIL() << "the test system's module is not built";
        root_ = FreshTestDir("workmail-target");
        fs::create_directories(root_ / "in/Inbox");
        // The messages with a Date header (one without is written with the
        // time of the run, which no two runs share) and a subject of their
        // own (velcore tells items apart by a hash of their headers; of two
        // that agree, the second is a duplicate).
        std::map<std::string, std::vector<fs::path>> bySubject;
        for (const auto& e : fs::directory_iterator(kCorpus)) {
            const std::string name = e.path().filename();
            bool dated = false, titled = false;
            HeaderField(e.path(), "Date", &dated);
            const std::string subject = HeaderField(e.path(), "Subject", &titled);
            if (name.rfind("msg_", 0) == 0 && e.path().extension() == ".txt" && dated)
                bySubject[subject].push_back(e.path());
        }
        for (const auto& [subject, files] : bySubject)
            if (files.size() == 1)
                fs::copy_file(files[0], root_ / "in/Inbox" / files[0].stem().concat(".eml"));
    }
    void TearDown() override {
        mock_.Stop();
        if (!HasFailure() && !root_.empty()) fs::remove_all(root_);
    }

    // Serves an empty mailbox with the faults given as JSON.
    void Serve(const std::string& faults = "[]") {
        std::ofstream(root_ / "seed.json") << "{\"user\": \"ann@example.com\", \"password\": \"Pw-Ann-1\", "
                                               "\"faults\": " << faults << "}";
        fs::create_directories(root_ / "pki");
        ASSERT_TRUE(mock_.Start(kProgramDir + "/ews-mock", (root_ / "seed.json").string(), (root_ / "pki").string(),
                                (root_ / "requests.json").string(), (root_ / "mailbox.json").string()));
    }
    void StopServing() { ASSERT_EQ(mock_.Stop(), 0); }

    ProgramRun Migrate(const std::string& switches) {
        const fs::path job = root_ / "job.txt";
        std::ofstream(job) << "source.system = 39\nsource.tag = DUMMY\nsource.database = " << (root_ / "in").string()
                           << "\ntarget.system = 49\ntarget.tag = EWSAMZ\ntarget.user = ann@example.com\n"
                           << "target.password = Pw-Ann-1\ntarget.database = https://ews.us-east-1.localhost:"
                           << mock_.port() << "/EWS/Exchange.asmx\nswitches = /CABUNDLE^"
                           << (root_ / "pki/ca.pem").string() << "^" << switches << "\nworkdir = "
                           << (root_ / "work").string() << "\nduplicates = " << (root_ / "dups.db").string() << "\n";
        return RunProgram(kProgramDir + "/vlrun", {job.string()}, (root_ / "vlrun.log").string());
    }

    // What the codec makes of the source for the test system.
    std::vector<std::string> Reference() {
        const fs::path job = root_ / "reference.txt", ref = root_ / "ref";
        fs::create_directories(ref);
        std::ofstream(job) << "source.system = 39\nsource.tag = DUMMY\nsource.database = " << (root_ / "in").string()
                           << "\ntarget.system = 39\ntarget.tag = DUMMY\ntarget.database = " << ref.string()
                           << "\nworkdir = " << (root_ / "refwork").string()
                           << "\nduplicates = " << (root_ / "refdups.db").string() << "\n";
        const ProgramRun run = RunProgram(kProgramDir + "/vlrun", {job.string()}, (root_ / "ref.log").string());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(ref / "Inbox")) out.push_back(ReadAll(e.path()));
        return out;
    }

    // Every message of the source is in the mailbox's Inbox, as the codec
    // renders it; it holds as many as the store of migrated items (none
    // twice); Python's email package reads each.
    void ExpectEveryMessageOnce() {
        const auto items = MailboxItems(root_ / "mailbox.json");
        ASSERT_EQ(items.count("Inbox"), 1u) << ReadAll(root_ / "mailbox.json").substr(0, 2000);
        const std::vector<std::string>& inbox = items.at("Inbox");
        const std::vector<std::string> reference = Reference();
        EXPECT_EQ(static_cast<int>(inbox.size()), MarkedItems(root_ / "dups.db")["Inbox"]);
        const std::multiset<std::string> held(inbox.begin(), inbox.end());
        for (const std::string& message : reference)
            EXPECT_GE(held.count(message), 1u) << message.substr(0, 400);
        const fs::path out = root_ / "out";
        fs::create_directories(out);
        std::vector<std::string> files;
        for (size_t i = 0; i < inbox.size(); ++i) {
            files.push_back((out / ("m" + std::to_string(i) + ".eml")).string());
            std::ofstream(files.back(), std::ios::binary) << inbox[i];
        }
        if (access(kOracle.c_str(), R_OK) != 0) return;
        files.insert(files.begin(), {"python3", kOracle});
        const ProgramRun check = RunProgram("/usr/bin/env", files, (root_ / "oracle.log").string());
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }

    fs::path root_;
    ewsmock::MockProgram mock_;
};

TEST_F(WorkmailTargetTest, CorpusArrivesEqualInBundlesOfThree) {
    ASSERT_NO_FATAL_FAILURE(Serve());
    const ProgramRun run = Migrate("/D251^3^");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    StopServing();
    const std::vector<int> sizes = CreateItemSizes(root_ / "requests.json");
    ASSERT_FALSE(sizes.empty());
    for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 3);
    EXPECT_LE(sizes.back(), 3);
    ExpectEveryMessageOnce();
}

// A list message whose signed part has a footer beside it reaches the
// mailbox with the signed part's bytes as they came: openssl still verifies
// it.
TEST_F(WorkmailTargetTest, TheSignedPartOfAListMessageStillVerifiesInTheMailbox) {
    const std::string check = std::string(VELMORA_SOURCE_DIR) + "/tests/peers/smime_check.py";
    const ProgramRun made =
        RunProgram("/usr/bin/env", {"python3", check, "make-list", root_.string()}, (root_ / "make.log").string());
    ASSERT_EQ(made.exitCode, 0) << "openssl (apt install openssl): " << made.output;
    fs::rename(root_ / "list-signed.eml", root_ / "in/Inbox/list-signed.eml");
    ASSERT_NO_FATAL_FAILURE(Serve());
    const ProgramRun run = Migrate("");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    StopServing();
    std::vector<std::string> args = {"python3", check, "check", root_.string()};
    auto items = MailboxItems(root_ / "mailbox.json");
    for (const std::string& message : items["Inbox"]) {
        if (message.find("Subject: S/MIME list-signed") == std::string::npos) continue;
        args.push_back((root_ / ("signed" + std::to_string(args.size()) + ".eml")).string());
        std::ofstream(args.back(), std::ios::binary) << message;
    }
    ASSERT_EQ(args.size(), 5u);
    const ProgramRun verified = RunProgram("/usr/bin/env", args, (root_ / "verify.log").string());
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

// The first bundle fails four times (the send and its three resends): its
// messages are counted failed, the job reports itself incomplete, and the
// re-run writes exactly them.
TEST_F(WorkmailTargetTest, AFailedBundleIsWrittenByTheRerunOnly) {
    std::string faults = "[";
    for (int call = 1; call <= 4; ++call)
        faults += std::string(call > 1 ? "," : "") + "{\"operation\": \"CreateItem\", \"call\": " +
                  std::to_string(call) + ", \"kind\": \"status\", \"status\": 503}";
    ASSERT_NO_FATAL_FAILURE(Serve(faults + "]"));
    const ProgramRun first = Migrate("/D251^3^");
    EXPECT_NE(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("failed"), std::string::npos) << first.output;
    const ProgramRun second = Migrate("/D251^3^");
    EXPECT_EQ(second.exitCode, 0) << second.output;
    StopServing();
    ExpectEveryMessageOnce();
}

// A refused message inside a bundle's answer fails that message alone.
TEST_F(WorkmailTargetTest, ARefusedMessageIsWrittenByTheRerunOnly) {
    ASSERT_NO_FATAL_FAILURE(Serve("[{\"operation\": \"CreateItem\", \"call\": 2, \"kind\": \"refuse\", "
                                  "\"items\": [1, 3], \"code\": \"ErrorQuotaExceeded\"}]"));
    const ProgramRun first = Migrate("/D251^3^");
    EXPECT_NE(first.exitCode, 0) << first.output;
    const ProgramRun second = Migrate("/D251^3^");
    EXPECT_EQ(second.exitCode, 0) << second.output;
    StopServing();
    ExpectEveryMessageOnce();
}

// The job dies with a bundle of two messages pending: they were never
// recorded, and the re-run writes them and the rest once.
TEST_F(WorkmailTargetTest, AJobKilledWithABundlePendingLosesNothing) {
    ASSERT_NO_FATAL_FAILURE(Serve());
    const ProgramRun killed = Migrate("/D251^3^/DUMMYKILLAFTER^5^");
    EXPECT_EQ(killed.signal, SIGKILL) << killed.output;
    const ProgramRun rerun = Migrate("/D251^3^");
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    StopServing();
    ExpectEveryMessageOnce();
}

// The answer to a bundle of ten is cut off after the server created its
// messages; the connection of the next closes before any byte of its answer
// (libcurl would send it again by itself); the third is answered 500 after
// it was carried out: before sending anything again the writer learns from
// the folder that it holds them, so each message is there exactly once and
// the job completes.
TEST_F(WorkmailTargetTest, ALostAnswerToABundleStoresEachMessageOnce) {
    ASSERT_NO_FATAL_FAILURE(
        Serve("[{\"operation\": \"CreateItem\", \"call\": 1, \"kind\": \"drop\", \"bytes\": 200}, "
              "{\"operation\": \"CreateItem\", \"call\": 2, \"kind\": \"close\"}, "
              "{\"operation\": \"CreateItem\", \"call\": 3, \"kind\": \"acted\", \"status\": 500}]"));
    const ProgramRun run = Migrate("/D251^10^");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    StopServing();
    const std::vector<int> sizes = CreateItemSizes(root_ / "requests.json");
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes[0], 10);
    ExpectEveryMessageOnce();
    EXPECT_EQ(MailboxItems(root_ / "mailbox.json")["Inbox"].size(), Reference().size());
}

// The job dies after the server created the messages of a request and before
// their answer arrived, so velcore never recorded them: the re-run finds
// them in the folder by the item key each carries and creates none again,
// sent alone or in a bundle.
TEST_F(WorkmailTargetTest, MessagesCreatedJustBeforeAKillAreNotCreatedAgain) {
    for (const char* bundle : {"1", "3"}) {
        SCOPED_TRACE(std::string("/D251 ") + bundle);
        for (const char* earlier : {"work", "dups.db", "ref", "refwork", "refdups.db", "out"})
            fs::remove_all(root_ / earlier);
        ASSERT_NO_FATAL_FAILURE(Serve("[{\"operation\": \"CreateItem\", \"call\": 2, \"kind\": \"kill\"}]"));
        const std::string switches = std::string("/D251^") + bundle + "^";
        const ProgramRun killed = Migrate(switches);
        EXPECT_EQ(killed.signal, SIGKILL) << killed.output;
        const ProgramRun rerun = Migrate(switches);
        EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
        StopServing();
        ExpectEveryMessageOnce();
        EXPECT_EQ(ItemKeys(root_ / "mailbox.json").size(), MailboxItems(root_ / "mailbox.json")["Inbox"].size());
    }
}

}  // namespace

namespace {

// One folder and one item of a source mailbox's seed.
struct SeedFolder {
    const char *id, *name, *folderClass;
};
struct SeedItem {
    const char *id, *folder, *element;
    std::string properties;
    const char* attachment = nullptr;  // a file attachment "card.txt" with this content
};

// The seed of a mailbox of ann@example.com with the folders and items.
std::string MailboxSeed(const std::vector<SeedFolder>& Folders, const std::vector<SeedItem>& Items) {
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "user", "ann@example.com");
    cJSON_AddStringToObject(root, "password", "Pw-Ann-1");
    cJSON* mailbox = cJSON_AddObjectToObject(root, "mailbox");
    cJSON* folders = cJSON_AddArrayToObject(mailbox, "folders");
    for (const SeedFolder& folder : Folders) {
        cJSON* f = cJSON_CreateObject();
        cJSON_AddStringToObject(f, "id", folder.id);
        cJSON_AddStringToObject(f, "name", folder.name);
        cJSON_AddStringToObject(f, "class", folder.folderClass);
        cJSON_AddItemToArray(folders, f);
    }
    cJSON* items = cJSON_AddArrayToObject(mailbox, "items");
    for (const SeedItem& item : Items) {
        cJSON* i = cJSON_CreateObject();
        cJSON_AddStringToObject(i, "id", item.id);
        cJSON_AddStringToObject(i, "folder", item.folder);
        cJSON_AddStringToObject(i, "element", item.element);
        cJSON_AddStringToObject(i, "properties", item.properties.c_str());
        if (item.attachment) {
            cJSON* file = cJSON_CreateObject();
            cJSON_AddStringToObject(file, "name", "card.txt");
            cJSON_AddStringToObject(file, "content", item.attachment);
            cJSON_AddItemToArray(cJSON_AddArrayToObject(i, "attachments"), file);
        }
        cJSON_AddItemToArray(items, i);
    }
    return TakeJsonText(root);
}

// The source mailbox's contacts folder: a person with a file attachment, a
// list of the newer forms; its task folder: a completed task of high
// importance.
std::string ItemsSeed() {
    const char* person =
        "<t:Body BodyType=\"Text\">Call before noon, please.</t:Body><t:Categories><t:String>Friends</t:String>"
        "</t:Categories><t:GivenName>Ann</t:GivenName><t:CompanyName>Example &amp; Co</t:CompanyName>"
        "<t:EmailAddresses><t:Entry Key=\"EmailAddress1\">ann@example.com</t:Entry></t:EmailAddresses>"
        "<t:PhysicalAddresses><t:Entry Key=\"Business\"><t:Street>1 Main St</t:Street><t:City>Springfield</t:City>"
        "</t:Entry></t:PhysicalAddresses><t:PhoneNumbers><t:Entry Key=\"MobilePhone\">555 0100</t:Entry>"
        "</t:PhoneNumbers><t:BusinessHomePage>https://example.com</t:BusinessHomePage><t:JobTitle>Engineer"
        "</t:JobTitle><t:Surname>Lee</t:Surname>";
    const char* list =
        "<t:ItemClass>IPM.DistList</t:ItemClass><t:Subject>Team</t:Subject><t:DisplayName>Team</t:DisplayName>"
        "<t:Members><t:Member><t:Mailbox><t:Name>Bob</t:Name><t:EmailAddress>bob@example.com</t:EmailAddress>"
        "</t:Mailbox></t:Member><t:Member><t:Mailbox><t:Name>Carol</t:Name><t:EmailAddress>carol@example.com"
        "</t:EmailAddress></t:Mailbox></t:Member></t:Members>";
    const char* task =
        "<t:Subject>Quarterly report</t:Subject><t:Body BodyType=\"Text\">Numbers from every team.</t:Body>"
        "<t:Importance>High</t:Importance><t:DueDate>2021-03-05T17:00:00Z</t:DueDate><t:PercentComplete>100"
        "</t:PercentComplete><t:StartDate>2021-03-01T09:00:00Z</t:StartDate><t:Status>Completed</t:Status>";
    return MailboxSeed({{"f-contacts", "Contacts", "IPF.Contact"}, {"f-tasks", "Tasks", "IPF.Task"}},
                       {{"c-1", "f-contacts", "Contact", person, "Met at the spring fair."},
                        {"c-2", "f-contacts", "DistributionList", list},
                        {"t-1", "f-tasks", "Task", task}});
}

// The items of ItemsSeed and a calendar folder with a one-off event.
std::string ItemsAndEventSeed() {
    cJSON* root = cJSON_Parse(ItemsSeed().c_str());
    cJSON* mailbox = cJSON_GetObjectItemCaseSensitive(root, "mailbox");
    cJSON* folder = cJSON_CreateObject();
    cJSON_AddStringToObject(folder, "id", "f-cal");
    cJSON_AddStringToObject(folder, "name", "Calendar");
    cJSON_AddStringToObject(folder, "class", "IPF.Appointment");
    cJSON_AddItemToArray(cJSON_GetObjectItemCaseSensitive(mailbox, "folders"), folder);
    cJSON* event = cJSON_CreateObject();
    cJSON_AddStringToObject(event, "id", "e-1");
    cJSON_AddStringToObject(event, "folder", "f-cal");
    cJSON_AddStringToObject(event, "element", "CalendarItem");
    cJSON_AddStringToObject(event, "properties",
                            "<t:Subject>Planning</t:Subject><t:Start>2030-05-02T09:00:00Z</t:Start>"
                            "<t:End>2030-05-02T10:00:00Z</t:End>");
    cJSON_AddItemToArray(cJSON_GetObjectItemCaseSensitive(mailbox, "items"), event);
    return TakeJsonText(root);
}

// A contacts folder whose person has notes of 21,500 characters over many
// lines and an address of 254 characters (the most RFC 5321 allows), and
// whose list Outer, with categories of its own, holds the list Inner.
std::string LinkedListsSeed() {
    std::string notes;
    for (int line = 0; notes.size() < 21500; ++line)
        notes += "Line " + std::to_string(line) + " of the notes, with \"quotes\", kept whole.\n";
    notes.resize(21500);
    const std::string address = std::string(64, 'a') + "@" + std::string(185, 'b') + ".test";
    const std::string person =
        "<t:Body BodyType=\"Text\">" + notes + "</t:Body><t:GivenName>Ann</t:GivenName><t:EmailAddresses>"
        "<t:Entry Key=\"EmailAddress1\">" + address + "</t:Entry></t:EmailAddresses><t:Surname>Lee</t:Surname>";
    const std::string outer =
        "<t:ItemClass>IPM.DistList</t:ItemClass><t:Subject>Outer</t:Subject><t:Categories><t:String>Team</t:String>"
        "<t:String>Blue</t:String></t:Categories><t:DisplayName>Outer</t:DisplayName><t:Members><t:Member>"
        "<t:Mailbox><t:Name>Bob</t:Name><t:EmailAddress>bob@example.com</t:EmailAddress></t:Mailbox></t:Member>"
        "<t:Member><t:Mailbox><t:Name>Inner</t:Name></t:Mailbox></t:Member></t:Members>";
    const std::string inner =
        "<t:ItemClass>IPM.DistList</t:ItemClass><t:Subject>Inner</t:Subject><t:DisplayName>Inner</t:DisplayName>"
        "<t:Members><t:Member><t:Mailbox><t:Name>Carol</t:Name><t:EmailAddress>carol@example.com</t:EmailAddress>"
        "</t:Mailbox></t:Member></t:Members>";
    return MailboxSeed({{"f-contacts", "Contacts", "IPF.Contact"}},
                       {{"c-1", "f-contacts", "Contact", person},
                        {"c-2", "f-contacts", "DistributionList", outer},
                        {"c-3", "f-contacts", "DistributionList", inner}});
}

// A source mailbox (ann's) and a target mailbox (bob's, with the faults
// given as JSON) on two mock servers, and jobs from one into the other.
class MailboxToMailbox {
public:
    MailboxToMailbox(const char* Name, const std::string& SourceSeed, const std::string& Faults,
                     const std::string& TargetMailbox = "{}")
        : root_(FreshTestDir(Name)) {
        std::ofstream(root_ / "source.json") << SourceSeed;
        std::ofstream(root_ / "target.json") << "{\"user\": \"bob@example.com\", \"password\": \"Pw-Bob-1\", \"faults\": "
                                             << Faults << ", \"mailbox\": " << TargetMailbox << "}";
        fs::create_directories(root_ / "pki-source");
        fs::create_directories(root_ / "pki-target");
        started_ = source_.Start(kProgramDir + "/ews-mock", (root_ / "source.json").string(),
                                 (root_ / "pki-source").string(), (root_ / "source-requests.json").string(),
                                 (root_ / "source-mailbox.json").string()) &&
                   target_.Start(kProgramDir + "/ews-mock", (root_ / "target.json").string(),
                                 (root_ / "pki-target").string(), (root_ / "target-requests.json").string(),
                                 (root_ / "target-mailbox.json").string());
        // Both throwaway CAs in one bundle.
        if (started_)
            std::ofstream(root_ / "cas.pem") << ReadAll(root_ / "pki-source/ca.pem")
                                             << ReadAll(root_ / "pki-target/ca.pem");
    }
    bool Started() const { return started_; }
    const fs::path& Root() const { return root_; }

    ProgramRun Job(int DataType, const std::string& Switches) {
        std::ofstream(root_ / "job.txt")
            << "source.system = 49\nsource.tag = EWSAMZ\nsource.user = ann@example.com\nsource.password = Pw-Ann-1\n"
            << "source.database = https://ews.us-east-1.localhost:" << source_.port() << "/EWS/Exchange.asmx\n"
            << "target.system = 49\ntarget.tag = EWSAMZ\ntarget.user = bob@example.com\ntarget.password = Pw-Bob-1\n"
            << "target.database = https://ews.us-east-1.localhost:" << target_.port() << "/EWS/Exchange.asmx\n"
            << "datatype = " << DataType << "\nswitches = /CABUNDLE^" << (root_ / "cas.pem").string() << "^"
            << Switches << "\nworkdir = " << (root_ / "work").string() << "\nduplicates = "
            << (root_ / "dups.db").string() << "\n";
        return RunProgram(kProgramDir + "/vlrun", {(root_ / "job.txt").string()}, (root_ / "vlrun.log").string());
    }

    // Stops both servers; compare_ews_items.py on what they hold then.
    ProgramRun StopAndCompare() {
        EXPECT_EQ(source_.Stop(), 0);
        EXPECT_EQ(target_.Stop(), 0);
        return RunProgram("/usr/bin/env",
                          {"python3", std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/compare_ews_items.py",
                           (root_ / "source-mailbox.json").string(), (root_ / "target-mailbox.json").string()},
                          (root_ / "compare.log").string());
    }

private:
    fs::path root_;
    ewsmock::MockProgram source_, target_;
    bool started_ = false;
};

// Contacts, a list and a task of one mailbox migrated into a second one: an
// independent XML reading of both mailboxes agrees field by field.
TEST(WorkmailMailboxToMailbox, ContactsListsAndTasksAgreeFieldByField) {
    if (access((kProgramDir + "/ews-mock").c_str(), X_OK) != 0) FAIL() << "no ews-mock";
    // Two jobs die after the target server did its part: the first once the
    // person's attachment is added but before the person is marked complete
    // (the re-run replaces it), the second once the list is created (the
    // re-run finds it). In the second the server fails the person's
    // attachment: the person fails and goes again whole in the third. No item
    // may be there twice or be missing a part.
    MailboxToMailbox boxes("workmail-items", ItemsSeed(),
                           "[{\"operation\": \"CreateAttachment\", \"call\": 1, \"kind\": \"kill\"}, "
                           "{\"operation\": \"CreateAttachment\", \"call\": 2, \"kind\": \"status\", "
                           "\"status\": 503}, "
                           "{\"operation\": \"CreateItem\", \"call\": 3, \"kind\": \"kill\"}]");
    ASSERT_TRUE(boxes.Started());
    for (const auto& [dataType, killed] :
         {std::pair{1, true}, std::pair{1, true}, std::pair{1, false}, std::pair{3, false}}) {
        const ProgramRun run = boxes.Job(dataType, "/CF^Contacts^/CAT^Tasks^/D234^");
        if (killed) EXPECT_EQ(run.signal, SIGKILL) << run.output;
        else EXPECT_EQ(run.exitCode, 0) << run.output;
    }
    const ProgramRun check = boxes.StopAndCompare();
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("3 items agree"), std::string::npos) << check.output;
    // The person kept its file attachment.
    EXPECT_NE(ReadAll(boxes.Root() / "target-mailbox.json").find("\"name\":\t\"card.txt\""), std::string::npos);
    if (!::testing::Test::HasFailure()) fs::remove_all(boxes.Root());
}

// The target server carries each create out and leaves its outcome unknown:
// the connection of the person, and then of its attachment, closes before
// any byte of the answer (libcurl would send it again by itself), the list
// is answered 500, the task 504 and the event 502. The writer looks each up (by its key,
// the attachment on its item) before sending it again: every item is there
// once and whole, with no copy left partial, both jobs complete, and a
// re-run creates nothing.
TEST(WorkmailMailboxToMailbox, CreatesWhoseOutcomeIsUnknownAreLookedUpNotSentAgain) {
    if (access((kProgramDir + "/ews-mock").c_str(), X_OK) != 0) FAIL() << "no ews-mock";
    MailboxToMailbox boxes("workmail-unknown-outcome", ItemsAndEventSeed(),
                           "[{\"operation\": \"CreateItem\", \"call\": 1, \"kind\": \"close\"}, "
                           "{\"operation\": \"CreateAttachment\", \"call\": 1, \"kind\": \"close\"}, "
                           "{\"operation\": \"CreateItem\", \"call\": 2, \"kind\": \"acted\", \"status\": 500}, "
                           "{\"operation\": \"CreateItem\", \"call\": 3, \"kind\": \"acted\", \"status\": 504}, "
                           "{\"operation\": \"CreateItem\", \"call\": 4, \"kind\": \"acted\", \"status\": 502}]");
    ASSERT_TRUE(boxes.Started());
    for (const int dataType : {1, 3, 2, 1}) {
        const ProgramRun run = boxes.Job(dataType, "/CF^Contacts^/CAT^Tasks^/CAF^Calendar^/D234^");
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
    const ProgramRun check = boxes.StopAndCompare();
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("4 items agree"), std::string::npos) << check.output;
    const std::set<std::string> keys = ItemKeys(boxes.Root() / "target-mailbox.json");
    EXPECT_EQ(keys.size(), 4u);
    for (const std::string& key : keys) EXPECT_EQ(key.find("-partial"), std::string::npos) << key;
    EXPECT_NE(ReadAll(boxes.Root() / "target-mailbox.json").find("\"name\":\t\"card.txt\""), std::string::npos);
    size_t creates = 0;
    const std::string requests = ReadAll(boxes.Root() / "target-requests.json");
    for (size_t at = requests.find("\"CreateItem\""); at != std::string::npos;
         at = requests.find("\"CreateItem\"", at + 1))
        ++creates;
    EXPECT_EQ(creates, 4u) << "a create was sent again";
    EXPECT_EQ(requests.find("\"CreateAttachment\""), requests.rfind("\"CreateAttachment\""));
    if (!::testing::Test::HasFailure()) fs::remove_all(boxes.Root());
}

// A target folder holds a contact whole and, beside it, a copy with the
// partial form of its key (what an unanswered request left in an earlier
// version): the job that meets the contact again keeps the whole one and
// removes the copy.
TEST(WorkmailMailboxToMailbox, APartialCopyBesideAWholeItemIsRemoved) {
    if (access((kProgramDir + "/ews-mock").c_str(), X_OK) != 0) FAIL() << "no ews-mock";
    std::string written;
    {
        MailboxToMailbox boxes("workmail-partial-first", ItemsSeed(), "[]");
        ASSERT_TRUE(boxes.Started());
        const ProgramRun run = boxes.Job(1, "/CF^Contacts^/D234^");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        boxes.StopAndCompare();  // the tasks stay behind: only the dump counts
        written = ReadAll(boxes.Root() / "target-mailbox.json");
        if (!::testing::Test::HasFailure()) fs::remove_all(boxes.Root());
    }
    cJSON* mailbox = cJSON_Parse(written.c_str());
    cJSON* items = cJSON_GetObjectItemCaseSensitive(mailbox, "items");
    cJSON* copy = nullptr;
    for (cJSON* i = items ? items->child : nullptr; i && !copy; i = i->next)
        if (std::string(cJSON_GetObjectItemCaseSensitive(i, "element")->valuestring) == "Contact")
            copy = cJSON_Duplicate(i, true);
    ASSERT_NE(copy, nullptr) << written;
    cJSON_ReplaceItemInObject(copy, "id", cJSON_CreateString("w-partial"));
    cJSON* named = cJSON_GetObjectItemCaseSensitive(copy, "named");
    for (cJSON* p = named ? named->child : nullptr; p; p = p->next)
        if (std::string(p->string).find("/VelmoraItemKey") != std::string::npos)
            cJSON_SetValuestring(p, (std::string(p->valuestring) + "-partial").c_str());
    cJSON_AddItemToArray(items, copy);
    MailboxToMailbox boxes("workmail-partial-again", ItemsSeed(), "[]", TakeJsonText(mailbox));
    ASSERT_TRUE(boxes.Started());
    const ProgramRun run = boxes.Job(1, "/CF^Contacts^/D234^");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    boxes.StopAndCompare();
    const std::string target = ReadAll(boxes.Root() / "target-mailbox.json");
    EXPECT_EQ(target.find("w-partial"), std::string::npos) << "the partial copy stays";
    EXPECT_NE(target.find("\"element\":\t\"Contact\""), std::string::npos) << "the whole contact is gone";
    EXPECT_EQ(ReadAll(boxes.Root() / "target-requests.json").find("\"CreateItem\""), std::string::npos);
    if (!::testing::Test::HasFailure()) fs::remove_all(boxes.Root());
}

// The inner list fails (a 503, no resends under /D261 0): the outer list,
// which cannot link it, fails with it. The re-run creates the inner list
// and links it, but the update is refused (503): the outer list fails
// again. The third run links it. Each run tells its failures by its exit
// code; at the end an independent XML reading of both mailboxes agrees field
// by field (the notes and the address whole, the list's categories), and the
// outer list holds the inner one by its item id.
TEST(WorkmailMailboxToMailbox, AListLinksTheListAmongItsMembersAfterFailuresAndReRuns) {
    if (access((kProgramDir + "/ews-mock").c_str(), X_OK) != 0) FAIL() << "no ews-mock";
    MailboxToMailbox boxes("workmail-linked-lists", LinkedListsSeed(),
                           "[{\"operation\": \"UpdateItem\", \"call\": 1, \"kind\": \"status\", \"status\": 503}, "
                           "{\"operation\": \"CreateItem\", \"call\": 3, \"kind\": \"status\", \"status\": 503}]");
    ASSERT_TRUE(boxes.Started());
    // What each run logs, and the items it fails: Inner and Outer, then Outer.
    const std::pair<const char*, const char*> expected[] = {
        {"the list Inner among the members of Outer was not created", "written 1, failed 2"},
        {"unable to link the lists among the members of Outer", "written 1, failed 1"},
        {nullptr, "written 1, failed 0"}};
    for (const auto& [failure, counts] : expected) {
        const ProgramRun run = boxes.Job(1, "/CF^Contacts^/D234^/D261^0^");
        if (failure) {
            EXPECT_NE(run.exitCode, 0) << run.output;
            EXPECT_NE(ReadAll(boxes.Root() / "work/vlmaster.log").find(failure), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.output;
        }
        EXPECT_NE(run.output.find(counts), std::string::npos) << run.output;
    }
    const ProgramRun check = boxes.StopAndCompare();
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("3 items agree"), std::string::npos) << check.output;
    // Outer holds Inner by its item id.
    std::string innerId, outerProperties;
    cJSON* dump = cJSON_Parse(ReadAll(boxes.Root() / "target-mailbox.json").c_str());
    const cJSON* items = cJSON_GetObjectItemCaseSensitive(dump, "items");
    for (const cJSON* i = items ? items->child : nullptr; i; i = i->next) {
        const std::string properties = cJSON_GetObjectItemCaseSensitive(i, "properties")->valuestring;
        if (properties.find("<t:Subject>Inner</t:Subject>") != std::string::npos)
            innerId = cJSON_GetObjectItemCaseSensitive(i, "id")->valuestring;
        if (properties.find("<t:Subject>Outer</t:Subject>") != std::string::npos) outerProperties = properties;
    }
    cJSON_Delete(dump);
    ASSERT_FALSE(innerId.empty());
    EXPECT_NE(outerProperties.find("<t:MailboxType>PrivateDL</t:MailboxType>\n<t:ItemId Id=\"" + innerId + "\""),
              std::string::npos)
        << outerProperties;
    if (!::testing::Test::HasFailure()) fs::remove_all(boxes.Root());
}

}  // namespace
