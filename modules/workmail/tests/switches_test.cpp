// The switch parser's scrambled values and the system proxy, against a
// registry store of the test's own.
#include "catalogue_rows.h"
#include "codec_options.h"
#include "velcore.h"
#include "workmail_settings.h"

#include "workmail_fixture.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <vector>
#include <cstdlib>
#include <string>

namespace {

// Registry key that the system proxy is read from; SystemProxy writes ProxyEnable and ProxyServer
// under it.
constexpr const char* kInternetSettings = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// Module key holding ScrambleOffsets, the per-position offsets that scrambled switch values are
// read with.
constexpr const char* kModuleSettings = "SOFTWARE\\Velmora Corp.\\Velmora Migrator 12\\WorkMail";

class SwitchesTest : public WorkDirTest {
protected:
    void SetUp() override {
        WorkDirTest::SetUp();
        // Points the configuration store at the work directory, so the registry values this test
        // writes stay in a store of its own.
        setenv("VELMORA_CONFIG_DIR", (Dir() + "config").c_str(), 1);
        // A table of the test's own, so the scrambled texts can be made here.
        std::string table;
        // Builds 26 offsets of alternating sign, "0,-1,2,-3,...,-25"; the byte at position i of a
        // value is shifted by entry i mod 26. Scrambled uses the same rule.
        for (int i = 0; i < 26; ++i) table += (i ? "," : "") + std::to_string(i % 2 ? -i : i);
        ASSERT_TRUE(com_SetRegValue(HKEY_LOCAL_MACHINE, kModuleSettings, "ScrambleOffsets", table.c_str()));
    }
    void TearDown() override {
        unsetenv("VELMORA_CONFIG_DIR");
        // Empties the switch text so the next test starts from no switches.
        com_UpdateParams("");
        WorkDirTest::TearDown();
    }

    // Produces the form the parser decodes: a "~", then two uppercase hex digits per byte, each
    // byte shifted by its position's offset. E.g. "AB" gives 0x41+0 and 0x42-1, so the result is
    // "~4141".
    static std::string Scrambled(const std::string& plain) {
        std::string out = "~";
        for (size_t i = 0; i < plain.size(); ++i) {
            const int n = static_cast<int>(i % 26);
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(plain[i]) + (n % 2 ? -n : n));
            out += pair;
        }
        return out;
    }

    static void SystemProxy(const char* enabled, const char* server) {
        com_SetRegValue(HKEY_CURRENT_USER, kInternetSettings, "ProxyEnable", enabled);
        com_SetRegValue(HKEY_CURRENT_USER, kInternetSettings, "ProxyServer", server);
    }

    // Each call parses only the text it is given; the cases below rely on earlier switches not
    // carrying over, e.g. "/D261^-1^" after "/D261^5^" must give back the default 3.
    void Parse(const std::string& switches) {
        com_UpdateParams(switches.c_str());
        ParseWorkmailSwitches();
    }
};

// Each value switch and where a value out of range lands.
TEST_F(SwitchesTest, ValueSwitchesAndTheirEdges) {
    // Each case names its field through a member pointer, so one loop can check different int
    // settings.
    const struct {
        std::string switches;
        int WorkmailSettings::*field;
        int expected;
    } cases[] = {
        {"", &WorkmailSettings::resends, 3},
        {"/D261^5^", &WorkmailSettings::resends, 5},
        {"/D261^-1^", &WorkmailSettings::resends, 3},
        {"/D261^0^", &WorkmailSettings::resends, 0},
        {"", &WorkmailSettings::maxAttachSize, 9999999},
        {"/MAXATTACHSIZE^100^", &WorkmailSettings::maxAttachSize, 100},
        {"/D251^0^", &WorkmailSettings::bundleSize, 1},
        {"/SLEEP^-5^", &WorkmailSettings::sleepMs, 0},
        {"/SSLVER^7^", &WorkmailSettings::sslVersion, 0},
    };
    for (const auto& c : cases) {
        Parse(c.switches);
        // The edges: a negative resend count falls back to 3 while 0 is kept, a bundle size of 0
        // becomes 1, a negative sleep becomes 0, and an unknown SSL version becomes 0.
        EXPECT_EQ(gWm.*c.field, c.expected) << c.switches;
    }
}

