#include "velcore.h"

#include "temp_dir.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::vector<std::string> Tokens() {
    std::vector<std::string> tokens;
    char token[16];
    for (int i = 0; com_GetParm(i, token, sizeof token); ++i) tokens.push_back(token);
    return tokens;
}

TEST(Params, TokensOfTheSwitchString) {
    struct Case { const char* switches; std::vector<std::string> tokens; };
    const Case cases[] = {
        {"/DEBUG^/MAXSTALL^300^", {"/DEBUG", "/MAXSTALL", "300"}},
        {"/A^^/B^^", {"/A", "", "/B", ""}},          // empty values are tokens
        {"/VLGUI^/GN^root", {"/VLGUI", "/GN", "root"}},  // the last token may lack its caret
        {"^", {""}},
        {"", {}},
        {"/LONGER^0123456789abcdefXYZ^", {"/LONGER", "0123456789abcde"}},  // cut to the buffer
    };
    for (const Case& c : cases) {
        EXPECT_EQ(com_UpdateParams(c.switches), static_cast<int>(c.tokens.size())) << c.switches;
        EXPECT_EQ(Tokens(), c.tokens) << c.switches;
    }
    EXPECT_EQ(com_UpdateParams(nullptr), 0);
    char out[4] = "x";
    EXPECT_EQ(com_GetParm(-1, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

class LogTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        com_SetGlobal(GLOBAL_WORKDIR, 0, Dir().c_str());
        com_UpdateParams("");
        com_SetGlobal(GLOBAL_ERRORS, 0, "");
        com_SetGlobal(GLOBAL_WARNINGS, 0, "");
    }
    std::string MasterLog() const { return ReadFile(Dir() + "vlmaster.log"); }
};

TEST_F(LogTest, SecretsInASwitchStringNeverReachALog) {
    const char* switches =
        "/DEBUG^/LOGON^ann:corp:Pw-Logon1^/SMIME^/keys/c.p12|Pw-Smime2^/proxy^host=p;password=Pw-Proxy3^"
        "/AUTHAMZI^role|org|key|Pw-Secret4^/AUTHAMZD2^admin|Pw-Delegate5^/HPW^/GN^root^";
    const char* secrets[] = {"Pw-Logon1", "Pw-Smime2", "Pw-Proxy3", "Pw-Secret4", "Pw-Delegate5"};
    // Once with no job log (the console's calls go to the master log), once with one.
    com_UpdateParams(switches);
    ASSERT_TRUE(com_OpenJobLog((Dir() + "job").c_str(), 1, 0));
    com_UpdateParams(switches);
    for (const std::string& log : {MasterLog(), ReadFile(Dir() + "job/vllog-1.txt")}) {
        EXPECT_NE(log.find("/LOGON^*****^/SMIME^*****^/proxy^*****^"), std::string::npos) << log;
        EXPECT_NE(log.find("/HPW^/GN^root^"), std::string::npos) << log;
        for (const char* secret : secrets) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    // The modules still get the values.
    char value[64];
    ASSERT_TRUE(com_GetParm(2, value, sizeof value));
    EXPECT_STREQ(value, "ann:corp:Pw-Logon1");
}

TEST_F(LogTest, DebugLinesOnlyUnderDebug) {
    ASSERT_TRUE(com_OpenJobLog(Dir().c_str(), 2, 0));
    com_Log("debug: hidden %d", 1);
    com_UpdateParams("/debug^");
    EXPECT_EQ(com_GetGlobal(GLOBAL_DEBUG, nullptr, 0), 1);
    com_Log("debug: shown %d", 2);
    com_UpdateParams("/D250^");
    com_Log("debug: hidden %d", 3);
    com_SetGlobal(GLOBAL_DEBUG, 1, "");  // a module's narrower debug switch
    com_Log("debug: shown %d", 4);
    FILETIME date{0xD53E8000u, 0x019DB1DEu};  // 1970-01-01
    com_LogFileTime("start", &date);
    const std::string log = ReadFile(Dir() + "vllog-2.txt");
    EXPECT_EQ(log.find("hidden"), std::string::npos) << log;
    EXPECT_NE(log.find("debug: shown 2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("debug: shown 4\n"), std::string::npos) << log;
    EXPECT_NE(log.find("debug: start: 1970-01-01 00:00:00\n"), std::string::npos) << log;
}

TEST_F(LogTest, JobLogLinesCountsAndSummaries) {
    ASSERT_TRUE(com_OpenJobLog((Dir() + "My Config").c_str(), 0, 1));
    const std::string path = Dir() + "My Config/vllog-0.html";
    com_Log("VL Error: cannot open <%s> & more\n", "inbox");
    com_Log("VL Warning: one");
    com_Log("VL Warning: two");
    com_SLog("Total messages: %d", 12);
    com_Logit("master only %s", "line");
    com_SetExtendedError(705, 3, "Notes refused");
    const std::string log = ReadFile(path);
    EXPECT_NE(log.find("<pre>"), std::string::npos);
    EXPECT_NE(log.find("VL Error: cannot open &lt;inbox&gt; &amp; more\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Total messages: 12"), std::string::npos);
    EXPECT_EQ(log.find("master only"), std::string::npos);
    EXPECT_NE(MasterLog().find("] Total messages: 12"), std::string::npos);
    EXPECT_NE(MasterLog().find("master only line"), std::string::npos);
    EXPECT_EQ(com_GetGlobal(GLOBAL_ERRORS, nullptr, 0), 1);
    EXPECT_EQ(com_GetGlobal(GLOBAL_WARNINGS, nullptr, 0), 2);
    char text[32];
    EXPECT_EQ(com_GetGlobal(GLOBAL_EXTERROR, text, sizeof text), 705);
    EXPECT_STREQ(text, "Notes refused");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(com_OpenJobLog("", 1, 0));
}

// The first error is the cause a failed job names: with the indented lines
// that go on with it, and none of what follows.
TEST_F(LogTest, TheFirstErrorKeepsItsIndentedLines) {
    ASSERT_TRUE(com_OpenJobLog((Dir() + "cause").c_str(), 1, 0));
    com_SetGlobal(GLOBAL_FIRSTERROR, 0, "");
    com_Log("   an indented line before any error");
    com_Log("VL Error: return from ConfigureMsgService: 2147746073");
    com_Log("   Component=MSUPST MS, error=The file /x/a.pst is not a personal folders file.");
    com_Log("VL Info: extended error 217");
    com_Log("   not the error's");
    com_Log("VL Error: the second");
    com_Log("   nor this");
    char text[256];
    com_GetGlobal(GLOBAL_FIRSTERROR, text, sizeof text);
    EXPECT_STREQ(text, "return from ConfigureMsgService: 2147746073; Component=MSUPST MS, error=The file "
                       "/x/a.pst is not a personal folders file.");
    EXPECT_EQ(com_GetGlobal(GLOBAL_ERRORS, nullptr, 0), 2);
}

TEST(Globals, DirectoriesEndInASlashAndNumbersAreReturned) {
    com_SetGlobal(GLOBAL_BASEDIR, 0, "/tmp/base");
    com_SetGlobal(GLOBAL_MEETINGDIR, 0, "/srv/meet/");
    com_SetGlobal(GLOBAL_CONVERTTO, 17, nullptr);
    com_SetGlobal(GLOBAL_BATCHFAILED, 4, "");
    char text[64];
    EXPECT_EQ(com_GetGlobal(GLOBAL_BASEDIR, text, sizeof text), 10);
    EXPECT_STREQ(text, "/tmp/base/");
    com_GetGlobal(GLOBAL_MEETINGDIR, text, sizeof text);
    EXPECT_STREQ(text, "/srv/meet/");
    EXPECT_EQ(com_GetGlobal(GLOBAL_CONVERTTO, text, sizeof text), 17);
    EXPECT_EQ(com_GetGlobal(GLOBAL_BATCHFAILED, nullptr, 0), 4);
    EXPECT_EQ(com_GetGlobal(999, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    // The program directory is where the library lives.
    com_GetGlobal(GLOBAL_EXEDIR, text, sizeof text);
    EXPECT_TRUE(std::filesystem::exists(std::string(text) + "libvelcore.so")) << text;
}

TEST(Globals, ZoneOffsetsOfTheLocalZone) {
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    char text[32];
    com_GetGlobal(GLOBAL_TZOFFSETS, text, sizeof text);
    EXPECT_STREQ(text, "60 300");
    setenv("TZ", "UTC0", 1);
    com_GetGlobal(GLOBAL_TZOFFSETS, text, sizeof text);
    EXPECT_STREQ(text, "0 0");
    com_SetGlobal(GLOBAL_TZOFFSETS, 0, "30 -330");  // the job process may set them
    com_GetGlobal(GLOBAL_TZOFFSETS, text, sizeof text);
    EXPECT_STREQ(text, "30 -330");
    com_SetGlobal(GLOBAL_TZOFFSETS, 0, "");
}

TEST(Dates, FileTimeText) {
    struct Case { uint64_t ticks; const char* text; };
    const Case cases[] = {
        {0, "1601-01-01 00:00:00"},
        {116444736000000000ull, "1970-01-01 00:00:00"},
        {133536836960000000ull, "2024-02-29 12:34:56"},
    };
    for (const Case& c : cases) {
        const FILETIME date{static_cast<uint32_t>(c.ticks), static_cast<uint32_t>(c.ticks >> 32)};
        char text[32];
        com_FileTimeToText(&date, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

}  // namespace
