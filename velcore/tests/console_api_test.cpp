#include "velcore_console.h"

#include "temp_dir.h"

namespace {

class ConsoleApiTest : public TempDirTest {};

TEST_F(ConsoleApiTest, InitializeSetsDirectoriesAndSwitches) {
    com_Initialize(Dir().c_str(), (Dir() + "tmp").c_str(), "/DEBUG^/VLGUI^", "/opt/velmora");
    char text[256];
    com_GetGlobal(GLOBAL_WORKDIR, text, sizeof text);
    EXPECT_EQ(text, Dir());
    com_GetGlobal(GLOBAL_EXEDIR, text, sizeof text);
    EXPECT_STREQ(text, "/opt/velmora/");
    ASSERT_TRUE(com_GetParm(1, text, sizeof text));
    EXPECT_STREQ(text, "/VLGUI");
}

TEST_F(ConsoleApiTest, WithoutModulesEveryCallFailsCleanly) {
    com_Initialize(Dir().c_str(), "", "", "");
    // No module of this system serves system 1.
    EXPECT_NE(com_LoadLibraries(1, -1), 0);
    EXPECT_NE(ReadFile(Dir() + "vlmaster.log").find("VL Error: system 1 is not served"), std::string::npos);
    EXPECT_EQ(com_LoadLibraries(-1, -1), 0);
    char database[LOGON_DATABASE_CAP] = "", info[LOGON_INFO_CAP] = "";
    EXPECT_EQ(com_Logon(1, "u", "p", database, "", "", "", "", "", "", "", info, 0, 1, 0, "X", nullptr),
              LOGON_NOT_DONE);
    EXPECT_EQ(com_GetFolderNames("", [](const char*) { return 0; }), -1);
    EXPECT_EQ(com_InitWrite(nullptr, "Inbox", 0, 0), -1);
    EXPECT_EQ(com_Logoff(0), 0);
    EXPECT_EQ(com_Terminate(), 0);
    EXPECT_EQ(com_DisplayLog((Dir() + "missing.log").c_str()), 0);
    EXPECT_EQ(com_EmailLogFiles("a.vld"), 0);
    EXPECT_NE(ReadFile(Dir() + "vlmaster.log").find("e-mailing the log files of a.vld is not available"),
              std::string::npos);
}

}  // namespace