// Every catalogued switch this module reads changes what a job does: its
// settings or the codec's options differ from a job without it.
TEST_F(SwitchesTest, EveryCataloguedSwitchTakesEffect) {
    // The codec's global options, collected so that a switch which changes only these still counts
    // as taking effect.
    const auto codecOptions = [] {
        return std::vector<int>{gKeepRawRfc, gHeadersFromPart, gIncludeHeaders, gSkipCalendarMsgs, gMetaCharsetScan,
                                gLogSubject};
    };
    // Values where the kind's sample would equal the default or not parse.
    const std::map<std::string, std::string> values = {
        {"/POSTTO", "4,2,6"}, {"/AUTHAMZI", "r|o|k|s"}, {"/AUTHAMZI2", "r|o|k|s"},
        {"/AUTHAMZD", "admin|pw"}, {"/AUTHAMZD2", "admin|pw"}, {"/AUTHHTTP", "0"}, {"/PROXY", "proxy.example:8080"}};
    // The baseline each switch must differ from: the settings and codec options after parsing no
    // switches.
    Parse("");
    const WorkmailSettings defaults = gWm;
    const std::vector<int> defaultCodec = codecOptions();
    // Each row gives a catalogued switch's text and the kind of value it takes. More than 40 rows
    // must come back, so an empty catalogue cannot pass.
    const auto rows = catalogue_rows::RowsReadBy("Amazon WorkMail");
    ASSERT_GT(rows.size(), 40u);
    for (const auto& [switchText, kind] : rows) {
        // Picks a generic value per kind: nothing for a flag, 2 for a number, a path otherwise.
        // The map above overrides the switches whose generic value would equal the default or
        // would not parse.
        std::string value = kind == "none" ? "" : kind == "number" ? "2" : "/tmp/x2";
        if (const auto v = values.find(switchText); v != values.end()) value = v->second;
        // Switches are written as name^value^, or as name^ alone for a flag.
        Parse(switchText + "^" + (value.empty() ? "" : value + "^"));
        // The switch counts as effective when either the settings struct or the codec options
        // moved.
        EXPECT_TRUE(!(gWm == defaults) || codecOptions() != defaultCodec) << switchText << " " << value;
    }
}

TEST_F(SwitchesTest, ProxyInItsScrambledFormAndFromTheSystem) {
    const struct {
        const char* name;
        std::string switches;
        const char* enabled;
        const char* server;
        std::string proxy;
    } cases[] = {
        {"scrambled", "/PROXY^" + Scrambled("host=proxy.example.com;port=3128") + "^", "0", "",
         "host=proxy.example.com;port=3128"},
        {"plain", "/PROXY^proxy.example.com^", "1", "sys.example.com:8888", "proxy.example.com"},
        {"system", "/PROXY^~^", "1", "sys.example.com:8888", "host=sys.example.com;port=8888"},
        {"system without port", "/PROXY^~^", "1", "sys.example.com", "host=sys.example.com;port=8080"},
        {"system switched off", "/PROXY^~^", "0", "sys.example.com:8888", ""},
        {"no proxy wins", "/PROXY^~^/NOEWSPROXY^", "1", "sys.example.com:8888", ""},
        {"odd digits", "/PROXY^~414^", "0", "", ""},
        {"not hexadecimal", "/PROXY^~4G^", "0", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The system proxy is written before every parse, since the bare "~" cases read it.
        SystemProxy(c.enabled, c.server);
        Parse(c.switches);
        // A bare "~" takes the system proxy as host=...;port=..., with port 8080 when the server
        // names none and with nothing when the proxy is switched off; /NOEWSPROXY overrides it. A
        // "~" value with an odd number of digits or a non-hex digit gives an empty proxy.
        EXPECT_EQ(gWm.proxy, c.proxy);
    }
    // At least one of the malformed cases must have logged the warning.
    EXPECT_NE(Log().find("VL Warning: the scrambled /PROXY value is not valid"), std::string::npos) << Log();
}

TEST_F(SwitchesTest, ScrambledDelegatePasswordOfEitherSide) {
    // The first switch puts "|" between the address and the password, the second "/". The second
    // password itself contains "|" and "~", which must survive decoding intact.
    Parse("/AUTHAMZD^admin@example.com|" + Scrambled("Pw-Admin-1") + "^/AUTHAMZD2^boss@example.com/" +
          Scrambled("Pw|Boss~2") + "^");
    EXPECT_EQ(gWm.delegateRead[0], "admin@example.com");
    EXPECT_EQ(gWm.delegateRead[1], "Pw-Admin-1");
    EXPECT_EQ(gWm.delegateWrite[0], "boss@example.com");
    EXPECT_EQ(gWm.delegateWrite[1], "Pw|Boss~2");
}

TEST_F(SwitchesTest, MeetingResponseModeAndDaylightOffset) {
    Parse("");
    EXPECT_FALSE(gWm.meetingResponses);
    EXPECT_FALSE(gWm.daylightOffsetGiven);
    // Turns on meeting-response mode and gives a negative offset, which must be kept as given and
    // marked as given.
    Parse("/D207^/DSTOFFSET^-45^");
    EXPECT_TRUE(gWm.meetingResponses);
    EXPECT_TRUE(gWm.daylightOffsetGiven);
    EXPECT_EQ(gWm.daylightOffset, -45);
}

}  // namespace
