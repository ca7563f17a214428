// Python's json and sqlite3 modules, independent readers, check a seeded
// store and its dump: the dump is JSON, the store a sound SQLite file that
// holds one message object per message of the dump.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "run_program.h"

namespace mapitools::testing {
namespace {

constexpr char kPython[] = "/usr/bin/python3";

constexpr char kCheck[] = R"(
import json, sqlite3, sys
dump = json.load(open(sys.argv[1], encoding="utf-8"))
def messages(folders):
    total = 0
    for f in folders:
        for m in f["messages"]:
            total += 1 + sum(1 for a in m["attachments"] if "embedded" in a)
        total += messages(f["folders"])
    return total
con = sqlite3.connect("file:" + sys.argv[2] + "?mode=ro", uri=True)
assert con.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
stored = con.execute("SELECT count(*) FROM objects WHERE kind = 2").fetchone()[0]
assert stored == messages(dump["folders"]) == 3, (stored, messages(dump["folders"]))
assert dump["folders"][0]["messages"][0]["props"]["0x0037001F"] == "Gr\u00fc\u00dfe"
)";

TEST(StoreFilePeerTest, PythonReadsTheStoreAndItsDump) {
    if (!std::filesystem::exists(kPython)) FAIL() << "python3 is not installed at " << kPython;
    std::string pattern = (std::filesystem::temp_directory_path() / "mapipeer-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::string dir = pattern + "/";
    std::ofstream(dir + "in.json") << R"({"folders": [
        {"name": "Inbox", "messages": [
            {"props": {"0x0037001F": "Grüße"},
             "attachments": [{"props": {"0x37050003": 5}, "embedded": {"props": {"0x0037001E": "inner"}}}]},
            {"props": {"0x0037001F": "second"}}]}]})";
    ASSERT_EQ(RunProgram({Program("mapiseed"), dir + "in.json", dir + "store.db"}), 0);
    ASSERT_EQ(RunProgram({Program("mapidump"), dir + "store.db", dir + "out.json"}), 0);
    EXPECT_EQ(RunProgram({kPython, "-c", kCheck, dir + "out.json", dir + "store.db"}), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mapitools::testing
