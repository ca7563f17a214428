// A store edited by hand is read as far as it is sound, and the check names
// everything the API passes over.
#include <filesystem>
#include <fstream>

#include "oeapi/oeapi_check.h"
#include "store_fixture.h"

namespace oeapi::testing {
namespace {

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST_F(StoreTest, UnsoundPartsArePassedOverAndReported) {
    LONG inbox = MakeFolder(0, u"Inbox");
    LONG lost = MakeFolder(0, u"Lost");
    AddMessage(inbox, "good one");
    AddMessage(inbox, "good two");
    EXPECT_TRUE(CheckStore(root()).empty());

    com::SafeRelease(store_);  // edited between runs, as a user would
    const std::string in = root() + std::to_string(inbox) + "/";
    WriteFile(in + "notes.txt", "x");                   // foreign file
    WriteFile(in + "77.msg", "no flags line\n");        // not a message file
    WriteFile(in + ".tmp-1-1", "half");                 // a crashed writer's temporary
    WriteFile(root() + "README", "hello");              // foreign file at the root
    std::filesystem::remove(root() + std::to_string(lost) + "/folder");  // metadata gone
    std::filesystem::create_directory(root() + "40");
    WriteFile(root() + "40/folder", "name Orphan\nparent 39\n");         // parent missing

    ASSERT_EQ(CreateStore(&store_), com::S_OK);
    EXPECT_EQ(Sources(inbox), (std::vector<std::string>{"good one", "good two"}));
    IFolderEnum* folders = nullptr;
    ASSERT_EQ(store()->GetFolderEnum(&folders), com::S_OK);
    IFolder* f = nullptr;
    ASSERT_EQ(folders->GetFirstFolder(&f), com::S_OK);
    EXPECT_EQ(Name(f), "Inbox");
    f->Release();
    EXPECT_EQ(folders->GetNextFolder(&f), com::S_FALSE);
    folders->Release();

    // New folders and messages still get fresh ids.
    LONG next = MakeFolder(0, u"Next");
    EXPECT_GT(next, lost);
    EXPECT_NE(next, 40);
    AddMessage(inbox, "good three");

    const std::string i = std::to_string(inbox), l = std::to_string(lost);
    EXPECT_EQ(CheckStore(root()), (std::vector<std::string>{
                                      i + "/.tmp-1-1: left-over temporary",
                                      i + "/77.msg: no flags line",
                                      i + "/notes.txt: foreign entry",
                                      l + ": folder metadata missing",
                                      "40: outside the folder tree (parent 39)",
                                      "README: foreign entry",
                                  }));
}

}  // namespace
}  // namespace oeapi::testing
