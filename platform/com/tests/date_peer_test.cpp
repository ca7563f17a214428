// Python's datetime computes the automation dates and DOS forms of a table of
// dates on its own; ours must agree with every line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "com/com_date.h"
#include "run_program.h"

namespace com {
namespace {

// Dates around the 1899-12-30 zero point, on both sides of the 1980 and 2107 DOS range edges, leap
// days and year 9999.
const CivilTime kTable[] = {
    {1899, 12, 30, 0, 0, 0},  {1899, 12, 29, 6, 0, 0},   {1850, 6, 15, 12, 30, 15}, {1900, 1, 1, 0, 0, 0},
    {1900, 3, 1, 23, 59, 59}, {1979, 12, 31, 23, 59, 59}, {1980, 1, 1, 0, 0, 0},     {1999, 12, 31, 23, 59, 58},
    {2000, 2, 29, 10, 15, 31}, {2024, 3, 31, 2, 30, 0},   {2038, 1, 19, 3, 14, 7},   {2107, 12, 31, 23, 59, 59},
    {2108, 1, 1, 0, 0, 0},    {9999, 12, 31, 23, 59, 59},
};

TEST(DatePeerTest, PythonDatetimeAgrees) {
    const std::string python = "/usr/bin/python3";
    // A missing interpreter fails the test rather than skipping it.
    if (!std::filesystem::exists(python)) FAIL() << "python3 is not available";
    const std::string dir = std::filesystem::temp_directory_path().string();
    // The process id keeps test runs that happen at the same time from sharing files.
    const std::string in = dir + "/date_peer_in." + std::to_string(getpid());
    const std::string out = in + ".out";
    {
        std::ofstream table(in);
        for (const CivilTime& t : kTable)
            table << t.year << ' ' << t.month << ' ' << t.day << ' ' << t.hour << ' ' << t.minute << ' ' << t.second
                  << '\n';
    }
    ASSERT_EQ(mapitools::testing::RunProgram(
                  {python, VELMORA_SOURCE_DIR "/platform/com/tests/date_peer.py", in, out}),
              0);
    std::ifstream answers(out);
    for (const CivilTime& t : kTable) {
        std::string line;
        ASSERT_TRUE(std::getline(answers, line)) << "python gave fewer lines";
        std::istringstream fields(line);
        double automation = 0;
        std::string dosDate, dosTime;
        // Each line holds the automation date, then the DOS date and time as decimal numbers, with
        // "refused" in the date field instead.
        fields >> automation >> dosDate >> dosTime;
        DATE ours = 0;
        ASSERT_TRUE(CivilToDate(t, &ours));
        EXPECT_NEAR(ours, automation, 1e-9) << line;
        CivilTime back;
        // Converting Python's date back checks the reverse direction independently of CivilToDate.
        ASSERT_TRUE(DateToCivil(automation, &back));
        // Packing the fields into one number gives a single comparison that prints the whole
        // timestamp on failure.
        EXPECT_EQ(back.year * 10000000000LL + back.month * 100000000LL + back.day * 1000000 + back.hour * 10000 +
                      back.minute * 100 + back.second,
                  t.year * 10000000000LL + t.month * 100000000LL + t.day * 1000000 + t.hour * 10000 +
                      t.minute * 100 + t.second)
            << line;
        std::uint16_t dd = 0, dt = 0;
        bool accepted = VariantTimeToDosDateTime(ours, &dd, &dt);
        // A date outside the DOS range must be refused by our converter exactly where Python
        // refuses it.
        if (dosDate == "refused") {
            EXPECT_FALSE(accepted) << line;
        } else {
            ASSERT_TRUE(accepted) << line;
            EXPECT_EQ(dd, std::stoi(dosDate)) << line;
            EXPECT_EQ(dt, std::stoi(dosTime)) << line;
        }
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
}

}  // namespace
}  // namespace com
