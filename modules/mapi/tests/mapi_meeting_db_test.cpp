// The meeting database in both forms: what a second run and a concurrent job
// find, the file's damaged lines, and keys that would break a statement.
#include "mapi_meeting_db.h"
#include "mapi_meeting_file.h"
#include "mapi_settings.h"
#include "velcore.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Tests the meeting database in its file form (MeetingDb.dat under the meeting directory) and,
// when Settings().meetingDsn names a path, its database form, plus the MeetingTable parser behind
// the file. Each fixture test gets its own directory, points the meeting directory there and
// clears the DSN so the file form is chosen. TearDown closes the database before removing the
// directory. Concurrently forks child processes that open, add and close on their own; the parent
// then reads what they left.
class MeetingDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and test name keep concurrent test processes and successive tests apart;
        // remove_all clears leftovers from a run that stopped early.
        dir_ = fs::temp_directory_path() / ("meetingdb-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        com_SetGlobal(GLOBAL_MEETINGDIR, 0, (dir_.string() + "/").c_str());
        // An empty DSN selects the file form unless a test sets one.
        Settings().meetingDsn.clear();
    }
    void TearDown() override {
        CloseMeetingDb();
        Settings().meetingDsn.clear();
        com_SetGlobal(GLOBAL_MEETINGDIR, 0, "");
        fs::remove_all(dir_);
    }
    std::string File() const { return (dir_ / "MeetingDb.dat").string(); }
    std::string Read(const std::string& path) const {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Runs Job in Count child processes at once; true when all ended well.
    template <class F>
    bool Concurrently(int Count, F Job) {
        std::vector<pid_t> children;
        for (int i = 0; i < Count; ++i) {
            // Each child runs Job and leaves with _exit(0), so a child ending by a signal or with
            // another code makes the result false.
            const pid_t pid = ::fork();
            if (pid == 0) {
                Job(i);
                ::_exit(0);
            }
            children.push_back(pid);
        }
        bool ok = true;
        // Every child is waited for, even after one has failed, so none is left running.
        for (pid_t pid : children) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        return ok;
    }
    fs::path dir_;
};

TEST(MeetingTable, ReadsWholeLinesAndPassesOverDamagedOnes) {
    const std::string longKey(300, 'k'), longId(400, 'A');
    // Of these lines, "abc" has no semicolon and is skipped, and "first;later" repeats a key.
    // "id;with;semicolons" splits at its first semicolon. The long line ends in a carriage return.
    // That leaves 3 keys.
    std::istringstream in("first;0400AA\nabc\n" + longKey + ";" + longId + "\r\nfirst;later\nid;with;semicolons\n");
    MeetingTable table;
    EXPECT_EQ(table.Read(in), 3);
    EXPECT_EQ(table.Find("first").value_or(""), "0400AA");  // the first line of a key wins
    EXPECT_EQ(table.Find(longKey).value_or(""), longId);     // no 34- or 116-byte cut
    EXPECT_EQ(table.Find("id").value_or(""), "with;semicolons");
    EXPECT_FALSE(table.Find("abc"));
}

TEST(MeetingTable, HoldsMoreThanTenThousandKeys) {
    MeetingTable table;
    // 10001 keys, one more than ten thousand.
    for (int i = 0; i < 10001; ++i) table.Add("key" + std::to_string(i), "id" + std::to_string(i));
    EXPECT_EQ(table.Find("key10000").value_or(""), "id10000");
}

TEST_F(MeetingDbTest, FileFormGivesTheSameIdentifierInASecondRun) {
    OpenMeetingDb();
    std::string id;
    // The apostrophe checks that a quote in a key is stored as it stands.
    EXPECT_FALSE(FindMeeting("it's a key", id));
    EXPECT_EQ(AddMeeting("it's a key", "0400ABCD"), "0400ABCD");
    CloseMeetingDb();
    // Closing writes each added key as "key;id" on its own line.
    EXPECT_EQ(Read(File()), "it's a key;0400ABCD\n");
    OpenMeetingDb();
    ASSERT_TRUE(FindMeeting("it's a key", id));
    EXPECT_EQ(id, "0400ABCD");
}

