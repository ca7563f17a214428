// The domain directory's user list against a real slapd: the accounts it
// leaves out, every user beyond the server's size limit, the bind, an
// unreachable server; ldapsearch reads the same directory independently.
#include "directory_users.h"

#include "base64_text.h"
#include "peer_tools.h"
#include "slapd_server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velmora::testing::ReadText;

using Text = std::optional<std::string>;

struct Account {
    std::string uid;
    Text mail, displayName;
    Text flags;  // userAccountControl
    Text line;   // the list's line; none: left out
};

// More plain accounts than one page of the search holds, and the cases of
// the list's rules.
constexpr int kPlainAccounts = 1005;

std::vector<Account> Accounts() {
    std::vector<Account> accounts;
    for (int i = 1; i <= kPlainAccounts; ++i) {
        const std::string id = "u" + std::to_string(i);
        accounts.push_back({id, id + "@example.test", "User " + id, "512",
                            id + "@example.test;" + id + ";User " + id});
    }
    const Account cases[] = {
        {"disabled", "disabled@example.test", "Dis Abled", "514", {}},
        {"noflags", "noflags@example.test", "No Flags", {}, {}},
        {"service", {}, {}, "512", {}},
        {"nameonly", {}, "Name Only", "512", ";nameonly;Name Only"},
        {"mailonly", "mailonly@example.test", {}, "512", "mailonly@example.test;mailonly;"},
        {"neverexpires", "nx@example.test", "Zoë Ünal", "66048", "nx@example.test;neverexpires;Zoë Ünal"},
        // A line break in a value stays inside the user's own line.
        {"breaks", "breaks@example.test", "Bre\nevil@example.test;admin;Admin", "512",
         "breaks@example.test;breaks;Bre evil@example.test;admin;Admin"},
    };
    accounts.insert(accounts.end(), std::begin(cases), std::end(cases));
    return accounts;
}

std::string Unbase64(const std::string& text) {
    std::string bytes;
    velcore::Base64Decoder().Feed(text, bytes);
    return bytes;
}

std::string SeedEntries() {
    std::ostringstream ldif;
    for (const Account& a : Accounts()) {
        ldif << "dn: uid=" << a.uid << "," << slapd_testing::kBase << "\n"
             << "objectClass: inetOrgPerson\nobjectClass: testDomainAccount\n"
             << "uid: " << a.uid << "\ncn: " << a.uid << "\nsn: " << a.uid << "\n"
             << "sAMAccountName: " << a.uid << "\n";
        if (a.mail) ldif << "mail: " << *a.mail << "\n";
        if (a.displayName) ldif << "displayName:: " << velcore::Base64Encode(*a.displayName) << "\n";
        if (a.flags) ldif << "userAccountControl: " << *a.flags << "\n";
        ldif << "\n";
    }
    return ldif.str();
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Outcome {
    int result = -1;
    std::string output;  // what was printed on standard output
};

// GetDirectoryUsers in a child process with the LDAP variables given (an
// empty value unsets one): libldap reads its settings once per process.
Outcome RunDirectoryUsers(const fs::path& dir, const std::vector<std::pair<const char*, std::string>>& variables,
                          const std::string& listFile) {
    const fs::path printed = dir / "printed.txt";
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(100);
        for (const auto& [name, value] : variables)
            if (value.empty()) unsetenv(name);
            else setenv(name, value.c_str(), 1);
        const int result = GetDirectoryUsers(listFile);
        std::fflush(stdout);
        // exit rather than _exit: the leak check of the sanitizers runs.
        std::exit(result);
    }
    int status = 0;
    Outcome outcome;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) outcome.result = WEXITSTATUS(status);
    outcome.output = ReadText(printed.string());
    return outcome;
}

