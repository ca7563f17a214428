/*
 * Unit tests for velcore's text conversions. They cover charset names and Windows code page
 * numbers in both directions, in-place re-encoding within fixed-size fields, byte-to-UTF-8
 * decoding with a count of undecodable input, and RFC 2047 encoded words both ways. They also
 * cover base64 decoding of single lines and whole files, mail address parsing, and the UTF-8
 * conversion of a record's texts. Most calls rewrite a caller's char array and take its size, so
 * the tests check both the returned number and the bytes left in the buffer, including when the
 * result would not fit.
 */
#include "velcore_intl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// With a code page of 0 the name is looked up; spellings that differ in case, hyphen or underscore
// give one number, and an unknown name gives 0.
TEST(CodePages, NamesAndNumbersBothWays) {
    struct Case {
        const char* charset;
        int codePage;
    };
    const Case cases[] = {{"iso-8859-1", 28591}, {"ISO_8859-1", 28591}, {"latin1", 28591},
                          {"windows-1252", 1252}, {"cp1252", 1252},     {"utf-8", 65001},
                          {"UTF8", 65001},        {"shift_jis", 932},   {"iso-2022-jp", 50220},
                          {"gb2312", 936},        {"utf-16", 1200},     {"UTF-16BE", 1201},
                          {"no-such-charset", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        char name[32];
        // The call takes a writable buffer, so each literal is copied into one first.
        std::snprintf(name, sizeof name, "%s", c.charset);
        EXPECT_EQ(com_iso_codepage(0, name, sizeof name), c.codePage);
    }
    char name[32];
    // Given a number instead, the call writes the charset name and returns the number back; an
    // unknown number returns 0 and leaves an empty string.
    EXPECT_EQ(com_iso_codepage(1252, name, sizeof name), 1252);
    EXPECT_STREQ(name, "windows-1252");
    EXPECT_EQ(com_iso_codepage(12345, name, sizeof name), 0);
    EXPECT_STREQ(name, "");
}

TEST(CodePages, ConvertsInPlaceWithinTheField) {
    char text[16] = "caf\xe9 cr\xe8me";  // ISO-8859-1
    // Ten Latin-1 bytes grow to 12 in UTF-8, since é and è take two bytes each; the second call
    // shrinks them back to 10 in Windows-1252.
    EXPECT_EQ(com_CodepageToWindows(text, CP_ISO_8859_1, CP_UTF8, sizeof text), 12);
    EXPECT_STREQ(text, "caf\xc3\xa9 cr\xc3\xa8me");
    EXPECT_EQ(com_CodepageToWindows(text, CP_UTF8, CP_WINDOWS_1252, sizeof text), 10);
    EXPECT_STREQ(text, "caf\xe9 cr\xe8me");

    // Growth that does not fit stops before the character that would split.
    char small[8] = "\xe9\xe9\xe9\xe9\xe9\xe9\xe9";
    // Eight bytes hold seven bytes and the NUL. Each é needs two UTF-8 bytes, so three fit in 6; a
    // fourth would reach 8 and leave no room for the terminator, so conversion stops and returns
    // 6.
    EXPECT_EQ(com_CodepageToWindows(small, CP_ISO_8859_1, CP_UTF8, sizeof small), 6);
    EXPECT_STREQ(small, "\xc3\xa9\xc3\xa9\xc3\xa9");

    // A character the code page lacks becomes a question mark.
    char euro[16] = "5 \xe2\x82\xac";
    // The three-byte euro sign becomes one '?', so "5 ?" is 3 bytes.
    EXPECT_EQ(com_CodepageToWindows(euro, CP_UTF8, CP_ISO_8859_1, sizeof euro), 3);
    EXPECT_STREQ(euro, "5 ?");

    char unknown[8] = "abc";
    // An unknown source code page returns -1 and leaves the text as it was.
    EXPECT_EQ(com_CodepageToWindows(unknown, 4242, CP_UTF8, sizeof unknown), -1);
    EXPECT_STREQ(unknown, "abc");
}

// Bytes of a given length, NUL bytes and UTF-16 included: what does not
// decode is U+FFFD and counted, whatever the charset's own substitute.
TEST(CodePages, ConvertsBytesOfAGivenLength) {
    using namespace std::string_literals;
    // Each case gives raw bytes, their code page, the expected UTF-8 and the number of U+FFFD
    // substitutions, with the s suffix keeping embedded NULs. In order: Windows-1252 with a NUL
    // and 0x80; UTF-8 with a stray byte and a lead byte cut off at the end (two); code page 932
    // with one bad byte between two characters; little-endian UTF-16 with a surrogate pair;
    // big-endian UTF-16 ending in a lone high surrogate; empty input.
    const struct {
        std::string bytes;
        int codePage;
        std::string utf8;
        size_t undecodable;
    } cases[] = {
        {"caf\xE9\0\x80"s, CP_WINDOWS_1252, "caf\xC3\xA9\0\xE2\x82\xAC"s, 0},
        {"ok\x96 \xC3\xA9\xC3"s, CP_UTF8, "ok\xEF\xBF\xBD \xC3\xA9\xEF\xBF\xBD", 2},
        {"\x82\xA0\xFF\x82\xA0"s, 932, "\xE3\x81\x82\xEF\xBF\xBD\xE3\x81\x82", 1},
        {"a\0\x3D\xD8\x00\xDE\n\0"s, 1200, "a\xF0\x9F\x98\x80\n", 0},
        {"\0a\xD8\x3D"s, 1201, "a\xEF\xBF\xBD", 1},
        {"", CP_UTF8, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        char out[64];
        // Starts at 99 so that a call which leaves the count unwritten fails, empty input
        // included.
        size_t undecodable = 99;
        const long n = com_BytesToUtf8(c.bytes.data(), c.bytes.size(), c.codePage, out, sizeof out, &undecodable);
        ASSERT_GE(n, 0);
        // Compared by the returned length rather than as a C string, since the output may hold a
        // NUL byte.
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.utf8);
        EXPECT_EQ(undecodable, c.undecodable);
    }
    char small[3];
    // Two é bytes need four UTF-8 bytes, more than the three-byte buffer, so the call returns -1;
    // a null count pointer is accepted. An unknown code page also gives -1.
    EXPECT_EQ(com_BytesToUtf8("\xE9\xE9", 2, CP_WINDOWS_1252, small, sizeof small, nullptr), -1);
    EXPECT_EQ(com_BytesToUtf8("abc", 3, 4242, small, sizeof small, nullptr), -1);
}

TEST(EncodedWords, DecodesInPlace) {
    char text[32] = "=?utf-8?B?4oKs4oKs?=";
    // The text is rewritten in place, and the call returns the code page of the charset its words
    // named, here 65001 for utf-8.
    EXPECT_EQ(com_Decode_iso(text, 0, sizeof text), 65001);
    EXPECT_STREQ(text, "\xe2\x82\xac\xe2\x82\xac");

    char plain[32] = "no encoded words";
    // Text without encoded words returns 0 and is left unchanged.
    EXPECT_EQ(com_Decode_iso(plain, 1, sizeof plain), 0);
    EXPECT_STREQ(plain, "no encoded words");
}

// Words of one charset folded over lines are one text: the blanks between
// them go, each ISO-2022-JP word's own escape sequences join without a
// U+FFFD, and a character split over two words is whole again. GBK and
// Korean labels read the Windows code pages mail means by them.
TEST(EncodedWords, AdjacentWordsOfOneCharsetAreOneText) {
    const struct {
        const char* encoded;
        const char* text;
    } cases[] = {
        {"=?iso-2022-jp?B?GyRCMnE1RDw8JE5NPUxzGyhC?=\r\n =?iso-2022-jp?B?GyRCJEskRCQkJEYbKEI=?=",
         "\xe4\xbc\x9a\xe8\xad\xb0\xe5\xae\xa4\xe3\x81\xae\xe4\xba\x88\xe7\xb4\x84\xe3\x81\xab\xe3\x81\xa4"
         "\xe3\x81\x84\xe3\x81\xa6"},
        {"=?ISO-2022-JP?B?GyRCOzNFRBsoQiAbJEJCQE86GyhC?= =?ISO-2022-JP?B?GyRCIUoxRDZISXQhSxsoQg==?=",
         "\xe5\xb1\xb1\xe7\x94\xb0 \xe5\xa4\xaa\xe9\x83\x8e\xef\xbc\x88\xe5\x96\xb6\xe6\xa5\xad\xe9\x83\xa8"
         "\xef\xbc\x89"},
        {"=?shift_jis?B?k/qWe4w=?=\r\n\t=?shift_jis?B?6oLMjI+WvA==?=",
         "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe4\xbb\xb6\xe5\x90\x8d"},
        {"=?utf-8?B?R3LDvMOfZSDigJMg8J8=?= =?utf-8?B?mIAgb2s=?=", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x93 \xf0\x9f\x98\x80 ok"},
        {"=?gbk?B?6Q==?= =?gbk?B?RiCGtCCI0iC6utfW?=", "\xe9\x95\x95 \xe5\x96\x86 \xe5\xa0\x83 \xe6\xb1\x89\xe5\xad\x97"},
        {"=?gb2312?B?6UYghrQgiNI=?=", "\xe9\x95\x95 \xe5\x96\x86 \xe5\xa0\x83"},
        {"=?euc-kr?B?jGO55rCix88gwWQ=?=", "\xeb\x98\xa0\xeb\xb0\xa9\xea\xb0\x81\xed\x95\x98 \xed\x96\x8f"},
        // Words of two charsets stay two texts.
        {"=?iso-8859-1?Q?caf=E9?= =?utf-8?Q?_cr=C3=A8me?=", "caf\xc3\xa9 cr\xc3\xa8me"},
    };
    // In the last case the Latin-1 word also comes out as UTF-8. Its one space is the Q-encoded
    // underscore opening the second word, so the blank between the words is still dropped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        char text[256];
        std::snprintf(text, sizeof text, "%s", c.encoded);
        // Only a nonzero return is required, but the text must match byte for byte, so any blank
        // kept between words or stray U+FFFD fails.
        EXPECT_NE(com_Decode_iso(text, 1, sizeof text), 0);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(EncodedWords, EncodeLeavesAsciiAndAddressesAlone) {
    char text[256] = "\"J\xc3\xb6rg M\xc3\xbcller\" <jm@example.com>";
    char charset[32];
    // The quoted display name becomes one iso-8859-1 B-encoded word with its quotes gone, while
    // the address in angle brackets stays literal. The call returns the code page used and writes
    // its charset name.
    EXPECT_EQ(com_Encode_iso(text, 28591, charset, sizeof text, sizeof charset), 28591);
    EXPECT_STREQ(charset, "iso-8859-1");
    EXPECT_STREQ(text, "=?iso-8859-1?B?SvZyZyBN/GxsZXI=?= <jm@example.com>");

    char ascii[64] = "Plain subject";
    // ASCII-only text stays as is, and the charset reported for code page 0 is utf-8.
    com_Encode_iso(ascii, 0, charset, sizeof ascii, sizeof charset);
    EXPECT_STREQ(ascii, "Plain subject");
    EXPECT_STREQ(charset, "utf-8");

    // A line break never reaches a header as such.
    char broken[64] = "Bad\r\nBcc: x@y";
    com_Encode_iso(broken, 0, charset, sizeof broken, sizeof charset);
    // Only checks that no CR or LF is left anywhere; what takes their place is not pinned down.
    EXPECT_EQ(std::strpbrk(broken, "\r\n"), nullptr);
}

TEST(EncodedWords, EncodeFallsBackToUtf8AndSplitsLongRuns) {
    // Japanese text in a Latin-1 record keeps its characters.
    char text[512] = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";
    char charset[32];
    // The record says Latin-1 but the text is UTF-8 Japanese that Latin-1 cannot hold, so the word
    // is written as utf-8.
    com_Encode_iso(text, 28591, charset, sizeof text, sizeof charset);
    EXPECT_STREQ(text, "=?utf-8?B?5pel5pys6Kqe?=");

    std::string longText;
    // 40 é characters are 80 UTF-8 bytes, whose base64 alone is 108 characters, so the result has
    // to be several encoded words.
    for (int i = 0; i < 40; ++i) longText += "\xc3\xa9";
    char many[512];
    std::snprintf(many, sizeof many, "%s", longText.c_str());
    com_Encode_iso(many, 65001, charset, sizeof many, sizeof charset);
    const std::string out = many;
    size_t start = 0;
    int words = 0;
    // Splits the result at spaces and holds each encoded word to 75 characters, the RFC 2047
    // limit.
    while (start < out.size()) {
        size_t end = out.find(' ', start);
        if (end == std::string::npos) end = out.size();
        EXPECT_LE(end - start, 75u);
        ++words;
        start = end + 1;
    }
    EXPECT_GT(words, 1);

    // Cut to the field at a whole encoded word.
    char shortBuffer[40];
    std::snprintf(shortBuffer, sizeof shortBuffer, "%s", "\xc3\xa9\xc3\xa9 x");
    // The field size passed is 21, not the buffer's 40. The first word is 20 characters (10 for
    // "=?utf-8?B?", 8 of base64, 2 for "?=") plus the NUL, so the " x" after it is dropped rather
    // than cut partway.
    com_Encode_iso(shortBuffer, 65001, charset, 21, sizeof charset);
    EXPECT_STREQ(shortBuffer, "=?utf-8?B?w6nDqQ==?=");
}

TEST(Base64, DecodesLinesAndFilesInPlace) {
    char line[64] = "SGVs\r\nbG8s IHdv*cmxk\nIQ==";
    // Line breaks, the space and the '*' are skipped, and the 13 decoded bytes replace the text in
    // place; the return is that byte count.
    EXPECT_EQ(com_Decode_MimeLine(line), 13);
    EXPECT_STREQ(line, "Hello, world!");

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velcore_b64";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "part.tmp").string();
    {
        std::ofstream out(file, std::ios::binary);
        // Each 16-character line ends in "==" and decodes to the 10 bytes 0 to 9, so padding
        // recurs 2000 times inside the file and 20000 bytes are expected.
        for (int i = 0; i < 2000; ++i) out << "AAECAwQFBgcICQ==\r\n";
    }
    const std::string workDir = dir.string() + "/";
    // The file is rewritten in place with its decoded bytes, and 0 means success; the second
    // argument is a directory ending in a slash.
    ASSERT_EQ(com_convert_base64(file.c_str(), workDir.c_str()), 0);
    std::ifstream In(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 20000u);
    for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], static_cast<char>(i % 10));
    // A file that does not exist returns -1.
    EXPECT_EQ(com_convert_base64((dir / "missing").c_str(), workDir.c_str()), -1);
    std::filesystem::remove_all(dir);
}

// Files are decoded in pieces: groups of four, padding and line ends fall on
// every position of a piece's end, and skipped characters sit inside groups.
TEST(Base64, DecodesAcrossPieceBoundaries) {
    std::string expected, text;
    // A plain base64 encoder: up to three bytes form a 24-bit value, from which n + 1 six-bit
    // characters are written and the rest of the four padded with '='. For one byte, k = 0 and 1
    // give characters and k = 2 and 3 give "==".
    const auto encode = [&](const std::string& bytes) {
        static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (size_t i = 0; i < bytes.size(); i += 3) {
            const size_t n = std::min<size_t>(3, bytes.size() - i);
            unsigned v = 0;
            for (size_t k = 0; k < 3; ++k)
                v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
            for (size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
        }
        return out;
    };
    unsigned seed = 7;
    // block % 90 cycles the sizes from 1 to 90 bytes, and only the 30 sizes in each cycle that are
    // multiples of three end without padding.
    for (int block = 0; block < 3000; ++block) {
        // Blocks of 1 to 90 bytes: most end in a padded group, which ends a
        // group early in the middle of the file.
        std::string bytes(1 + block % 90, '\0');
        // A fixed linear congruential sequence from seed 7, so the data are the same on every run.
        for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
        expected += bytes;
        const std::string encoded = encode(bytes);
        for (size_t i = 0; i < encoded.size(); ++i) {
            text += encoded[i];
            // The test shifts with the block number, so across blocks the spaces land at every
            // position within a group of four.
            if ((i + block) % 7 == 3) text += ' ';  // skipped inside a group
            if ((i + 1) % 76 == 0) text += "\r\n";
        }
        text += "\r\n";
    }
    // The checks on piece boundaries only mean something if the text spans several pieces, so it
    // must exceed 196608 characters.
    ASSERT_GT(text.size(), 3u * 65536);

    std::string line = text.substr(0, 4000);
    // Only the first 4000 characters are decoded as a line. They may end partway through a group,
    // so just the returned number of bytes is compared with the start of the expected data.
    const int length = com_Decode_MimeLine(line.data());
    EXPECT_EQ(std::string(line.data(), static_cast<size_t>(length)),
              std::string(expected.data(), static_cast<size_t>(length)));

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velcore_b64_pieces";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "part.tmp").string();
    std::ofstream(file, std::ios::binary) << text;
    ASSERT_EQ(com_convert_base64(file.c_str(), (dir.string() + "/").c_str()), 0);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(bytes == expected) << bytes.size() << " bytes decoded, " << expected.size() << " expected";
    // After success the directory holds part.tmp alone, so any work file has been removed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no work file left
    std::filesystem::remove_all(dir);
}

TEST(Addresses, SplitsNameAndMailbox) {
    struct Case {
        const char* text;
        const char* name;
        const char* address;
    };
    // The display name is unquoted and its backslash escapes removed, and a name in parentheses
    // after the address is taken as the name. Blanks around the text are dropped, and a quoted
    // name may hold angle brackets. A bare name gives no address, and empty text gives two empty
    // strings.
    const Case cases[] = {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char name[64], address[32];
        com_ExtractMIMEAddr(c.text, name, sizeof name, address, sizeof address);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(address, c.address);
    }
    char name[8], address[8];
    // Both buffers hold eight bytes, so name and address are each cut to seven characters plus the
    // NUL.
    com_ExtractMIMEAddr("Alexandra Longname <alexandra@example.com>", name, sizeof name, address,
                        sizeof address);
    EXPECT_STREQ(name, "Alexand");
    EXPECT_STREQ(address, "alexand");
}

TEST(Addresses, WalksAListToItsLastAddress) {
    // Entries split on commas and semicolons; the blank entry between two commas yields an empty
    // string, and the group label "Team:" is dropped.
    const char* cursor = "\"Doe, Jane\" <jane@x>, ,bob@y; Team: c@z, d@z;";
    const char* expected[] = {"\"Doe, Jane\" <jane@x>", "", "bob@y", "c@z", "d@z"};
    char out[64];
    for (size_t i = 0; i < std::size(expected); ++i) {
        // Each call copies the next entry and moves the cursor past it. It returns 1 while more
        // follow and 0 for the last, and the trailing ';' gives no further entry.
        const int more = com_Extract_Adr(&cursor, out, sizeof out);
        EXPECT_STREQ(out, expected[i]);
        EXPECT_EQ(more, i + 1 < std::size(expected) ? 1 : 0) << i;
    }
}

TEST(Addresses, NameConversionBuildsMailboxes) {
    struct Case {
        const char* name;
        const char* format;
        const char* first;
        const char* last;
        const char* address;
    };
    // In the format, /fn is the first name lowercased with its space removed ("Jane Q" gives
    // "janeq"), /ln the last name lowercased and /fi the first initial. "Doe, Jane" is read last
    // name first. A quoted single word is a last name only and builds no address, and an empty
    // format builds none.
    const Case cases[] = {
        {"Jane Q Doe", "/fn./ln@example.com", "Jane Q", "Doe", "janeq.doe@example.com"},
        {"Doe, Jane", "/fi/ln@example.com", "Jane", "Doe", "jdoe@example.com"},
        {"\"Madonna\"", "/fn/ln", "", "Madonna", ""},
        {"Jane Doe", "", "Jane", "Doe", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char first[32], last[32], address[64];
        mdat* record = new mdat{};
        const int built = com_NameConvert(c.name, c.format, first, sizeof first, last, sizeof last,
                                          address, sizeof address, record);
        // Returns 1 exactly when an address was built, and the same address or an empty string is
        // also written to the record's Email.
        EXPECT_EQ(built, c.address[0] != '\0');
        EXPECT_STREQ(first, c.first);
        EXPECT_STREQ(last, c.last);
        EXPECT_STREQ(address, c.address);
        EXPECT_STREQ(record->Email, c.address);
        delete record;
    }
}

TEST(RecordTexts, EightBitTextsBecomeUtf8OnceOnly) {
    auto record = std::make_unique<mdat>();
    mdat_recip recip{};
    mdat_part part{};
    record->CodePage = 1252;
    std::strcpy(record->Subject, "Price \x80 5");              // Windows-1252 euro sign
    std::strcpy(record->SenderName, "Ren\xc3\xa9");            // already UTF-8
    std::strcpy(recip.RecipName, "Fran\xe7ois");
    std::strcpy(part.PartName, "r\xe9sum\xe9.doc");
    record->RecipList[0] = &recip;
    record->nrecip = 1;
    record->PartList[0] = &part;
    record->nparts = 1;
    // Texts are converted from the record's code page 1252, and the return counts those changed.
    // Subject, recipient name and part name make 3, while the sender name, already valid UTF-8, is
    // left alone.
    EXPECT_EQ(com_CharConvert(record.get(), "/tmp/"), 3);
    EXPECT_STREQ(record->Subject, "Price \xe2\x82\xac 5");
    EXPECT_STREQ(record->SenderName, "Ren\xc3\xa9");
    EXPECT_STREQ(recip.RecipName, "Fran\xc3\xa7ois");
    EXPECT_STREQ(part.PartName, "r\xc3\xa9sum\xc3\xa9.doc");
    // A second pass finds only UTF-8 and changes nothing, so texts are not converted twice.
    EXPECT_EQ(com_CharConvert(record.get(), "/tmp/"), 0);

    // A contact field full to the brim stays within it.
    auto contact = std::make_unique<mdat>();
    // Fills Company with é bytes up to one short of its size, leaving the last byte as the NUL.
    std::memset(contact->Company, '\xe9', sizeof contact->Company - 1);
    EXPECT_EQ(com_AddrCharConvert(contact.get()), 1);
    // Doubling every byte cannot fit, so the converted text comes out one byte shorter than the
    // original and still ends on a whole two-byte character.
    EXPECT_EQ(std::strlen(contact->Company), sizeof contact->Company - 1 - 1);
    EXPECT_STREQ(contact->Company + std::strlen(contact->Company) - 2, "\xc3\xa9");
}

}  // namespace
