#include "velcore_intl.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(CodePages, NamesAndNumbersBothWays) {
    struct Case {
        const char* Charset;
        int CodePage;
    };
    const Case Cases[] = {{"iso-8859-1", 28591}, {"ISO_8859-1", 28591}, {"latin1", 28591},
                          {"windows-1252", 1252}, {"cp1252", 1252},     {"utf-8", 65001},
                          {"UTF8", 65001},        {"shift_jis", 932},   {"iso-2022-jp", 50220},
                          {"gb2312", 936},        {"no-such-charset", 0}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Charset);
        char Name[32];
        std::snprintf(Name, sizeof Name, "%s", C.Charset);
        EXPECT_EQ(com_iso_codepage(0, Name, sizeof Name), C.CodePage);
    }
    char Name[32];
    EXPECT_EQ(com_iso_codepage(1252, Name, sizeof Name), 1252);
    EXPECT_STREQ(Name, "windows-1252");
    EXPECT_EQ(com_iso_codepage(12345, Name, sizeof Name), 0);
    EXPECT_STREQ(Name, "");
}

TEST(CodePages, ConvertsInPlaceWithinTheField) {
    char Text[16] = "caf\xe9 cr\xe8me";  // ISO-8859-1
    EXPECT_EQ(com_CodepageToWindows(Text, CP_ISO_8859_1, CP_UTF8, sizeof Text), 12);
    EXPECT_STREQ(Text, "caf\xc3\xa9 cr\xc3\xa8me");
    EXPECT_EQ(com_CodepageToWindows(Text, CP_UTF8, CP_WINDOWS_1252, sizeof Text), 10);
    EXPECT_STREQ(Text, "caf\xe9 cr\xe8me");

    // Growth that does not fit stops before the character that would split.
    char Small[8] = "\xe9\xe9\xe9\xe9\xe9\xe9\xe9";
    EXPECT_EQ(com_CodepageToWindows(Small, CP_ISO_8859_1, CP_UTF8, sizeof Small), 6);
    EXPECT_STREQ(Small, "\xc3\xa9\xc3\xa9\xc3\xa9");

    // A character the code page lacks becomes a question mark.
    char Euro[16] = "5 \xe2\x82\xac";
    EXPECT_EQ(com_CodepageToWindows(Euro, CP_UTF8, CP_ISO_8859_1, sizeof Euro), 3);
    EXPECT_STREQ(Euro, "5 ?");

    char Unknown[8] = "abc";
    EXPECT_EQ(com_CodepageToWindows(Unknown, 4242, CP_UTF8, sizeof Unknown), -1);
    EXPECT_STREQ(Unknown, "abc");
}

TEST(EncodedWords, DecodesInPlace) {
    char Text[32] = "=?utf-8?B?4oKs4oKs?=";
    EXPECT_EQ(com_Decode_iso(Text, 0, sizeof Text), 65001);
    EXPECT_STREQ(Text, "\xe2\x82\xac\xe2\x82\xac");

    char Plain[32] = "no encoded words";
    EXPECT_EQ(com_Decode_iso(Plain, 1, sizeof Plain), 0);
    EXPECT_STREQ(Plain, "no encoded words");
}

TEST(EncodedWords, EncodeLeavesAsciiAndAddressesAlone) {
    char Text[256] = "\"J\xc3\xb6rg M\xc3\xbcller\" <jm@example.com>";
    char Charset[32];
    EXPECT_EQ(com_Encode_iso(Text, 28591, Charset, sizeof Text, sizeof Charset), 28591);
    EXPECT_STREQ(Charset, "iso-8859-1");
    EXPECT_STREQ(Text, "=?iso-8859-1?B?SvZyZyBN/GxsZXI=?= <jm@example.com>");

    char Ascii[64] = "Plain subject";
    com_Encode_iso(Ascii, 0, Charset, sizeof Ascii, sizeof Charset);
    EXPECT_STREQ(Ascii, "Plain subject");
    EXPECT_STREQ(Charset, "utf-8");

    // A line break never reaches a header as such.
    char Broken[64] = "Bad\r\nBcc: x@y";
    com_Encode_iso(Broken, 0, Charset, sizeof Broken, sizeof Charset);
    EXPECT_EQ(std::strpbrk(Broken, "\r\n"), nullptr);
}