class DirectoryUsers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!slapd_testing::SlapdAvailable(&skipWhy_)) return;
        char pattern[] = "/tmp/vel-slapd-XXXXXX";
        if (!mkdtemp(pattern)) {
            startError_ = "no temporary directory";
            return;
        }
        dir_ = pattern;
        // The machine's ldap.conf and any ldaprc must not point the client
        // elsewhere; the variables the tests set are all it goes by.
        std::ofstream(dir_ / "ldap.conf") << "";
        setenv("LDAPCONF", (dir_ / "ldap.conf").c_str(), 1);
        setenv("LDAPRC", "no-such-ldaprc", 1);
        unsetenv("LDAPBASE");
        unsetenv("LDAPBINDDN");
        server_ = new slapd_testing::Slapd;
        startError_ = server_->Start(dir_ / "server", SeedEntries());
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    void SetUp() override {
        if (!skipWhy_.empty()) FAIL() << skipWhy_;
        ASSERT_EQ(startError_, "");
    }

    // The client as the domain member: its own connection to the server,
    // bound with SASL EXTERNAL.
    std::vector<std::pair<const char*, std::string>> BoundClient() const {
        return {{"LDAPURI", server_->LocalUri()}, {"LDAPSASL_MECH", "EXTERNAL"}};
    }

    // ldapsearch's exit code; its LDIF goes to the file out.
    int Ldapsearch(const std::vector<std::string>& options, const fs::path& out) const {
        std::vector<std::string> args = {"-LLL", "-o", "ldif-wrap=no", "-Q", "-Y", "EXTERNAL",
                                         "-H", server_->LocalUri(), "-b", slapd_testing::kBase};
        args.insert(args.end(), options.begin(), options.end());
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int error = 0;
        const int code = sys::RunAndWait(ldapsearch_, args, fd, &error);
        close(fd);
        return code;
    }

    static inline std::string skipWhy_, startError_;
    static inline fs::path dir_;
    static inline slapd_testing::Slapd* server_ = nullptr;
    const std::string ldapsearch_ = sys::FindProgramOnPath("ldapsearch");
};

// The list as ldapsearch reads it: every enabled account with a mail or a
// name, asked for in pages; control characters are shown as spaces.
std::vector<std::string> ListFromLdif(const std::string& ldif) {
    std::vector<std::string> lines;
    std::string mail, logon, name;
    bool inEntry = false;
    const auto flush = [&] {
        if (!inEntry) return;
        std::string line = mail + ";" + logon + ";" + name;
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        lines.push_back(line);
        mail.clear(), logon.clear(), name.clear();
        inEntry = false;
    };
    for (const std::string& text : Lines(ldif)) {
        if (text.empty()) {
            flush();
            continue;
        }
        if (text[0] == '#') continue;
        const size_t colon = text.find(':');
        if (colon == std::string::npos) continue;
        const std::string attribute = text.substr(0, colon);
        const bool encoded = text.compare(colon, 2, "::") == 0;
        const std::string value = text.substr(colon + (encoded ? 3 : 2));
        const std::string decoded = encoded ? Unbase64(value) : value;
        if (attribute == "dn") inEntry = true;
        else if (attribute == "mail") mail = decoded;
        else if (attribute == "sAMAccountName") logon = decoded;
        else if (attribute == "displayName") name = decoded;
    }
    flush();
    return lines;
}

TEST_F(DirectoryUsers, ListsEveryEnabledUserBeyondTheSizeLimit) {
    const fs::path list = dir_ / "users.txt";
    const Outcome outcome = RunDirectoryUsers(dir_, BoundClient(), list.string());
    ASSERT_EQ(outcome.result, kDirectoryUsersWritten) << outcome.output;

    std::vector<std::string> expected;
    for (const Account& a : Accounts())
        if (a.line) expected.push_back(*a.line);
    const std::vector<std::string> listed = Sorted(Lines(ReadText(list.string())));
    EXPECT_EQ(listed, Sorted(expected));
    EXPECT_GT(listed.size(), static_cast<size_t>(kPlainAccounts));

    const std::string printed = outcome.output;
    EXPECT_NE(printed.find("column 0 found, adsType=3, numvalues=1, name=DisplayName\n"), std::string::npos);
    EXPECT_NE(printed.find("column 1 found, adsType=3, numvalues=1, name=mail\n"), std::string::npos);
    EXPECT_NE(printed.find("column 2 found, adsType=3, numvalues=1, name=SamAccountName\n"), std::string::npos);
    EXPECT_NE(printed.find("column 3 found, adsType=7, numvalues=1, name=userAccountControl\n"), std::string::npos);
}

TEST_F(DirectoryUsers, ListEqualsTheEnabledUsersLdapsearchReads) {
    if (ldapsearch_.empty()) FAIL() << "ldapsearch is absent (Debian package ldap-utils; scripts/install-deps.sh installs it)";
    const fs::path ldif = dir_ / "ldapsearch.ldif";
    // Without pages the server stops at its size limit (exit code 4).
    ASSERT_EQ(Ldapsearch({"(objectClass=*)", "1.1"}, ldif), 4) << ReadText(ldif.string());
    const std::string enabled =
        "(&(userAccountControl=*)(!(userAccountControl:1.2.840.113556.1.4.803:=2))"
        "(|(mail=*)(displayName=*)))";
    ASSERT_EQ(Ldapsearch({"-E", "pr=100/noprompt", enabled,
                          "mail", "sAMAccountName", "displayName"},
                         ldif),
              0)
        << ReadText(ldif.string());

    const fs::path list = dir_ / "users.txt";
    ASSERT_EQ(RunDirectoryUsers(dir_, BoundClient(), list.string()).result, kDirectoryUsersWritten);
    const std::vector<std::string> theirs = Sorted(ListFromLdif(ReadText(ldif.string())));
    EXPECT_GT(theirs.size(), static_cast<size_t>(slapd_testing::kSizeLimit));
    EXPECT_EQ(Sorted(Lines(ReadText(list.string()))), theirs);
}

