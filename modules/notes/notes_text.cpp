#include "notes_text.h"

#include "durable_file.h"
#include "notes/notes_api.h"
#include "notes/notes_text_boundary.h"
#include "notes_session.h"
#include "text_util.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

TextDirection gDirection = TextDirection::None;

// What a record's TextConverted says.
constexpr int kConvertedToUtf8 = 1;
constexpr int kConvertedFromUtf8 = 2;
constexpr size_t kSubjectCharacters = 350;
constexpr size_t kReadDescriptionLimit = 16383;
// Bytes of text translated at once: their UTF-16 and LMBCS forms stay within
// the 16-bit lengths of text translate.
constexpr size_t kPieceBytes = 8192;
constexpr notes::WORD kMaxTranslate = 0xFFFF;
// A single text is taken up to this many bytes: its UTF-16 form fits the
// 16-bit lengths (the client's own buffer holds 32768 bytes).
constexpr size_t kMaxTextBytes = 32767;

// UTF-8 of whole characters at the start of a piece: a sequence the piece's
// end cuts short is left for the next one.
size_t Utf8WholeCharacters(std::string_view piece) {
    size_t lead = piece.size();
    while (lead > 0 && piece.size() - lead < 4 && (static_cast<unsigned char>(piece[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0) return piece.size();
    const unsigned char c = static_cast<unsigned char>(piece[lead - 1]);
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return piece.size() - (lead - 1) >= need ? piece.size() : lead - 1;
}

// LMBCS to UTF-8 through text translate; false for text that is not LMBCS.
bool LmbcsPieceToUtf8(std::string_view lmbcs, std::string* utf8) {
    utf8->clear();
    if (lmbcs.empty()) return true;
    std::vector<char16_t> wide(lmbcs.size() + 1);
    const notes::WORD bytes = notes::TextTranslate(
        notes::TRANSLATE_LMBCS_TO_UNICODE, lmbcs.data(), static_cast<notes::WORD>(lmbcs.size()), wide.data(),
        static_cast<notes::WORD>(std::min<size_t>(wide.size() * 2, kMaxTranslate - 1)));
    if (bytes == 0) return false;
    UErrorCode e = U_ZERO_ERROR;
    int32_t n = 0;
    const UChar* source = reinterpret_cast<const UChar*>(wide.data());
    utf8->resize(static_cast<size_t>(bytes / 2) * 3 + 1);
    u_strToUTF8WithSub(utf8->data(), static_cast<int32_t>(utf8->size()), &n, source, bytes / 2, 0xFFFD, nullptr,
                       &e);
    if (U_FAILURE(e)) return false;
    utf8->resize(static_cast<size_t>(n));
    return true;
}

// UTF-8 to LMBCS through text translate, at most capacity bytes.
bool Utf8PieceToLmbcs(std::string_view utf8, size_t capacity, std::string* lmbcs) {
    lmbcs->clear();
    if (utf8.empty()) return true;
    std::vector<UChar> wide(utf8.size() + 1);
    UErrorCode e = U_ZERO_ERROR;
    int32_t units = 0;
    u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &units, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &e);
    if (U_FAILURE(e)) return false;
    lmbcs->resize(std::min<size_t>(capacity, kMaxTranslate));
    const notes::WORD bytes =
        notes::TextTranslate(notes::TRANSLATE_UNICODE_TO_LMBCS, wide.data(), static_cast<notes::WORD>(units * 2),
                             lmbcs->data(), static_cast<notes::WORD>(lmbcs->size()));
    if (bytes == 0 && units > 0 && capacity > 0) return false;
    lmbcs->resize(bytes);
    return true;
}

// Converts a whole stream piece by piece, never splitting a character.
bool TranslateStream(std::FILE* in, std::FILE* out, bool toUtf8) {
    std::string carry, converted;
    std::vector<char> buffer(kPieceBytes);
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        if (std::ferror(in)) return false;
        const bool end = got < buffer.size();
        carry.append(buffer.data(), got);
        const size_t whole = end ? carry.size()
                                 : toUtf8 ? notes::LmbcsWholeCharacters(carry) : Utf8WholeCharacters(carry);
        if (whole == 0 && !carry.empty() && (end || carry.size() >= 2 * kPieceBytes)) return false;
        const std::string_view piece(carry.data(), whole);
        const bool ok = toUtf8 ? LmbcsPieceToUtf8(piece, &converted)
                               : Utf8PieceToLmbcs(piece, kMaxTranslate, &converted);
        if (!ok) return false;
        if (std::fwrite(converted.data(), 1, converted.size(), out) != converted.size()) return false;
        carry.erase(0, whole);
        if (end) return carry.empty();
    }
}

// Converts each line of a legacy charset to UTF-8 (lines of any length).
bool CharsetLinesToUtf8(std::FILE* in, std::FILE* out, const char* charset) {
    std::string line;
    for (int c; (c = std::fgetc(in)) != EOF || !line.empty();) {
        if (c != EOF) line += static_cast<char>(c);
        if (c != '\n' && c != EOF) continue;
        std::vector<char> text(line.size() * 4 + 1);
        std::memcpy(text.data(), line.data(), line.size());
        CharsetToUtf8(text.data(), text.size(), charset);
        const size_t n = std::strlen(text.data());
        if (std::fwrite(text.data(), 1, n, out) != n) return false;
        line.clear();
        if (c == EOF) break;
    }
    return !std::ferror(in);
}

// Closes a work file of the job (not what the target keeps, so not
// synced); false (logged) when a write of it failed.
bool CloseWorkFile(std::FILE* file, const std::string& path) {
    errno = 0;
    const bool failedBefore = std::ferror(file) != 0;
    const bool flushed = std::fflush(file) == 0 && !failedBefore;
    const int flushError = errno ? errno : EIO;
    const bool closed = std::fclose(file) == 0;
    if (!flushed || !closed) LogFileError(flushed ? "close" : "write", path, flushed ? errno : flushError);
    return flushed && closed;
}

bool RenameWorkFile(const std::string& from, const char* to) {
    if (std::rename(from.c_str(), to) == 0) return true;
    LogFileError("rename a temporary file onto", to, errno);
    return false;
}

// UTF-8 characters of a text; a text of the other character set is counted
// once it is UTF-8.
size_t CharactersOf(std::string_view text, bool lmbcs);

// Converts one field of the record within its own width; false when the
// conversion had to cut it (the field's width, or the client's limit).
bool ConvertField(char* text, size_t cap) {
    if (!*text || gDirection == TextDirection::None) {
        ConvertText(text, cap - 1);
        return true;
    }
    const std::string before = text;
    ConvertText(text, cap - 1);
    if (before == text) return true;  // nothing to convert, or not convertible: kept as it was
    const bool toNotes = gDirection == TextDirection::Write;
    return CharactersOf(text, toNotes) >= CharactersOf(before, !toNotes);
}

size_t SubjectCharacters(std::string_view utf8) {
    size_t n = 0;
    for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

size_t CharactersOf(std::string_view text, bool lmbcs) {
    std::string utf8;
    if (!lmbcs) return SubjectCharacters(text);
    return LmbcsPieceToUtf8(text, &utf8) ? SubjectCharacters(utf8) : text.size();
}

// Bytes of the first count characters of a UTF-8 text.
size_t SubjectCharactersPrefix(std::string_view utf8, size_t count) {
    size_t at = 0;
    for (size_t n = 0; at < utf8.size(); ++at)
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80 && n++ == count) break;
    return at;
}

void LogSubjectCut(std::string_view whole, std::string_view kept) {
    if (kept.size() < whole.size())
        com_Log("VL Warning: Subject of %zu characters cut to %zu to fit the item: %.*s", SubjectCharacters(whole),
                SubjectCharacters(kept), static_cast<int>(kept.size()), kept.data());
}

// The subject keeps up to kSubjectCharacters characters, counted in UTF-8,
// and what the record's field holds (a Japanese character takes three bytes
// on either side); a subject cut is logged with both lengths.
void ConvertSubject(char* subject, size_t cap) {
    std::string whole, kept;
    if (gDirection == TextDirection::Write) {
        whole = subject;
        subject[SubjectCharactersPrefix(whole, kSubjectCharacters)] = '\0';
        ConvertText(subject, cap - 1);
        if (LmbcsPieceToUtf8(subject, &kept)) LogSubjectCut(whole, kept);
    } else if (gDirection == TextDirection::Read && LmbcsPieceToUtf8(subject, &whole)) {
        ConvertText(subject, cap - 1);
        subject[SubjectCharactersPrefix(subject, kSubjectCharacters)] = '\0';
        LogSubjectCut(whole, subject);
    }
}

}  // namespace