TEST(EncodedWords, EncodeFallsBackToUtf8AndSplitsLongRuns) {
    // Japanese text in a Latin-1 record keeps its characters.
    char Text[512] = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";
    char Charset[32];
    com_Encode_iso(Text, 28591, Charset, sizeof Text, sizeof Charset);
    EXPECT_STREQ(Text, "=?utf-8?B?5pel5pys6Kqe?=");

    std::string Long;
    for (int I = 0; I < 40; ++I) Long += "\xc3\xa9";
    char Many[512];
    std::snprintf(Many, sizeof Many, "%s", Long.c_str());
    com_Encode_iso(Many, 65001, Charset, sizeof Many, sizeof Charset);
    const std::string Out = Many;
    size_t Start = 0;
    int Words = 0;
    while (Start < Out.size()) {
        size_t End = Out.find(' ', Start);
        if (End == std::string::npos) End = Out.size();
        EXPECT_LE(End - Start, 75u);
        ++Words;
        Start = End + 1;
    }
    EXPECT_GT(Words, 1);

    // Cut to the field at a whole encoded word.
    char Short[40];
    std::snprintf(Short, sizeof Short, "%s", "\xc3\xa9\xc3\xa9 x");
    com_Encode_iso(Short, 65001, Charset, 21, sizeof Charset);
    EXPECT_STREQ(Short, "=?utf-8?B?w6nDqQ==?=");
}

TEST(Base64, DecodesLinesAndFilesInPlace) {
    char Line[64] = "SGVs\r\nbG8s IHdv*cmxk\nIQ==";
    EXPECT_EQ(com_Decode_MimeLine(Line), 13);
    EXPECT_STREQ(Line, "Hello, world!");

    const std::filesystem::path Dir = std::filesystem::temp_directory_path() / "velcore_b64";
    std::filesystem::create_directories(Dir);
    const std::string File = (Dir / "part.tmp").string();
    {
        std::ofstream Out(File, std::ios::binary);
        for (int I = 0; I < 2000; ++I) Out << "AAECAwQFBgcICQ==\r\n";
    }
    const std::string WorkDir = Dir.string() + "/";
    ASSERT_EQ(com_convert_base64(File.c_str(), WorkDir.c_str()), 0);
    std::ifstream In(File, std::ios::binary);
    const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    ASSERT_EQ(Bytes.size(), 20000u);
    for (size_t I = 0; I < Bytes.size(); ++I) ASSERT_EQ(Bytes[I], static_cast<char>(I % 10));
    EXPECT_EQ(com_convert_base64((Dir / "missing").c_str(), WorkDir.c_str()), -1);
    std::filesystem::remove_all(Dir);
}