TEST_F(MeetingDbTest, ConcurrentFileJobsLoseNoKey) {
    { std::ofstream(File()) << "before;0400\n"; }
    ASSERT_TRUE(Concurrently(4, [&](int job) {
        OpenMeetingDb();
        for (int i = 0; i < 50; ++i) AddMeeting("job" + std::to_string(job) + "-" + std::to_string(i), "04" + std::to_string(i));
        CloseMeetingDb();
    }));
    MeetingTable table;
    std::istringstream in(Read(File()));
    EXPECT_EQ(table.Read(in), 201);
    EXPECT_TRUE(table.Find("before"));
    EXPECT_TRUE(table.Find("job3-49"));
    for (const auto& entry : fs::directory_iterator(dir_))  // no temporary file left
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(MeetingDbTest, SqliteFormSharesMeetingsBetweenRunsAndConcurrentJobs) {
    Settings().meetingDsn = (dir_ / "meetings.db").string();
    OpenMeetingDb();
    EXPECT_EQ(AddMeeting("o'brien's review", "0400FIRST"), "0400FIRST");
    CloseMeetingDb();
    OpenMeetingDb();
    std::string id;
    ASSERT_TRUE(FindMeeting("o'brien's review", id));
    EXPECT_EQ(id, "0400FIRST");
    // A key another job added first gives that job's identifier.
    EXPECT_EQ(AddMeeting("o'brien's review", "0400SECOND"), "0400FIRST");
    CloseMeetingDb();

    // Two jobs add the same keys at once: each key ends with one identifier,
    // and both jobs were told that one.
    ASSERT_TRUE(Concurrently(2, [&](int job) {
        OpenMeetingDb();
        std::ofstream out((dir_ / ("answers" + std::to_string(job))).string());
        for (int i = 0; i < 100; ++i)
            out << AddMeeting("shared" + std::to_string(i), "job" + std::to_string(job)) << "\n";
        CloseMeetingDb();
    }));
    // Both jobs add the keys in the same order, so equal answer files mean each key gave both jobs
    // one identifier.
    EXPECT_EQ(Read((dir_ / "answers0").string()), Read((dir_ / "answers1").string()));
    EXPECT_FALSE(fs::exists(File()));  // the file form stayed off
}

TEST_F(MeetingDbTest, UnopenableDatabaseLeavesAnEmptyTableAndTheJobGoesOn) {
    // The parent directory does not exist, so the database cannot open. The test expects the table
    // to keep working and the file form to be written on close.
    Settings().meetingDsn = (dir_ / "no-such-dir" / "meetings.db").string();
    OpenMeetingDb();
    std::string id;
    EXPECT_FALSE(FindMeeting("k", id));
    EXPECT_EQ(AddMeeting("k", "0400"), "0400");
    EXPECT_TRUE(FindMeeting("k", id));
    CloseMeetingDb();
    EXPECT_EQ(Read(File()), "k;0400\n");
}

TEST_F(MeetingDbTest, CalendarIdentifiersCompareWholeAndIgnoreCase) {
    OpenMeetingDb();
    const std::string vcal = "040000008200e00074c5b7101a82e00800000000000000000000000000000000000000001f000000"
                             "7643616c2d556964010000006162630000";
    EXPECT_FALSE(CalendarHoldsObjectId(vcal));
    NoteCalendarObjectId(vcal);
    // substr of the full length is an equal copy, so matching does not depend on being the same
    // string object.
    EXPECT_TRUE(CalendarHoldsObjectId(vcal.substr(0, vcal.size())));
    std::string upper = vcal;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(CalendarHoldsObjectId(upper));
    // A 112-character prefix must not match, so identifiers are compared whole rather than by
    // prefix.
    EXPECT_FALSE(CalendarHoldsObjectId(vcal.substr(0, 112)));  // a cut identifier is another one
}

}  // namespace
