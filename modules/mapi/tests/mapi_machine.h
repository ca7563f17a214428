// A temporary machine for velmapi's tests: settings and application data in
// a fresh directory, seeded by mapiseed from a JSON set-up.
#pragma once

#include "run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mapi_testing {

// A mailbox "ann" on EXCH01 with mail, contacts, calendar and tasks folders,
// a nested folder, a folder with a caret in its name and folders the list
// leaves out; a profile "Outlook" with that mailbox, a profile "Stores"
// with two PST files of one name and a public-folder store, a prepared
// hosted profile "OFFICE365" on EXCH01, and a profile "Kept" with the PST
// stores "Backup" and "Backup 2". EXCH01's address book has a contacts
// container and a global list after it.
inline constexpr char kSetup[] = R"({
  "servers": [
    {"name": "EXCH01",
     "mailboxes": [
       {"name": "ann",
        "store": {"display_name": "Mailbox - Ann Example",
                  "folders": [
                    {"name": "Inbox", "class": "IPF.Note", "receive": true,
                     "messages": [{"props": {"0x0037001F": "one"}}, {"props": {"0x0037001F": "two"}}],
                     "folders": [{"name": "Projects", "messages": [{"props": {"0x0037001F": "p"}}]}]},
                    {"name": "Contacts", "class": "IPF.Contact"},
                    {"name": "Calendar", "class": "IPF.Appointment"},
                    {"name": "Tasks", "class": "IPF.Task"},
                    {"name": "Q1^Q2"},
                    {"name": "Internet Newsgroups"},
                    {"name": "Settings", "class": "IPF.Configuration"}]},
        "archives": [{"guid": "6E4A1C2B-93D1-4F0A-8B7E-2C5D9F1A3B40",
                      "store": {"display_name": "",
                                "folders": [{"name": "2019", "messages": [{"props": {"0x0037001F": "old"}}]}]}}]}],
     "address_book": [
       {"display_name": "Contacts", "entries": [{"display_name": "Dan Example", "smtp_address": "wrong@example.com"}]},
       {"display_name": "GLOBAL Address List",
        "entries": [{"display_name": "Dan Example", "smtp_address": "dan@example.com", "email_address": "/o=x/cn=dan"},
                    {"display_name": "Fay Example", "email_address": "/o=x/cn=fay"}]}]}
  ],
  "profiles": [
    {"name": "Outlook", "default": true,
     "services": [{"service": "MSEMS", "display_name": "Microsoft Exchange Server",
                   "section": {"0x6608001E": "EXCH01", "0x6607001E": "ann"}}]},
    {"name": "Stores",
     "services": [{"service": "MSUPST MS", "section": {"0x6700001E": "@DIR@a.pst", "0x3001001E": "Archive"}},
                  {"service": "MSUPST MS", "section": {"0x6700001E": "@DIR@b.pst", "0x3001001E": "Archive"}},
                  {"service": "MSUPST MS", "section": {"0x6700001E": "@DIR@p.pst", "0x3001001E": "Public Folders"}}]},
    {"name": "OFFICE365",
     "services": [{"service": "MSEMS", "display_name": "Microsoft Exchange Server",
                   "section": {"0x6608001E": "EXCH01", "0x6607001E": "ann"}}]},
    {"name": "Kept",
     "services": [{"service": "MSUPST MS", "section": {"0x6700001E": "@DIR@k1.pst", "0x3001001E": "Backup"}},
                  {"service": "MSUPST MS", "section": {"0x6700001E": "@DIR@k2.pst", "0x3001001E": "Backup 2"}}]}
  ]
})";

// The folder texts of the mailbox, as GetFolderNames lists them.
inline const std::vector<std::string> kMailboxFolders = {
    "Mailbox - Ann Example^Calendar {VL:0:FCLASS:2}",
    "Mailbox - Ann Example^Contacts {VL:0:FCLASS:1}",
    "Mailbox - Ann Example^Inbox {VL:2:FCLASS:0}",
    "Mailbox - Ann Example^Inbox^Projects {VL:1:FCLASS:0}",
    "Mailbox - Ann Example^Q1<Q2 {VL:0:FCLASS:0}",
    "Mailbox - Ann Example^Tasks {VL:0:FCLASS:3}",
};

