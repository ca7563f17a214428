#include "velcore.h"

#include "temp_dir.h"

#include <ctime>
#include <string>
#include <sys/stat.h>

namespace {

class FilesTest : public TempDirTest {};

TEST_F(FilesTest, CopyGivesTheBytesCopied) {
    const std::string from = Dir() + "from.bin";
    const std::string data = std::string(200000, 'x') + std::string("\0tail", 5);
    WriteFile(from, data);
    EXPECT_EQ(com_fcopy(from.c_str(), (Dir() + "to.bin").c_str()), static_cast<long long>(data.size()));
    EXPECT_EQ(ReadFile(Dir() + "to.bin"), data);
    // Onto itself: nothing is lost.
    EXPECT_EQ(com_fcopy(from.c_str(), from.c_str()), static_cast<long long>(data.size()));
    EXPECT_EQ(ReadFile(from), data);
    EXPECT_LT(com_fcopy((Dir() + "missing").c_str(), (Dir() + "x").c_str()), 0);
    EXPECT_LT(com_fcopy(from.c_str(), (Dir() + "no/such/dir/x").c_str()), 0);
}

TEST_F(FilesTest, FileSize) {
    WriteFile(Dir() + "five", "12345");
    int size = -1;
    EXPECT_TRUE(com_GetFileSize((Dir() + "five").c_str(), &size));
    EXPECT_EQ(size, 5);
    EXPECT_FALSE(com_GetFileSize((Dir() + "none").c_str(), &size));
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(com_GetFileSize(Dir().c_str(), &size));  // a directory is no file
}

TEST_F(FilesTest, FileDateFromLocalParts) {
    const std::string path = Dir() + "dated";
    WriteFile(path, "x");
    ASSERT_TRUE(com_SetFileDate(path.c_str(), 7, 1, 2024, 10, 15, 30));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    std::tm local{};
    const std::time_t when = st.st_mtime;
    localtime_r(&when, &local);
    EXPECT_EQ(local.tm_year + 1900, 2024);
    EXPECT_EQ(local.tm_mon + 1, 7);
    EXPECT_EQ(local.tm_mday, 1);
    EXPECT_EQ(local.tm_hour, 10);
    EXPECT_EQ(local.tm_min, 15);
    EXPECT_EQ(local.tm_sec, 30);
    EXPECT_FALSE(com_SetFileDate((Dir() + "none").c_str(), 7, 1, 2024, 10, 15, 30));
}

TEST(Paths, PartsOfAPath) {
    struct Case { const char* path; const char* dir; const char* name; const char* ext; const char* base; };
    const Case cases[] = {
        {"/work/job/report.final.pdf", "/work/job/", "report.final.pdf", "pdf", "report.final"},
        {"notes.txt", "", "notes.txt", "txt", "notes"},
        {"/work/job/", "/work/job/", "", "", ""},
        {"/home/a/.profile", "/home/a/", ".profile", "", ".profile"},
        {"/dir.d/noext", "/dir.d/", "noext", "", "noext"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        char dir[64], name[64], ext[64], base[64], ext2[64];
        com_ExtractFileDir(c.path, dir, sizeof dir);
        com_ExtractFileName(c.path, name, sizeof name);
        com_ExtractFileExt(c.path, ext, sizeof ext);
        com_ExtractFileParts(c.path, base, sizeof base, ext2, sizeof ext2);
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
        EXPECT_STREQ(base, c.base) << c.path;
        EXPECT_STREQ(ext2, c.ext) << c.path;
    }
}

TEST(Paths, AppendSlashWhenItFits) {
    struct Case { const char* in; size_t cap; const char* out; };
    const Case cases[] = {{"/a", 8, "/a/"}, {"/a/", 8, "/a/"}, {"", 8, ""}, {"/abc", 5, "/abc"}};
    for (const Case& c : cases) {
        char path[16];
        std::snprintf(path, sizeof path, "%s", c.in);
        com_AppendSlash(path, c.cap);
        EXPECT_STREQ(path, c.out) << c.in;
    }
}

TEST_F(FilesTest, OutputDirectoryChecks) {
    WriteFile(Dir() + "file", "x");
    const std::string readOnly = Dir() + "ro";
    std::filesystem::create_directories(readOnly);
    chmod(readOnly.c_str(), 0500);
    const bool root = geteuid() == 0;  // root writes everywhere
    struct Case { std::string path; int isDir; bool usable; };
    const Case cases[] = {
        {Dir(), 1, true},
        {Dir(), 0, true},
        {Dir() + "file", 1, false},
        {Dir() + "file", 0, true},
        {Dir() + "new.out", 0, true},
        {Dir() + "missing/new.out", 0, false},
        {Dir() + "missing", 1, false},
        {readOnly, 1, root},
        {readOnly + "/new.out", 0, root},
        {"", 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(com_ValidateOutputDir(c.path.c_str(), c.isDir) != 0, c.usable) << c.path << " " << c.isDir;
    chmod(readOnly.c_str(), 0700);
}

TEST_F(FilesTest, MakeDirectoryWithItsParents) {
    const std::string deep = Dir() + "a/b/c";
    ASSERT_TRUE(com_mkdir(deep.c_str()));
    EXPECT_TRUE(com_ValidateOutputDir(deep.c_str(), 1));
    struct stat st {};
    ASSERT_EQ(stat((Dir() + "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "new levels are private";
    EXPECT_TRUE(com_mkdir(deep.c_str())) << "an existing directory is fine";
    WriteFile(Dir() + "file", "x");
    EXPECT_FALSE(com_mkdir((Dir() + "file").c_str()));
    EXPECT_FALSE(com_mkdir((Dir() + "file/sub").c_str()));
    EXPECT_FALSE(com_mkdir(""));
    EXPECT_FALSE(com_mkdir(nullptr));
}

}  // namespace
