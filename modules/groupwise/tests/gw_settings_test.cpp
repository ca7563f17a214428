// The switch parser and the field-name table.
#include "gw_app_key.h"
#include "gw_field_names.h"
#include "gw_settings.h"
#include "gw_text.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

GwSettings Parsed(const char* switches) {
    ResetGwSettings();
    com_UpdateParams(switches);
    ParseGwSwitches();
    return Settings();
}

TEST(GwSwitches, ValuesAndDefaults) {
    GwSettings s = Parsed("");
    EXPECT_TRUE(s.multiLogin);
    EXPECT_EQ(s.sharedFilter, -1);
    EXPECT_EQ(s.typeFilter, -1);
    EXPECT_EQ(s.rootName, "root");
    EXPECT_EQ(s.bookName, "Frequent Contacts");
    EXPECT_EQ(s.maxAttachSize, 4294900);

    s = Parsed("/GWQUERY^'a' AND 'b'^/GN^My_Root^/GWLOGIN^/ph-x+/pw^/D70^/D228^/NOML^/D49^2");
    EXPECT_EQ(s.query, "(\"a\" AND \"b\")");
    EXPECT_EQ(s.rootName, "My Root");
    EXPECT_EQ(s.loginCommandLine, "/ph-x /pw");
    EXPECT_EQ(s.sharedFilter, 0);  // no value
    EXPECT_EQ(s.typeFilter, 4);
    EXPECT_FALSE(s.multiLogin);
    EXPECT_TRUE(s.suppressLevels);
    EXPECT_EQ(s.suppressedLevels, 2);

    s = Parsed("/GWQUERY^('x')^/gn^^/GWSF^/GWMF^Box^/GWARCH^/home/ann/archive");
    EXPECT_EQ(s.query, "(\"x\")");
    EXPECT_EQ(s.rootName, "");  // /GN in any case; no value leaves it empty
    EXPECT_TRUE(s.sentItemsNameBySwitch);
    EXPECT_EQ(s.sentItemsName, "Sent Items");
    EXPECT_EQ(s.mailboxName, "Box");
    EXPECT_TRUE(s.archiveSwitch);
    EXPECT_EQ(s.archivePath, "/home/ann/archive");

    // Other switches than /GN are exact: a lower-case one is no switch.
    s = Parsed("/noml^/debug");
    EXPECT_TRUE(s.multiLogin);
    EXPECT_FALSE(s.debug);
    com_UpdateParams("");
}

FieldNames FromFile(const std::string& text) {
    FieldNames names;
    SetEnglishFieldNames(names);
    std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    ReadFieldNames(file, names);
    std::fclose(file);
    return names;
}

TEST(GwFieldNames, LanguagesAndFiles) {
    FieldNames names;
    SetEnglishFieldNames(names);
    ApplyFrenchFieldNames(names);
    EXPECT_EQ(names[FIELD_FIRST_NAME], "Prénom");
    EXPECT_EQ(names[FIELD_OFFICE_PHONE], "Nº de téléphone bureau");
    EXPECT_EQ(names[FIELD_PHONE], "Phone Number");  // French leaves it
    ApplyGermanFieldNames(names);
    EXPECT_EQ(names[FIELD_WEB_SITE], "Geschäftliche Website");
    EXPECT_EQ(names[FIELD_EMAIL_ADDRESSES], "E-Mail Addresses");

    // A byte-order mark, CR LF line ends, an empty line, and a last line
    // without a line end that keeps its last character.
    names = FromFile("\xEF\xBB\xBFNom\r\nVorname\r\n\r\nKommentar");
    EXPECT_EQ(names[0], "Nom");
    EXPECT_EQ(names[1], "Vorname");
    EXPECT_EQ(names[2], "");
    EXPECT_EQ(names[3], "Kommentar");
    EXPECT_EQ(names[4], "Office Phone Number");

    // Long lines keep 63 bytes on a character boundary; lines past the
    // last slot are ignored.
    std::string text = std::string(62, 'x') + "é\n";
    for (int i = 1; i < 30; ++i) text += "n" + std::to_string(i) + "\n";
    names = FromFile(text);
    EXPECT_EQ(names[0], std::string(62, 'x'));
    EXPECT_EQ(names[26], "n26");
}

TEST(GwTrustedKey, KeyFileAndPasswordField) {
    const std::string file = "App Name\r\nthe-key\r\nmore\r\n";
    std::FILE* in = fmemopen(const_cast<char*>(file.data()), file.size(), "rb");
    TrustedCredentials c;
    ASSERT_TRUE(ReadAppKeyFile(in, &c));
    std::fclose(in);
    EXPECT_EQ(c.name, "App Name");
    EXPECT_EQ(c.key, "the-key");

    const std::string oneLine = "only a name";
    in = fmemopen(const_cast<char*>(oneLine.data()), oneLine.size(), "rb");
    EXPECT_FALSE(ReadAppKeyFile(in, &c));
    std::fclose(in);

    c = SplitTrustedPassword("App\r\nkey\rrest");
    EXPECT_EQ(c.name, "App");
    EXPECT_EQ(c.key, "key");
    c = SplitTrustedPassword("App only");
    EXPECT_EQ(c.name, "App only");
    EXPECT_EQ(c.key, "");
}

TEST(GwTextLines, CutsOnCharacterBoundaries) {
    EXPECT_EQ(CutUtf8("abc", 5), "abc");
    EXPECT_EQ(CutUtf8("aé", 2), "a");
    EXPECT_EQ(CutUtf8("a📧", 4), "a");
    EXPECT_EQ(CutUtf8("a📧", 5), "a📧");
}

}  // namespace