// A personal folders file with one mail folder.
inline constexpr char kPst[] = R"({"display_name": "Personal Folders",
  "folders": [{"name": "Saved", "messages": [{"props": {"0x0037001F": "kept"}}]}]})";

// The profiles the set-up makes.
inline constexpr int kSeededProfiles = 4;

// Bytes as upper-case hexadecimal, as seed files give binary values.
inline std::string HexBytes(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Machine {
public:
    Machine() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmapi-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary directory";
        dir_ = pattern + "/";
        setenv("VELMORA_CONFIG_DIR", (dir_ + "config").c_str(), 1);
        setenv("VELMORA_APPDATA", (dir_ + "appdata").c_str(), 1);
        std::string setup = kSetup;
        for (size_t at; (at = setup.find("@DIR@")) != std::string::npos;) setup.replace(at, 5, dir_);
        Write("setup.json", setup);
        Write("pst.json", kPst);
        EXPECT_EQ(Seed({"--setup", dir_ + "setup.json"}), 0);
        EXPECT_EQ(Seed({dir_ + "pst.json", dir_ + "saved.pst"}), 0);
    }
    ~Machine() {
        unsetenv("VELMORA_CONFIG_DIR");
        unsetenv("VELMORA_APPDATA");
        if (!getenv("KEEP_E2E")) std::filesystem::remove_all(dir_);
    }
    const std::string& Dir() const { return dir_; }
    // The server mailboxes and profiles as first seeded: what jobs wrote
    // into them is gone.
    void ResetMailboxes() const {
        std::filesystem::remove_all(dir_ + "appdata/Velmora/mapi-servers");
        std::filesystem::remove_all(dir_ + "config/mapi-profiles");
        EXPECT_EQ(Seed({"--setup", dir_ + "setup.json"}), 0);
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ + name) << text;
    }
    // Seeds mail.pst with one mail folder "Inbox" holding the messages (a
    // JSON list's items); false, with a failure, when mapiseed failed.
    bool SeedInbox(const std::string& messages) const {
        Write("mail.json", R"({"display_name": "Personal Folders", "folders": [{"name": "Inbox", "messages": [)" +
                               messages + "]}]}");
        const ProgramRun seed = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapiseed",
                                           {dir_ + "mail.json", dir_ + "mail.pst"}, dir_ + "seed.out");
        EXPECT_EQ(seed.exitCode, 0) << seed.output;
        return seed.exitCode == 0;
    }
    // The profiles left in the settings directory.
    int ProfileCount() const {
        int n = 0;
        const std::filesystem::path profiles = dir_ + "config/mapi-profiles";
        if (std::filesystem::exists(profiles))
            for (const auto& e : std::filesystem::directory_iterator(profiles)) n += e.is_regular_file();
        return n;
    }

private:
    int Seed(const std::vector<std::string>& args) const {
        return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapiseed", args, dir_ + "seed.log")
            .exitCode;
    }

    std::string dir_;
};

// One seeded machine for a whole suite: seeding runs two programs.
class SeededSuite : public ::testing::Test {
protected:
    static std::string Dir() { return machine_->Dir(); }
    // A vlrun job between the sides given, its files under Dir(); its exit
    // code is checked.
    static void Run(const std::string& name, const std::string& sides) {
        std::filesystem::create_directories(Dir() + name + "-work");
        std::ofstream(Dir() + name + ".txt") << sides << "workdir = " << Dir() << name << "-work/\n";
        const ProgramRun run =
            RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {Dir() + name + ".txt"}, Dir() + name + ".log");
        EXPECT_EQ(run.exitCode, 0) << name << ":\n" << run.output;
    }
    static void SetUpTestSuite() { machine_ = new Machine; }
    static void TearDownTestSuite() {
        delete machine_;
        machine_ = nullptr;
    }
    static inline Machine* machine_ = nullptr;
};

// The folder texts a FolderNameProc received.
inline std::vector<std::string>& Listed() {
    static std::vector<std::string> texts;
    return texts;
}
inline int Collect(const char* text) {
    Listed().push_back(text);
    return 0;
}

}  // namespace mapi_testing