bool StartsNoCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The longest prefix of at most max bytes that ends on a UTF-8 character
// boundary.
size_t Utf8Prefix(std::string_view text, size_t max) {
    if (text.size() <= max) return text.size();
    size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

void SetTextDirection(TextDirection Direction) { gDirection = Direction; }
TextDirection CurrentTextDirection() { return gDirection; }

TextDirection TextDirectionOf(int SourceSystem, int TargetSystem, bool Reader) {
    constexpr int kNotes = 5;
    // Notes on both sides: each side has a copy of the module of its own, and
    // the record between them is in UTF-8 as in every other job (the job
    // checks its texts as UTF-8, and the MIME reader gives its names so).
    if (SourceSystem == kNotes && TargetSystem == kNotes) return Reader ? TextDirection::Read : TextDirection::Write;
    return SourceSystem == kNotes ? TextDirection::Read : TextDirection::Write;
}

size_t ConvertText(char* Text, size_t Limit) {
    if (!Text || !*Text) return 0;
    std::string_view text(Text, std::strlen(Text));
    text = text.substr(0, gDirection == TextDirection::Write ? Utf8Prefix(text, kMaxTextBytes) : kMaxTextBytes);
    std::string converted;
    if (gDirection == TextDirection::Read) {
        if (!LmbcsPieceToUtf8(text, &converted)) return std::strlen(Text);
        converted.resize(Utf8Prefix(converted, Limit));
    } else if (gDirection == TextDirection::Write) {
        if (!Utf8PieceToLmbcs(text, Limit, &converted)) return std::strlen(Text);
        if (text.back() == '\n' && (converted.empty() || converted.back() != '\n') && converted.size() < Limit)
            converted += '\n';
    } else {
        return std::strlen(Text);
    }
    std::memcpy(Text, converted.data(), converted.size());
    Text[converted.size()] = '\0';
    return converted.size();
}

std::string NotesTextToUtf8(std::string_view Lmbcs) {
    std::string utf8;
    if (Lmbcs.size() > kMaxTextBytes || !LmbcsPieceToUtf8(Lmbcs, &utf8)) return "";
    return utf8;
}

std::string NotesFileName(std::string_view Utf8, size_t Limit) {
    std::string name(Utf8.substr(0, Utf8Prefix(Utf8, kMaxTextBytes)));
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
    std::string lmbcs;
    if (!Utf8PieceToLmbcs(name, kMaxTranslate, &lmbcs)) return "";
    // Each byte taken from the name takes at least half a byte from its
    // LMBCS form: a cut by the excess comes near in a few steps.
    std::string kept = name;
    for (size_t keep = name.size(); lmbcs.size() > Limit && keep > 0;) {
        keep -= std::min(keep, std::max<size_t>(1, lmbcs.size() - Limit));
        kept = velcore::CutFileName(name, keep);
        if (!Utf8PieceToLmbcs(kept, kMaxTranslate, &lmbcs)) return "";
    }
    if (kept != Utf8) com_Log("VL Warning: attachment name \"%.*s\" written as \"%s\"", static_cast<int>(Utf8.size()),
                              Utf8.data(), kept.c_str());
    return lmbcs;
}

std::string Utf8ToNotesText(std::string_view Utf8, size_t Limit) {
    std::string lmbcs;
    if (!Utf8PieceToLmbcs(Utf8.substr(0, Utf8Prefix(Utf8, kMaxTextBytes)), Limit, &lmbcs)) return "";
    return lmbcs;
}

int ConvertRecordText(mdat* Record, const char* WorkDir) {
    // The mark says which way: with Notes on both sides the reading copy
    // hands the writing copy a record it converted into UTF-8.
    const int mark = gDirection == TextDirection::Write ? kConvertedFromUtf8 : kConvertedToUtf8;
    if (!Record || Record->TextConverted == mark) return 0;
#define NAMED_FIELD(name) {#name, Record->name, sizeof Record->name}
    const struct {
        const char* name;
        char* text;
        size_t cap;
    } fields[] = {
        NAMED_FIELD(Categories), NAMED_FIELD(AbookName), NAMED_FIELD(WebPage), NAMED_FIELD(FirstName),
        NAMED_FIELD(LastName), NAMED_FIELD(MiddleName), NAMED_FIELD(DisplayName), NAMED_FIELD(Organizer),
        NAMED_FIELD(NickName), NAMED_FIELD(ApptTitle), NAMED_FIELD(Location), NAMED_FIELD(Department),
        NAMED_FIELD(Manager), NAMED_FIELD(Assistant), NAMED_FIELD(Spouse), NAMED_FIELD(Children),
        NAMED_FIELD(Company), NAMED_FIELD(BusinessStreet), NAMED_FIELD(BusinessStreet2), NAMED_FIELD(BusinessCity),
        NAMED_FIELD(BusinessState), NAMED_FIELD(BusinessPostalCode), NAMED_FIELD(BusinessCountry),
        NAMED_FIELD(HomeStreet), NAMED_FIELD(HomeStreet2), NAMED_FIELD(HomeCity), NAMED_FIELD(HomeState),
        NAMED_FIELD(HomePostalCode), NAMED_FIELD(HomeCountry), NAMED_FIELD(OtherStreet), NAMED_FIELD(OtherStreet2),
        NAMED_FIELD(OtherCity), NAMED_FIELD(OtherState), NAMED_FIELD(OtherPostalCode), NAMED_FIELD(OtherCountry),
        NAMED_FIELD(BusinessPhone), NAMED_FIELD(HomePhone), NAMED_FIELD(OtherPhone), NAMED_FIELD(BusinessPhone2),
        NAMED_FIELD(AssistantPhone), NAMED_FIELD(HomePhone2), NAMED_FIELD(DirectPhone), NAMED_FIELD(BusinessFax),
        NAMED_FIELD(HomeFax), NAMED_FIELD(DirectFax), NAMED_FIELD(Pager), NAMED_FIELD(MobilePhone),
        NAMED_FIELD(Suffix), NAMED_FIELD(NamePrefix), NAMED_FIELD(EmailDisplayName), NAMED_FIELD(SenderName),
        NAMED_FIELD(Email), NAMED_FIELD(OrganizerEmail), NAMED_FIELD(SenderEmail), NAMED_FIELD(FollowUpText)};
#undef NAMED_FIELD
    // Each field keeps what its own width holds; a cut one is named with the
    // item it belongs to.
    std::vector<const char*> cut;
    for (const auto& field : fields)
        if (!ConvertField(field.text, field.cap)) cut.push_back(field.name);
    ConvertSubject(Record->Subject, sizeof Record->Subject);
    for (const char* name : cut)
        com_Log("VL Warning: %s of \"%s\" cut to fit the field", name,
                *Record->DisplayName ? Record->DisplayName : *Record->ApptTitle ? Record->ApptTitle : Record->Subject);
    if (char* description = DescriptionBuffer()) ConvertText(description, kReadDescriptionLimit);
    for (int i = 0; i < Record->nrecip && i < MAX_RECIPS; ++i) {
        if (mdat_recip* recip = Record->RecipList[i]) {
            ConvertField(recip->RecipName, sizeof recip->RecipName);
            if (!ConvertField(recip->RecipEmail, sizeof recip->RecipEmail))
                com_Log("VL Warning: the address of member %s cut to fit the field", recip->RecipName);
        }
    }
    ConvertPartTexts(Record, 0, WorkDir);
    Record->TextConverted = mark;
    return 0;
}

void ConvertPartTexts(mdat* Record, int Nested, const char* WorkDir) {
    for (int i = 0; i < Record->nparts && i < MAX_PARTS; ++i) {
        mdat_part* part = Record->PartList[i];
        if (!part) continue;
        if (part->PartType == PART_MESSAGE) {
            if (part->SubMsg) ConvertPartTexts(part->SubMsg, 1, WorkDir);
        } else {
            ConvertPart(*part, i, Nested, Record->Gen, WorkDir);
        }
    }
}

void ConvertPart(mdat_part& part, int Index, int Nested, int Gen, const char* WorkDir) {
    // A part no writer shows is kept for the byte-for-byte copies (a signed
    // entity, whose signature covers its bytes).
    if (part.PartType == PART_HTML || part.PartType == PART_SKIP) return;
    if (part.PartType == PART_FILE || part.PartType == PART_INLINE) {
        if (std::strncmp(part.PartName, "HTML Attachment", 15) == 0) return;
        const std::string lmbcs =
            gDirection == TextDirection::Write ? NotesFileName(part.PartName, sizeof part.PartName - 1) : "";
        if (lmbcs.empty()) ConvertField(part.PartName, sizeof part.PartName);
        else std::memcpy(part.PartName, lmbcs.c_str(), lmbcs.size() + 1);
        return;
    }
    if (part.PartType == PART_TEXT && Nested) return;
    char path[4096];
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, WorkDir, Gen, Index);
    if (ConvertPartFile(path, WorkDir, part.Charset)) {
        int size = 0;
        if (com_GetFileSize(path, &size)) part.Len = size;
    }
}

