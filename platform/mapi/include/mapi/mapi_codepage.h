// The Windows code pages Outlook writes 8-bit texts in, converted with ICU:
// which code page an item's texts are in, and their text as UTF-8 (whole or
// chunk by chunk for body streams).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct UConverter;

namespace mapi {

// The stand-in's own 8-bit code page, in which it keeps PT_STRING8 values.
inline constexpr int kWesternCodePage = 1252;

// ICU's name of a Windows code page; null for one ICU is not given here.
const char* CodePageConverterName(int CodePage);

// The code page of an item's 8-bit values as Outlook takes it: the message
// code page, else the Windows code page of the Internet one's family (an
// ISO-2022-JP message keeps its values in 932), else the ANSI code page of
// the message locale; 0 when none of them says.
int TextCodePage(int MessageCodePage, int InternetCodePage, int LocaleId);

// The Windows code page an Internet code page's texts are kept in as 8-bit
// values (50220 gives 932, 20866 gives 1251); 0 for a Unicode one or one
// without a converter.
int FamilyCodePage(int InternetCodePage);

// The ANSI code page of a Windows locale id (1041 gives 932); 0 for none.
int LocaleCodePage(int LocaleId);

// Bytes in a code page as UTF-8; false (and Utf8 untouched) for a code page
// without a converter.
bool CodePageToUtf8(std::string_view Bytes, int CodePage, std::string* Utf8);

// A body stream in a code page read in pieces: a multi-byte character (or
// an escape sequence of ISO-2022-JP) cut between pieces waits for the next.
class CodePageChunks {
public:
    // False from Valid() for a code page without a converter.
    explicit CodePageChunks(int CodePage);
    ~CodePageChunks();
    CodePageChunks(const CodePageChunks&) = delete;
    CodePageChunks& operator=(const CodePageChunks&) = delete;

    bool Valid() const { return converter_ != nullptr; }
    std::string Convert(const char* Bytes, size_t Length);
    // What a stream that ended inside a character leaves (U+FFFD or nothing).
    std::string Finish();

private:
    std::string Run(const char* Bytes, size_t Length, bool Flush);
    UConverter* converter_ = nullptr;
};

}  // namespace mapi
