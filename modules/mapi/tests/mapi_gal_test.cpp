// The global address list: loaded at logon from the address book's global
// container or from a file, and the lookups of senders and recipients.
#include "mapi_gal.h"
#include "mapi_machine.h"
#include "mapi_settings.h"
#include "module.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Each test starts from default settings and an empty address list, and ends logged off with the
// list cleared, so entries loaded by one test never reach the next. The master log goes into the
// machine's own directory, so each run writes to its own file.
class MapiGalTest : public mapi_testing::SeededSuite {
protected:
    void SetUp() override {
        Settings() = MapiSettings{};
        ClearGal();
        com_SetGlobal(GLOBAL_MASTERLOG, 0, (machine_->Dir() + "master.log").c_str());
    }
    void TearDown() override {
        Logoff(1);
        ClearGal();
    }
    // Applies the switches first, so Logon sees them. The database and info buffers are writable
    // and sized to the logon caps because Logon may write into them.
    int LogOn(const std::string& switches) {
        com_UpdateParams(switches.c_str());
        char database[LOGON_DATABASE_CAP] = "EXCH01!!ann", info[LOGON_INFO_CAP] = "";
        return Logon("", "", database, "", "", "", "", "", "", "", info, 0, 1, 1, 0, "OUTLOOK", nullptr);
    }
    static void ReadText(const std::string& text) {
        // fmemopen lets ReadGalFile read the text as a file without touching the disk. The
        // const_cast only satisfies its non-const parameter; the stream is opened "r", so the
        // buffer is not written. If the open fails, ASSERT_NE returns from this helper before the
        // file is read.
        std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        ASSERT_NE(in, nullptr);
        ReadGalFile(in);
        std::fclose(in);
    }
};

TEST_F(MapiGalTest, TheGlobalContainerLoadsAtLogonAndGoesAtLogoff) {
    // The default name "Global" finds "GLOBAL Address List" after the
    // contacts container; an entry without SMTP address keeps its own.
    ASSERT_EQ(LogOn("/D51^"), LOGON_OK);
    const std::vector<std::string> entries = {"Dan Example;dan@example.com;/o=x/cn=dan",
                                              "Fay Example;/o=x/cn=fay;/o=x/cn=fay"};
    // Each entry is kept as "name;address;X.500 address". Fay has no SMTP address, so her second
    // field repeats her X.500 one.
    EXPECT_EQ(GalEntries(), entries);
    std::string address = "/o=x/cn=dan";
    // The lookup matches the name in any case. It returns 1 and swaps the X.500 address the caller
    // passed for the entry's SMTP address.
    EXPECT_EQ(GalLookup("DAN EXAMPLE", address), 1);
    EXPECT_EQ(address, "dan@example.com");
    Logoff(1);
    EXPECT_TRUE(GalEntries().empty());

    std::vector<mapi::BYTE> id;
    // A /GAL container that cannot be found still lets the logon succeed; the list just stays
    // empty.
    ASSERT_EQ(LogOn("/D51^/GAL^Nowhere^"), LOGON_OK) << "a container not found only logs";
    EXPECT_TRUE(GalEntries().empty());
    // FindGalContainer returns 5 for a name it cannot find and 0 for one it finds, filling the id
    // only then.
    EXPECT_EQ(FindGalContainer("Nowhere", &id), 5);
    EXPECT_EQ(FindGalContainer("contacts", &id), 0);
    EXPECT_FALSE(id.empty());
}

TEST_F(MapiGalTest, FileLinesAndLookups) {
    // The lines without the prefix and the blank line are skipped. "Bea only" is kept though it
    // has no fields, and the last line is read without a newline. That leaves 4 entries. The long
    // one is "Long;" (5), 3000 letters, then "@example.com;x" (14).
    ReadText("debug: GAL Entry: Ann;ann@example.com;/o=x/cn=ann\r\n"
             "Ann;wrong@example.com;/o=x/cn=ann\n"  // no prefix: passed over
             "debug: GAL Entry: ann;second@example.com;/o=x/cn=ann2\n"
             "debug: GAL Entry: Bea only\n"
             "\n"
             "debug: GAL Entry: Long;" + std::string(3000, 'l') + "@example.com;x");
    ASSERT_EQ(GalEntries().size(), 4u);
    EXPECT_EQ(GalEntries()[3].size(), 5u + 3000 + 14);

    struct Case {
        const char* name;
        const char* address;
        int result;
        const char* after;
    };
    const Case cases[] = {
        {"ANN", "/o=x/cn=ann", 1, "ann@example.com"},       // first of equal names, any case
        {"Ann", "kept@example.com", 1, "kept@example.com"},  // an Internet address stays
        {"Bea only", "", 0, ""},                             // an entry without its fields
        {"Nobody", "/o=x/cn=n", 0, "/o=x/cn=n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string address = c.address;
        EXPECT_EQ(GalLookup(c.name, address), c.result);
        EXPECT_EQ(address, c.after);
    }
}

// The loop runs to kMaxGalEntries inclusive, one line past the cap. Lookups of n9999 and n10000
// show that the line over the cap is the one dropped, not an earlier one.
TEST_F(MapiGalTest, TheListHoldsAtMostTenThousandEntries) {
    std::string text;
    for (size_t i = 0; i <= kMaxGalEntries; ++i)
        text += std::string(kGalLinePrefix) + "n" + std::to_string(i) + ";n@example.com;x\n";
    ReadText(text);
    EXPECT_EQ(GalEntries().size(), kMaxGalEntries);
    std::string address;
    EXPECT_EQ(GalLookup("n10000", address), 0);
    EXPECT_EQ(GalLookup("n9999", address), 1);
}

}  // namespace
