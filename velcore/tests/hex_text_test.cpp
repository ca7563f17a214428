#include "velcore.h"

#include "temp_dir.h"

#include <string>

namespace {

TEST(HexString, WholeBytesThatFit) {
    const unsigned char bytes[] = {0x00, 0x7f, 0xa5, 0xff};
    struct Case { size_t cap; const char* out; size_t written; };
    const Case cases[] = {
        {9, "007fa5ff", 8},
        {8, "007fa5", 6},  // no room for the last byte and the terminator
        {2, "", 0},
        {1, "", 0},
    };
    for (const Case& c : cases) {
        char out[16] = "xxxxxxxxxxxxxxx";
        EXPECT_EQ(com_HexString(bytes, out, c.cap, sizeof bytes, 0), c.written) << c.cap;
        EXPECT_STREQ(out, c.out) << c.cap;
        EXPECT_EQ(out[c.cap], 'x') << "wrote past the capacity " << c.cap;
    }
}

class HexDumpTest : public TempDirTest {};

TEST_F(HexDumpTest, RowsOfTheFirstBytesOnly) {
    // A job log of its own: one an earlier test opened would take the lines.
    ASSERT_TRUE(com_OpenJobLog(Dir().c_str(), 1, 0));
    com_UpdateParams("/DEBUG^");
    const std::string data = "<soap:Envelope>\r\n\x01" + std::string(40, 'z');
    com_HexDump("soap request", data.data(), data.size(), 20);
    com_UpdateParams("");
    const std::string log = ReadFile(Dir() + "vllog-1.txt");
    EXPECT_NE(log.find("debug: soap request: 000000 3c 73 6f 61 70 3a 45 6e 76 65 6c 6f 70 65 3e 0d "
                       "<soap:Envelope>."),
              std::string::npos) << log;
    EXPECT_NE(log.find("debug: soap request: 000010 0a 01 7a 7a "), std::string::npos) << log;
    EXPECT_EQ(log.find("000020"), std::string::npos) << "dumped past the limit\n" << log;
}

}  // namespace