int ConvertPartFile(const char* Path, const char* WorkDir, const char* Charset) {
    const bool utf8 = Charset && strcasecmp(Charset, "UTF-8") == 0;
    const bool hasCharset = Charset && *Charset;
    const TextDirection direction = gDirection;
    if (direction == TextDirection::None) return 0;
    // Text already in UTF-8 stays as it is.
    if (direction == TextDirection::Read && utf8) return 1;
    std::FILE* in = std::fopen(Path, "rb");
    if (!in) return 0;
    const std::string temporary = std::string(WorkDir) + "msgtxt.tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        LogFileError("create", temporary, errno);
        std::fclose(in);
        return 0;
    }
    bool done = direction == TextDirection::Write ? TranslateStream(in, out, false)
                : hasCharset                      ? CharsetLinesToUtf8(in, out, Charset)
                                                  : TranslateStream(in, out, true);
    std::fclose(in);
    if (!done) {
        com_Log("VL Warning: cannot convert the text of %s; it is kept as it was", Path);
        DiscardFile(out);
    }
    // The part file and its converted text are work files of this item,
    // read back into the note before the note is committed: no sync.
    done = done && CloseWorkFile(out, temporary) && RenameWorkFile(temporary, Path);
    if (!done) std::remove(temporary.c_str());
    return done ? 1 : 0;
}

bool LmbcsStreamToUtf8(std::FILE* In, std::FILE* Out) { return TranslateStream(In, Out, true); }

void CharsetToUtf8(char* Text, size_t Cap, const char* Charset) {
    char name[64];
    std::snprintf(name, sizeof name, "%s", Charset ? Charset : "");
    com_CodepageToWindows(Text, com_iso_codepage(0, name, sizeof name), CP_UTF8, Cap);
}