TEST_F(DirectoryUsers, ResultsOfTheFailingSteps) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> variables;
        std::string listFile;
        int result;
    };
    const fs::path list = dir_ / "failed.txt";
    const Case cases[] = {
        // Nothing listens on a port just freed.
        {"unreachable server", {{"LDAPURI", "ldap://127.0.0.1:" + std::to_string(FreePort())}, {"LDAPSASL_MECH", ""}},
         list.string(), kDirectoryRootUnreadable},
        // The mechanism, allowed here, asks for a password, which is never
        // given.
        {"mechanism that asks for a password",
         {{"LDAPURI", server_->TcpUri()}, {"LDAPSASL_MECH", "PLAIN"}, {"LDAPSASL_SECPROPS", "none"}},
         list.string(), kDirectoryRootUnreadable},
        // Anonymous clients read the root entry but no entry below it.
        {"anonymous bind", {{"LDAPURI", server_->TcpUri()}, {"LDAPSASL_MECH", ""}}, list.string(),
         kNamingContextUnusable},
        {"list file that cannot be created", BoundClient(), (dir_ / "absent" / "users.txt").string(),
         kUserListNotWritten},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunDirectoryUsers(dir_, c.variables, c.listFile);
        EXPECT_EQ(outcome.result, c.result) << c.what << "\n" << outcome.output;
        EXPECT_FALSE(fs::exists(c.listFile)) << c.what;
    }
}

// The certificate is checked, and its name, even where the settings say
// never to check.
TEST_F(DirectoryUsers, TlsChecksTheCertificateWhateverTheSettingsSay) {
    const fs::path tlsDir = dir_ / "tls";
    fs::create_directories(tlsDir);
    ewsmock::TestPki pki;
    std::string error;
    // libldap checks "localhost" as the machine's own name.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    ASSERT_TRUE(ewsmock::MakeTestPki(tlsDir.string(), {"localhost", host}, &pki, &error)) << error;
    slapd_testing::Slapd server;
    ASSERT_EQ(server.Start(tlsDir / "server", "", {.tls = &pki}), "");

    struct Case {
        const char* what;
        std::string uri, caCert, check;
        int result;
    };
    // An anonymous client that got through reads the root entry but cannot
    // use the naming context.
    const Case cases[] = {
        {"trusted certificate", server.TlsUri(), pki.caCert, "", kNamingContextUnusable},
        {"unknown authority", server.TlsUri(), "", "", kDirectoryRootUnreadable},
        {"unknown authority, checks off", server.TlsUri(), "", "never", kDirectoryRootUnreadable},
        {"unknown authority, checks tried", server.TlsUri(), "", "try", kDirectoryRootUnreadable},
        {"other name, checks off", server.TlsAddressUri(), pki.caCert, "never", kDirectoryRootUnreadable},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunDirectoryUsers(
            dir_, {{"LDAPURI", c.uri}, {"LDAPSASL_MECH", ""}, {"LDAPTLS_CACERT", c.caCert}, {"LDAPTLS_REQCERT", c.check}},
            (dir_ / "tls.txt").string());
        EXPECT_EQ(outcome.result, c.result) << c.what;
    }
}

TEST_F(DirectoryUsers, ServerWithoutPagedResults) {
    slapd_testing::Slapd server;
    ASSERT_EQ(server.Start(dir_ / "unpaged", "", {.pagedResults = false}), "");
    const fs::path list = dir_ / "unpaged.txt";
    const Outcome outcome =
        RunDirectoryUsers(dir_, {{"LDAPURI", server.LocalUri()}, {"LDAPSASL_MECH", "EXTERNAL"}}, list.string());
    EXPECT_EQ(outcome.result, kSearchPreferenceRefused);
    EXPECT_EQ(outcome.output, "Error - cannot set search prefs: 12\n");
    EXPECT_FALSE(fs::exists(list));
}

}  // namespace
