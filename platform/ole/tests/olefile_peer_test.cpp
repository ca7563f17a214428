// olefile, an independent compound-file reader, reads what we write: the
// version and sector size asked for, the class id and every stream.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ole/ole.h"
#include "peer_tools.h"

namespace ole {
namespace {

using velmora::testing::RunProgram;

TEST(OlefilePeer, ReadsOurFilesOfBothVersions) {
    // A private directory for the files of both versions, removed at the end.
    char dir[] = "/tmp/ole_peerXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const CLSID mailMessage = {0x00020D0B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    // Each pair is one of the two formats StgCreateStorageEx accepts.
    for (auto [version, sector] : {std::pair<std::uint16_t, ULONG>{3, 512}, {4, 4096}}) {
        std::string path = std::string(dir) + "/f" + std::to_string(version);
        IStorage* root = nullptr;
        STGOPTIONS opt;
        opt.usVersion = version;
        opt.ulSectorSize = sector;
        ASSERT_EQ(StgCreateStorageEx(path.c_str(), STGM_READWRITE | STGM_CREATE, STGFMT_DOCFILE, &opt, &root), S_OK);
        WriteClassStg(root, mailMessage);
        IStorage* sub = nullptr;
        // The nested storage makes the listing name one stream by its storage path.
        ASSERT_EQ(root->CreateStorage("__recip_version1.0_#00000000", STGM_READWRITE, &sub), S_OK);
        for (auto [stg, name, size] : {std::tuple<IStorage*, const char*, size_t>{root, "__properties_version1.0", 32},
                                       {root, "__substg1.0_1000001F", 5000},
                                       {sub, "__substg1.0_3001001F", 10}}) {
            IStream* s = nullptr;
            ASSERT_EQ(stg->CreateStream(name, STGM_READWRITE, &s), S_OK);
            std::string bytes(size, 'b');
            ASSERT_EQ(s->Write(bytes.data(), static_cast<ULONG>(size), nullptr), S_OK);
            s->Release();
        }
        sub->Release();
        // Nothing is on disk before the root commits.
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        root->Release();

        std::string out = path + ".txt";
        int rc = RunProgram({"/usr/bin/python3", VELMORA_SOURCE_DIR "/platform/ole/tests/olefile_list.py", path, out});
        // The script's exit code 2 is taken as olefile missing, and the test fails rather than
        // being skipped.
        if (rc == 2) FAIL() << "python3-olefile is not installed";
        ASSERT_EQ(rc, 0);
        std::ifstream in(out);
        std::stringstream got;
        got << in.rdbuf();
        // The expected listing gives the version, sector size and root class id, then each stream
        // with its full path and byte count.
        EXPECT_EQ(got.str(), "version " + std::to_string(version) + "\nsector " + std::to_string(sector) +
                                 "\nclass 00020D0B-0000-0000-C000-000000000046\n"
                                 "stream __properties_version1.0 32\n"
                                 "stream __recip_version1.0_#00000000/__substg1.0_3001001F 10\n"
                                 "stream __substg1.0_1000001F 5000\n");
    }
    // Removes the directory along with both files.
    std::system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace
}  // namespace ole