TEST(Addresses, SplitsNameAndMailbox) {
    struct Case {
        const char* Text;
        const char* Name;
        const char* Address;
    };
    const Case Cases[] = {
        {"\"Doe, Jane\" <jane@example.com>", "Doe, Jane", "jane@example.com"},
        {"\"Say \\\"hi\\\"\" <hi@example.com>", "Say \"hi\"", "hi@example.com"},
        {"Jane Doe <jane@example.com>", "Jane Doe", "jane@example.com"},
        {"jane@example.com (Jane Doe)", "Jane Doe", "jane@example.com"},
        {"  jane@example.com  ", "", "jane@example.com"},
        {"<jane@example.com>", "", "jane@example.com"},
        {"\"a <b>\" <c@d>", "a <b>", "c@d"},
        {"Jane Doe", "Jane Doe", ""},
        {"", "", ""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        char Name[64], Address[32];
        com_ExtractMIMEAddr(C.Text, Name, sizeof Name, Address, sizeof Address);
        EXPECT_STREQ(Name, C.Name);
        EXPECT_STREQ(Address, C.Address);
    }
    char Name[8], Address[8];
    com_ExtractMIMEAddr("Alexandra Longname <alexandra@example.com>", Name, sizeof Name, Address,
                        sizeof Address);
    EXPECT_STREQ(Name, "Alexand");
    EXPECT_STREQ(Address, "alexand");
}

TEST(Addresses, WalksAListToItsLastAddress) {
    const char* Cursor = "\"Doe, Jane\" <jane@x>, ,bob@y; Team: c@z, d@z;";
    const char* Expected[] = {"\"Doe, Jane\" <jane@x>", "", "bob@y", "c@z", "d@z"};
    char Out[64];
    for (size_t I = 0; I < std::size(Expected); ++I) {
        const int More = com_Extract_Adr(&Cursor, Out, sizeof Out);
        EXPECT_STREQ(Out, Expected[I]);
        EXPECT_EQ(More, I + 1 < std::size(Expected) ? 1 : 0) << I;
    }
}

TEST(Addresses, NameConversionBuildsMailboxes) {
    struct Case {
        const char* Name;
        const char* Format;
        const char* First;
        const char* Last;
        const char* Address;
    };
    const Case Cases[] = {
        {"Jane Q Doe", "/fn./ln@example.com", "Jane Q", "Doe", "janeq.doe@example.com"},
        {"Doe, Jane", "/fi/ln@example.com", "Jane", "Doe", "jdoe@example.com"},
        {"\"Madonna\"", "/fn/ln", "", "Madonna", ""},
        {"Jane Doe", "", "Jane", "Doe", ""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        char First[32], Last[32], Address[64];
        mdat* Record = new mdat{};
        const int Built = com_NameConvert(C.Name, C.Format, First, sizeof First, Last, sizeof Last,
                                          Address, sizeof Address, Record);
        EXPECT_EQ(Built, C.Address[0] != '\0');
        EXPECT_STREQ(First, C.First);
        EXPECT_STREQ(Last, C.Last);
        EXPECT_STREQ(Address, C.Address);
        EXPECT_STREQ(Record->Email, C.Address);
        delete Record;
    }
}

TEST(RecordTexts, EightBitTextsBecomeUtf8OnceOnly) {
    auto Record = std::make_unique<mdat>();
    mdat_recip Recip{};
    mdat_part Part{};
    Record->CodePage = 1252;
    std::strcpy(Record->Subject, "Price \x80 5");              // Windows-1252 euro sign
    std::strcpy(Record->SenderName, "Ren\xc3\xa9");            // already UTF-8
    std::strcpy(Recip.RecipName, "Fran\xe7ois");
    std::strcpy(Part.PartName, "r\xe9sum\xe9.doc");
    Record->RecipList[0] = &Recip;
    Record->nrecip = 1;
    Record->PartList[0] = &Part;
    Record->nparts = 1;
    EXPECT_EQ(com_CharConvert(Record.get(), "/tmp/"), 3);
    EXPECT_STREQ(Record->Subject, "Price \xe2\x82\xac 5");
    EXPECT_STREQ(Record->SenderName, "Ren\xc3\xa9");
    EXPECT_STREQ(Recip.RecipName, "Fran\xc3\xa7ois");
    EXPECT_STREQ(Part.PartName, "r\xc3\xa9sum\xc3\xa9.doc");
    EXPECT_EQ(com_CharConvert(Record.get(), "/tmp/"), 0);

    // A contact field full to the brim stays within it.
    auto Contact = std::make_unique<mdat>();
    std::memset(Contact->Company, '\xe9', sizeof Contact->Company - 1);
    EXPECT_EQ(com_AddrCharConvert(Contact.get()), 1);
    EXPECT_EQ(std::strlen(Contact->Company), sizeof Contact->Company - 1 - 1);
    EXPECT_STREQ(Contact->Company + std::strlen(Contact->Company) - 2, "\xc3\xa9");
}

}  // namespace
