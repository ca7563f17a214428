/*
 * Writes one mail record as a new MAPI message. WriteExchMsg decides which S/MIME input applies
 * and creates the message in the folder, retrying on failure, then hands it to Walk_MSG. If the
 * .msg import setting is on and a .msg attachment imports, Walk_MSG copies that file in whole.
 * Otherwise it chooses the HTML body part, writes recipients and archive props, builds the body
 * with BuildBody and sets one batch of properties. It then adds attachments, the read flag,
 * categories, dates and named props, and saves. The PartView vector is shared along this path:
 * Walk_MSG and BuildBody turn some parts into PART_FILE entries, and TransportHeaders and
 * Parse_AttachList later read them, so BuildBody has to run first.
 */
#include "mapi_mail_writer.h"

#include "header_part_fields.h"
#include "mapi_attach_writer.h"
#include "mapi_handles.h"
#include "mapi_importance.h"
#include "mapi_msg_copy.h"
#include "mapi_named_props.h"
#include "mapi_recipient_writer.h"
#include "mapi_prop_values.h"
#include "mapi_settings.h"
#include "mapi_smime.h"
#include "smime_parts.h"
#include "mapi_write_tags.h"
#include "mapi_write_target.h"
#include "mapi_write_text.h"
#include "mapi_written_items.h"
#include "message_id_field.h"
#include "mime_writer.h"
#include "mapi/mapi_codepage.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

using namespace mapi;
using namespace write_tags;

namespace {

// CreateMessage gets three tries with a 3000 ms sleep between them, so a folder that keeps failing
// costs about six seconds before WriteExchMsg gives up.
constexpr int kCreateTries = 3;
constexpr ULONG kCreateRetryMs = 3000;
// The budget is the sum of each counted body part's length plus 256. Reaching this value turns the
// texts into files; for example, one HTML part of 11999745 bytes gives exactly 12000001.
constexpr long kBodyBudget = 12000001;
// Longer lines come back in pieces: a 5000-byte line is read as 4096 bytes, then 904.
constexpr size_t kLineChars = 4096;
constexpr size_t kHeaderBytes = 32000;
constexpr size_t kSenderChars = 255;
// The reader's text for a message without a Message-ID; Walk_MSG compares the whole id against it.
constexpr char kNoMessageId[] = "No Message ID";
constexpr char kEncryptedBody[] = "The body of this message is encrypted";
constexpr char kTooLong[] = "This text segment exceeded the maximum allowed, so it was not converted.\n";

bool HasAt(const std::string& text) { return text.find('@') != std::string::npos; }

// A line of a text part as HTML text (velcore's escaping grows a character
// to at most six).
std::string HtmlEscaped(const std::string& line) {
    // The buffer holds six bytes per character plus one and starts zeroed, so the copied line is
    // NUL-terminated before escaping. A 3-character line gets a 19-byte buffer.
    std::vector<char> buffer(6 * line.size() + 1, '\0');
    std::copy(line.begin(), line.end(), buffer.begin());
    com_Escape(buffer.data(), buffer.size(), 1);
    return buffer.data();
}

// A line of a plain body with the CR LF a message's plain body ends its
// lines with (a part's text may end them with LF alone).
std::string CrLfLine(std::string line) {
    // A line without a final LF (the file's last line, or a piece cut at kLineChars) is returned
    // as it is. Both "abc\n" and "abc\r\n" become "abc\r\n".
    if (line.empty() || line.back() != '\n') return line;
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line + "\r\n";
}

// The next line of a part file through its LF, or its next kLineChars
// bytes; false at the file's end. A NUL byte is dropped as it is read: the
// body holds no NUL, and the text after one is kept.
bool ReadPartLine(std::FILE* file, std::string& line) {
    line.clear();
    int c = 0;
    // The size check comes before getc, so no byte is read and lost once a piece is full. A run of
    // NULs alone reads on to the next byte or to EOF.
    while (line.size() < kLineChars && (c = std::getc(file)) != EOF) {
        if (c == '\0') continue;
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    return !line.empty();
}

// The charset an HTML line names after "charset=", up to 61 characters.
std::string CharsetInLine(const std::string& line) {
    // The 8 skipped is the length of "charset=". For example, `content="text/html; charset=utf-8"`
    // yields "utf-8": one opening quote is skipped, and the closing quote stops the name.
    const char* at = com_FindNoCase(line.c_str(), "charset=", 0);
    if (!at) return "";
    at += 8;
    if (*at == '"') ++at;
    std::string name;
    while (*at && name.size() < 61 && !std::strchr("\" \r\n&;", *at)) name += *at++;
    return name;
}

// The first PART_HEADERS part's text, at most 32000 bytes.
std::string TransportHeaders(const mdat* record, const std::vector<PartView>& parts, const char* workDir) {
    for (int i = 0; i < record->nparts; ++i) {
        // Only the first part that is PART_HEADERS and passes IsMessageHeaderBlock is used. If its
        // file does not open, the result is empty and later parts are not tried.
        if (parts[i].type != PART_HEADERS || !IsMessageHeaderBlock(record->PartList[i])) continue;
        std::FILE* f = std::fopen(PartFilePath(workDir, record, i).c_str(), "rb");
        if (!f) return "";
        std::string text(kHeaderBytes, '\0');
        // Resizing to fread's count keeps a shorter file whole and trims the zero fill; a failed
        // read leaves an empty string.
        text.resize(std::fread(text.data(), 1, kHeaderBytes, f));
        std::fclose(f);
        return text;
    }
    return "";
}

std::string HexOf(const unsigned char* bytes, size_t n) {
    // Two hex characters per byte plus the terminator.
    std::vector<char> text(2 * n + 1, '\0');
    com_HexString(bytes, text.data(), text.size(), n, 0);
    return text.data();
}

bool IsMsgFile(const std::string& name) {
    char ext[64] = "";
    com_ExtractFileExt(name.c_str(), ext, sizeof ext);
    // The extension comparison ignores case, so "Note.MSG" is imported as well.
    return !strcasecmp(ext, "msg");
}

// The Internet code page of a store copy: the one its text came with. A
// Unicode plain body keeps the record's code page whatever its part file is
// labelled (the reader writes it in UTF-8); an 8-bit HTML body keeps it when
// the body's charset names that code page (gb2312 is 936, not 50227), else
// the charset's own code page tells how to read its bytes. Otherwise a next
// read would take the text in another code page and wrap it another way.
int CopiedCodePage(int RecordCodePage, const std::string& Charset, bool Html) {
    // A record code page with no converter name is never kept; the charset table alone decides.
    if (!CodePageConverterName(RecordCodePage)) return InternetCodePage(Charset);
    char name[64] = "";
    com_strncpy(name, Charset.c_str(), sizeof name - 1);
    // The charset is copied into a writable, bounded buffer for com_iso_codepage. A plain body
    // returns the record's code page without looking at the charset.
    if (!Html || com_iso_codepage(0, name, sizeof name) == RecordCodePage) return RecordCodePage;
    return InternetCodePage(Charset);
}

// The follow-up state: PR_FLAG_STATUS and whether the flag icon is written.
void FollowUp(const mdat* r, LONG& status, bool& icon) {
    // flagged holds a flag status: 1 completed, 2 (or more) flagged.
    status = r->flagged == 1 ? 1 : r->flagged ? 2 : 0;
    // Only a flag status of 2 or more shows the icon; a completed flag (1) does not.
    icon = r->flagged > 1;
    if (!r->FollowUpStatus) return;
    if (StoreCopy() || Settings().keepFollowUp) {
        // The status is taken from the upper 16 bits, and the unsigned cast shifts in zeros. For
        // example, 0x00020000 gives 2.
        status = static_cast<LONG>(static_cast<unsigned>(r->FollowUpStatus) >> 16);
        icon = false;
    } else if (r->FollowUpStatus >= 1 && r->FollowUpStatus <= 3) {
        status = 2;
        icon = true;
    }
}

void LogSaveFailure(IMessage* message, HRESULT hr) {
    NoteSaveFailure(message, hr);
    com_Log("VL Warning: unable to SaveChanges, error=%lu", HresultCode(hr));
    if (hr == E_ACCESSDENIED)
        com_Log("Possible interference from PST policy restrictions, see documentation under "
                "Technical Support, Exchange/Outlook Logon");
}

// The named properties set after the message's other properties.
void SetNamedProps(const MessageWrite& w, IMessage* message, bool onlyInline) {
    const mdat* r = w.record;
    // Each SetNamedProp call carries its value in the slot that matches its kind: the text for
    // NPK_UNICODE, the number for NPK_LONG and NPK_BOOLEAN, the time pointer for NPK_SYSTIME.
    if (r->FollowUpText[0]) {
        SetNamedProp(NPS_COMMON, message, 0x8530, r->FollowUpText, 0, nullptr, NPK_UNICODE);
        SetNamedProp(NPS_TASK, message, 0x8101, "", 0, nullptr, NPK_LONG);
    }
    if (w.stickyNote) {
        SetNamedProp(NPS_NOTE, message, 0x8B00, "", 3, nullptr, NPK_LONG);
        SetNamedProp(NPS_NOTE, message, 0x8B02, "", 250, nullptr, NPK_LONG);
        SetNamedProp(NPS_NOTE, message, 0x8B03, "", 250, nullptr, NPK_LONG);
    }
    if (onlyInline) SetNamedProp(NPS_COMMON, message, 0x8514, "", 1, nullptr, NPK_BOOLEAN);
    // Both task times get the same follow-up date; a null date writes neither of them.
    if (!com_DateIsNull(&r->FollowUpDate)) {
        SetNamedProp(NPS_TASK, message, 0x8105, "", 0, &r->FollowUpDate, NPK_SYSTIME);
        SetNamedProp(NPS_TASK, message, 0x8104, "", 0, &r->FollowUpDate, NPK_SYSTIME);
    }
    // The /SMIME encrypted copy is always enveloped-data. Otherwise the type read from the
    // message's own smime.p7m is used, for example "...; smime-type=signed-data". With neither, no
    // content-type is set.
    const std::string smimeType = !w.smimeFile.empty() ? "enveloped-data" : w.opaqueSmimeType;
    if (!smimeType.empty())
        wsSetCustomMessageProp(message, 0x8078, "content-type",
                               ("application/pkcs7-mime; name=\"smime.p7m\"; smime-type=" + smimeType).c_str());
}

}  // namespace

int InternetCodePage(const std::string& Charset) {
    static const std::map<std::string, int> pages = {
        {"gbk", 50227},        {"gb2312", 50227},       {"iso-2022-jp", 50220}, {"euc-jp", 20932},
        {"euc-kr", 51949},     {"euc-cn", 51936},       {"shift_jis", 932},     {"iso-2022-kr", 50225},
        {"ks_c_5601-1987", 949}, {"big5", 950},         {"windows-1250", 1250}, {"windows-1251", 1251},
        {"windows-1252", 1252}, {"windows-1253", 1253}, {"windows-1254", 1254}, {"windows-1255", 1255},
        {"windows-1256", 1256}, {"windows-1257", 1257}, {"windows-1258", 1258}, {"windows-874", 874},
        {"tis-620", 874},      {"koi8-r", 20866},       {"koi8-u", 21866},      {"iso-8859-1", 28591},
        {"iso-8859-2", 28592}, {"iso-8859-4", 28594},   {"iso-8859-5", 28595},  {"iso-8859-6", 28596},
        {"iso-8859-7", 28597}, {"iso-8859-8", 28598},   {"iso-8859-8-i", 28598}, {"iso-8859-9", 28599},
        {"utf-8", 65001},      {"utf-7", 65000}};
    // The charset is lowered before lookup, so the keys are lower case: "UTF-8" gives 65001, while
    // "" or an unlisted name gives 1252.
    const auto it = pages.find(LowerAscii(Charset));
    return it == pages.end() ? 1252 : it->second;
}

std::string ConversationTopic(const std::string& Subject) {
    // The prefixes are stripped repeatedly, skipping blanks after each one: "Re: FW:  Lunch" gives
    // "Lunch". The bracket form needs ']' four places in and skips six characters, so "Re[3]:
    // Plan" gives "Plan".
    size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < Subject.size() && Subject[at] == ' ') ++at;
    };
    // strncasecmp reads from c_str(), so at the end of the subject it meets the terminating NUL
    // and no prefix matches.
    const auto prefix = [&](const char* p) { return !strncasecmp(Subject.c_str() + at, p, std::strlen(p)); };
    skipBlanks();
    for (;;) {
        if (prefix("RE:") || prefix("FW:")) at += 3;
        else if (prefix("FWD:")) at += 4;
        else if (prefix("RE[") && Subject.size() >= at + 6 && Subject[at + 4] == ']') at += 6;
        else break;
        skipBlanks();
    }
    return Subject.substr(at);
}

void SetArchiveProps(const std::string& ArchiveText, IMessage* Message) {
    // Empty text sets no archive property.
    if (ArchiveText.empty()) return;
    std::vector<std::string> fields;
    size_t from = 0;
    // Each pass moves past one ';', and from may reach size()+1 to end the loop. Empty fields are
    // not pushed, so later fields move up a place: "A;;C" yields A and C.
    while (from <= ArchiveText.size()) {
        size_t end = ArchiveText.find(';', from);
        if (end == std::string::npos) end = ArchiveText.size();
        if (end > from) fields.push_back(ArchiveText.substr(from, end - from));
        from = end + 1;
    }
    // Padding to five fields makes indexes 0 to 4 valid, and missing trailing fields become empty;
    // any fields past the fifth are dropped.
    fields.resize(5);
    SetArchiveProp(Message, "Archive ID", fields[0]);
    SetArchiveProp(Message, "Archived Date", fields[4]);
    SetArchiveProp(Message, "Saveset ID", fields[1]);
    SetArchiveProp(Message, "Retention Category", fields[2]);
    // Only the exact text "1" sets the attachments marker.
    if (fields[3] == "1") SetArchiveProp(Message, "EVLotus_HasAttachments", "1");
}

std::string BuildBody(const mdat* Record, const char* WorkDir, std::vector<PartView>& Parts,
                      bool& Html, std::string& Charset) {
    const MapiSettings& s = Settings();
    Html = false;
    long budget = 0;
    bool hasText = false;
    // The first pass only looks: any text part counts, but an HTML part sets Html only when it is
    // longer than 4 bytes.
    for (int i = 0; i < Record->nparts; ++i) {
        const mdat_part* p = Record->PartList[i];
        if (!p) continue;
        if (Parts[i].type == PART_TEXT) hasText = true;
        if (Parts[i].type == PART_HTML && p->Len > 4) Html = true;
    }
    // A text part goes along as a file only when both a text part and an HTML body exist, d28 is
    // set and d50 is not.
    const bool separateText = hasText && Html && s.d28 && !s.d50;
    for (int i = 0; i < Record->nparts; ++i) {
        const mdat_part* p = Record->PartList[i];
        if (!p) continue;
        // Inline parts are not counted in the budget. For example, HTML of 1000 bytes plus text of
        // 500 bytes that stays in the body gives 1756.
        if (Parts[i].type == PART_HTML || (Parts[i].type == PART_TEXT && !separateText))
            budget += p->Len + 256;
        // Text parts of 2 bytes or fewer are not turned into files. They also never reach the
        // body, because the line that skips text beside HTML applies whenever separateText holds.
        if (separateText && Parts[i].type == PART_TEXT && p->Len > 2) {
            Parts[i].type = PART_FILE;
            if (!com_FindNoCase(Parts[i].name.c_str(), ".txt", 0)) Parts[i].name = "Message Text.txt";
        }
    }
    if (budget >= kBodyBudget) {
        com_Log("VL Warning: Text size (%ld) exceeded max allowed - not converted", budget);
        // The notice stands in the body; the texts go along as files so that
        // nothing of them is lost.
        for (int i = 0; i < Record->nparts; ++i) {
            // Each assignment replaces the whole view, type and name alike.
            if (Parts[i].type == PART_TEXT) Parts[i] = {PART_FILE, "Message Text.txt"};
            else if (Parts[i].type == PART_HTML) Parts[i] = {PART_FILE, "Message Text.html"};
        }
        return kTooLong;
    }
    std::string body;
    body.reserve(static_cast<size_t>(budget));
    // running is shared by all parts and starts at 10. The first line that would bring it to the
    // budget ends that part, and later parts can still add shorter lines.
    long running = 10;
    for (int i = 0; i < Record->nparts; ++i) {
        const int type = Parts[i].type;
        if (type != PART_TEXT && type != PART_HTML && type != PART_INLINE) continue;
        // Beside an HTML body, text parts are left out unless d50 is set; inline parts still go
        // in.
        if (type == PART_TEXT && Html && !s.d50) continue;
        std::FILE* f = std::fopen(PartFilePath(WorkDir, Record, i).c_str(), "rb");
        if (!f) {
            com_Log("VL Warning: cannot open body part %d", i);
            // The break stops at the first part that will not open; the body built so far is
            // returned.
            break;
        }
        // Inline parts, and text parts kept beside HTML, are wrapped in their own html block, with
        // each line escaped and ended by <BR>.
        const bool textInHtml = Html && type != PART_HTML;
        if (textInHtml) body += "<html>\n";
        std::string line;
        while (ReadPartLine(f, line)) {
            const long n = static_cast<long>(line.size());
            if (running + n >= budget) break;
            running += n;
            // Under the html setting, the first line containing "<html>" makes the body HTML.
            // textInHtml was fixed before this part was read, so only later parts are wrapped.
            if (s.html && !Html && com_FindNoCase(line.c_str(), "<html>", 0)) Html = true;
            // Charset is filled once, from the first HTML line that names one; lines without a
            // charset leave it empty, and the search goes on.
            if (type == PART_HTML && Charset.empty()) Charset = CharsetInLine(line);
            if (textInHtml) {
                std::string text = line;
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
                body += HtmlEscaped(text) + "<BR>\n";
            } else if (type == PART_TEXT) {
                body += CrLfLine(line);
            } else {
                body += line;
            }
        }
        std::fclose(f);
        if (textInHtml) body += "</html>\n";
    }
    return body;
}

int ImportMsgFile(IMessage* Message, const std::string& Path) {
    if (!CopyMsgFileInto(Path, Message)) {
        com_Log("VL Warning: Invalid MSG file");
        return 0;
    }
    return 1;
}

WalkResult Walk_MSG(MessageWrite& W, IMessage* Message) {
    // MapiRef takes Message over, so it is released on every return, saved or not.
    MapiRef<IMessage> message(Message);
    const MapiSettings& s = Settings();
    mdat* r = W.record;
    if (s.debug) com_Log("debug: at Walk_MSG: %s", r->Subject);
    std::vector<PartView> parts = PartViews(r);

    // A .msg attachment is the message itself.
    std::string charset;
    int htmlParts = 0;
    int firstHtmlWithCharset = -1, firstHtml = -1;
    for (int i = 0; i < r->nparts; ++i) {
        const mdat_part* p = r->PartList[i];
        if (!p) continue;
        // The first .msg part that imports replaces the whole message, and nothing else from the
        // record is written.
        if (parts[i].type == PART_FILE && s.msgImport && IsMsgFile(parts[i].name) &&
            ImportMsgFile(message.get(), PartFilePath(W.workDir, r, i))) {
            // The copy keeps the marker too, so a later read passes it over.
            SPropValue marker = PropText(PR_COMMENT_A, "via VL");
            message->SetProps(1, &marker, nullptr);
            // Only a top-level message gets the item key; embedded ones never do.
            if (!W.embedded) StampItemKey(message.get(), W.itemKey);
            const HRESULT hr = message->SaveChanges(FORCE_SAVE);
            if (hr == S_OK) return WalkResult::Saved;
            LogSaveFailure(message.get(), hr);
            // A full store gets its own result, apart from other save failures.
            return hr == MAPI_E_STORE_FULL ? WalkResult::StoreFull : WalkResult::Failed;
        }
        if (parts[i].type == PART_HTML) {
            ++htmlParts;
            if (firstHtml < 0) firstHtml = i;
            if (firstHtmlWithCharset < 0 && p->Charset[0]) firstHtmlWithCharset = i;
        }
    }
    // The body is the first HTML part with a charset (else the first); every
    // other HTML part goes along as a file.
    const int bodyHtml = firstHtmlWithCharset >= 0 ? firstHtmlWithCharset : firstHtml;
    if (htmlParts > 1)
        for (int i = 0; i < r->nparts; ++i)
            if (parts[i].type == PART_HTML && i != bodyHtml) parts[i] = {PART_FILE, "HTML Attachment.html"};
    // With no HTML part, the loop does not stop early, so the last text part's charset wins.
    if (bodyHtml >= 0) charset = r->PartList[bodyHtml]->Charset;
    else
        for (int i = 0; i < r->nparts; ++i)
            if (parts[i].type == PART_TEXT) charset = r->PartList[i]->Charset;

    int codePage = 0;
    // With keepCodePage, 50220 is stored as 932; a codePage of 0 means no code page is kept.
    if (s.keepCodePage) codePage = r->CodePage == 50220 ? 932 : r->CodePage;

    WriteRecipients(r, message.get(), "SMTP", W.writeContext, codePage);
    SetArchiveProps(r->ArchiveProps, message.get());

    bool html = false;
    // Under /SMIME the body is only the notice, the parts are not rewritten, html stays false and
    // the charset stays as chosen above.
    std::string body = W.smimeFile.empty() ? BuildBody(r, W.workDir, parts, html, charset)
                                           : std::string(kEncryptedBody);
    if (!W.embedded) AppendUnidLine(r->UNID);

    // Sender.
    std::string senderName = r->SenderName;
    std::string senderAddress = r->SenderEmail;
    // This checks the record's own address, before any conversion below; noSenderIds depends on
    // it.
    const bool senderHadAt = HasAt(senderAddress);
    // An address without '@' is looked up through the write context, and only a nonempty result
    // replaces it.
    if (!senderHadAt && W.writeContext && *W.writeContext) {
        char first[256], last[256], address[256] = "";
        com_NameConvert(senderName.c_str(), W.writeContext, first, sizeof first, last, sizeof last,
                        address, sizeof address, nullptr);
        if (*address) senderAddress = address;
    }
    if (s.d1) senderName = AddressInName(senderName, senderAddress);
    if (s.d88) senderName = SwapLastFirst(senderName);
    // "EX" is used only under d33 when the final address still lacks '@'.
    const std::string addrType = s.d33 && !HasAt(senderAddress) ? "EX" : "SMTP";
    if (s.debug)
        com_Log("debug: at setProps, sender=%s, senderemail=%s, subject len=%d", senderName.c_str(),
                senderAddress.c_str(), static_cast<int>(std::strlen(r->Subject)));
    // One one-off entry id, built from the final name, type and address, serves both the sender
    // and the sent-representing entries.
    std::vector<BYTE> senderId = OneOffEntryId(senderName, addrType, senderAddress);

    // Text forms, each in a buffer of its own.
    const std::string subject = r->Subject;
    std::u16string wideSubject, wideSender, wideBody, wideTopic;
    std::string narrowSubject = subject, narrowSender = senderName, narrowBody = body;
    // In Unicode mode the subject and sender are widened, and so is the body unless it is HTML,
    // which always stays narrow. With noUnicode and keepCodePage the narrow texts are converted to
    // codePage; with noUnicode alone they keep the record's bytes.
    if (!s.noUnicode) {
        wideSubject = WideText(subject, subject.size());
        wideSender = WideText(senderName, kSenderChars);
        if (!html) wideBody = WideText(body, body.size());
    } else if (s.keepCodePage) {
        narrowSubject = CodePageText(subject, codePage);
        narrowSender = CodePageText(senderName, codePage);
        narrowBody = CodePageText(body, codePage);
    }
    // The topic is always written wide, even under noUnicode.
    wideTopic = WideText(ConversationTopic(subject), subject.size());

    LONG flagStatus = 0;
    bool icon = false;
    FollowUp(r, flagStatus, icon);
    // Under d130, a sender whose record address had no '@' gets no entry ids and no flag icon.
    const bool noSenderIds = s.d130 && !senderHadAt;
    // The checks run in order: an S/MIME file or opaque type comes first, then a signed entity,
    // then a sticky note, else IPM.Note.
    const char* messageClass = !W.smimeFile.empty() || !W.opaqueSmimeType.empty() ? "IPM.Note.SMIME"
                               : !W.signedEntityFile.empty() ? "IPM.Note.SMIME.MultipartSigned"
                               : W.stickyNote               ? "IPM.StickyNote"
                                                            : "IPM.Note";
    // A store copy keeps the code page its text came with; otherwise the charset decides, so an
    // empty charset gives 1252.
    int cpid = StoreCopy() ? CopiedCodePage(r->CodePage, charset, html) : InternetCodePage(charset);
    // A plain body with a kept code page overrides both; for example, a record page of 50220 ends
    // as 932.
    if (s.keepCodePage && !html && codePage) cpid = codePage;

    std::vector<SPropValue> props;
    props.push_back(s.noUnicode ? PropText(PR_SUBJECT_A, narrowSubject) : PropWide(PR_SUBJECT_W, wideSubject));
    if (html) props.push_back(PropText(PR_BODY_HTML_A, narrowBody));
    else props.push_back(s.noUnicode ? PropText(PR_BODY_A, narrowBody) : PropWide(PR_BODY_W, wideBody));
    props.push_back(PropLong(PR_MESSAGE_FLAGS, MSGFLAG_READ));
    props.push_back(PropText(PR_COMMENT_A, "via VL"));
    props.push_back(s.noUnicode ? PropText(PR_SENDER_NAME_A, narrowSender) : PropWide(PR_SENDER_NAME_W, wideSender));
    props.push_back(PropText(PR_MESSAGE_CLASS_A, messageClass));
    props.push_back(PropText(PR_SENDER_EMAIL_ADDRESS_A, senderAddress));
    props.push_back(PropText(PR_SENDER_ADDRTYPE_A, addrType));
    props.push_back(s.noUnicode ? PropText(PR_SENT_REPRESENTING_NAME_A, narrowSender)
                                : PropWide(PR_SENT_REPRESENTING_NAME_W, wideSender));
    props.push_back(PropText(PR_SENT_REPRESENTING_EMAIL_ADDRESS_A, senderAddress));
    props.push_back(PropText(PR_SENT_REPRESENTING_ADDRTYPE_A, addrType));
    props.push_back(PropLong(PR_IMPORTANCE, PrImportanceOfMail(*r)));
    props.push_back(PropLong(PR_PRIORITY, PrPriorityOf(r->Priority)));
    props.push_back(PropLong(PR_FLAG_STATUS, flagStatus));
    props.push_back(PropLong(PR_INTERNET_CPID, cpid));
    if (icon && !noSenderIds) props.push_back(PropLong(PR_FLAG_ICON, 6));
    if (!noSenderIds) {
        props.push_back(PropBinary(PR_SENDER_ENTRYID, senderId));
        props.push_back(PropBinary(PR_SENT_REPRESENTING_ENTRYID, senderId));
    }
    std::string receivedAs;
    // Later settings win: with all three set, the name is the hex of ItemHash, then MsgFile, then
    // the first recipient's name.
    if (s.d29 && r->nrecip > 0 && r->RecipList[0]) receivedAs = r->RecipList[0]->RecipName;
    if (s.representingAsMsgFile) receivedAs = r->MsgFile;
    if (s.dedup) receivedAs = HexOf(r->ItemHash, sizeof r->ItemHash);
    if (!receivedAs.empty()) props.push_back(PropText(PR_RCVD_REPRESENTING_NAME_A, receivedAs));
    // A message is found again by its Message-ID; the reader's stand-in for
    // a missing one is no id, unless /D27 asks for it.
    const std::string messageId = WholeMessageId(r, W.workDir);
    if (!messageId.empty() && (s.messageId || messageId != kNoMessageId))
        props.push_back(PropText(PR_INTERNET_MESSAGE_ID_A, messageId));
    std::string sourceTag = r->GroupFolder;
    if (s.srcTag) {
        // Only the part before the first space is kept, so "Mail Archive" gives "Mail"; with no
        // space, find returns npos and substr keeps the whole name.
        sourceTag = sourceTag.substr(0, sourceTag.find(' '));
        props.push_back(PropText(PR_RECEIVED_BY_NAME_A, sourceTag));
    }
    // A replied message gets the replied icon even when it was also forwarded.
    if (r->Replied) props.push_back(PropLong(PR_ICON_INDEX, 261));
    else if (r->Forwarded) props.push_back(PropLong(PR_ICON_INDEX, 262));
    props.push_back(PropWide(PR_CONVERSATION_TOPIC_W, wideTopic));
    // The headers are looked up in the parts as rewritten by BuildBody and the HTML selection
    // above.
    const std::string headers = TransportHeaders(r, parts, W.workDir);
    if (!headers.empty()) props.push_back(PropText(PR_TRANSPORT_MESSAGE_HEADERS_A, headers));
    ReplyRecipients reply = ReplyRecipientsOf(ReplyToAddresses(r, W.workDir));
    const std::u16string wideReplyNames = WideText(reply.names, reply.names.size());
    // With no reply entries, neither the entries nor the names are written.
    if (!reply.entries.empty()) {
        props.push_back(PropBinary(PR_REPLY_RECIPIENT_ENTRIES, reply.entries));
        props.push_back(s.noUnicode ? PropText(PR_REPLY_RECIPIENT_NAMES_A, reply.names)
                                    : PropWide(PR_REPLY_RECIPIENT_NAMES_W, wideReplyNames));
    }

    // All of these properties go in one call. On failure the message is released unsaved and
    // nothing further is written.
    HRESULT hr = message->SetProps(static_cast<ULONG>(props.size()), props.data(), nullptr);
    if (hr != S_OK) {
        com_Log("VL Warning: error %d in WriteExchMsg, value %lu", 4, HresultCode(hr));
        return WalkResult::Failed;
    }

    AttachInput in;
    in.WorkDir = W.workDir;
    in.WriteContext = W.writeContext;
    in.CodePage = codePage;
    in.Body = &body;
    in.smimeFile = W.smimeFile;
    in.signedEntityFile = W.signedEntityFile;
    std::string rtf;
    // Parse_AttachList sees the rewritten parts, so texts moved aside by BuildBody go as
    // attachments. It may fill rtf, and its nonzero result sets the inline-only named property.
    const int onlyInline = Parse_AttachList(r, parts, message.get(), in, rtf);
    if (s.debug) com_Log("debug: finished Parse_AttachList, hide=%d", onlyInline);
    if (!rtf.empty() && !SetRtfBody(message.get(), rtf)) com_Log("VL Warning: Set RTF failed");

    // PR_MESSAGE_FLAGS was set to read above; an unread record clears that flag here unless
    // writeAsRead is set.
    if (r->MsgUnRead && !s.writeAsRead) {
        hr = message->SetReadFlag(CLEAR_READ_FLAG);
        if (hr != S_OK) com_Log("VL Warning: return from SetReadFlag: %lu", HresultCode(hr));
    }
    SetCategories(message.get(), r->Categories);
    // A message that came without a date gets none: the time it was read is
    // not when it was sent or received, and the client shows no date.
    if (!r->DateDefaulted) {
        // One date serves as the delivery, submit, creation and deferred delivery time alike.
        SPropValue dates[] = {PropTime(PR_MESSAGE_DELIVERY_TIME, r->MsgDate), PropTime(PR_CLIENT_SUBMIT_TIME, r->MsgDate),
                              PropTime(PR_CREATION_TIME, r->MsgDate), PropTime(PR_DEFERRED_DELIVERY_TIME, r->MsgDate)};
        hr = message->SetProps(4, dates, nullptr);
        if (hr != S_OK) com_Log("VL Warning: unable to SetProps, error=%lu", HresultCode(hr));
    }
    // The named props need onlyInline, so they can only be set after the attachments are written.
    SetNamedProps(W, message.get(), onlyInline != 0);
    if (!W.embedded) StampItemKey(message.get(), W.itemKey);

    hr = message->SaveChanges(FORCE_SAVE);
    if (hr != S_OK) {
        LogSaveFailure(message.get(), hr);
        return hr == MAPI_E_STORE_FULL ? WalkResult::StoreFull : WalkResult::Failed;
    }
    // The entry id exists only after SaveChanges. Its hex is upper-cased and cut to fit UNID, and
    // MapiProps frees the fetched value.
    if (s.keepEntryIds && !W.embedded) {
        SPropValue* raw = nullptr;
        if (HrGetOneProp(message.get(), PR_ENTRYID, &raw) == S_OK) {
            MapiProps id(raw);
            std::string hex = HexOf(raw->Value.bin.lpb, raw->Value.bin.cb);
            std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::toupper(c); });
            com_strncpy(r->UNID, hex.c_str(), sizeof r->UNID - 1);
        }
    }
    // The copy is made from the saved message, with receivedAs passed along.
    if (s.msgCopies && !W.embedded) SaveMsgCopy(message.get(), receivedAs, r);
    if (s.debug) com_Log("debug: End of Walk_MSG");
    return WalkResult::Saved;
}

WalkResult WriteExchMsg(mdat* Record, const char* WriteContext, const char* WorkDir,
                        IMAPIFolder* Folder, bool StickyNote, const std::string& ItemKey) {
    const MapiSettings& s = Settings();
    if (s.debug) com_Log("debug: at WriteExchMsg (%s)", Record->Subject);
    MessageWrite w;
    w.record = Record;
    // Null arguments become "", so later code uses them without checks.
    w.workDir = WorkDir ? WorkDir : "";
    w.writeContext = WriteContext ? WriteContext : "";
    w.stickyNote = StickyNote;
    w.itemKey = ItemKey;
    // The destructor removes the encrypted temporary file on every return, including when
    // EncryptSmime fails.
    struct RemoveFile {
        std::string path;
        ~RemoveFile() {
            if (!path.empty()) std::remove(path.c_str());
        }
    } encrypted;
    // Only one S/MIME input is set, and /SMIME is checked first. The temporary name is appended
    // directly to workDir, with no separator added.
    if (s.smime) {
        encrypted.path = std::string(w.workDir) + "smime.p7m.tmp";
        if (!EncryptSmime(Record, w.workDir, w.writeContext, encrypted.path)) return WalkResult::Failed;
        w.smimeFile = encrypted.path;
    } else if (const int signedEntity = SignedEntityPart(*Record); signedEntity >= 0) {
        // Stored as it came, the signed entity still verifies when read back.
        w.signedEntityFile = PartFilePath(w.workDir, Record, signedEntity);
    } else if (IsSmimeMessage(Record, w.workDir)) {
        // An encrypted or opaque-signed message: its "smime.p7m" is the
        // content Outlook opens under this class.
        for (int i = 0; i < Record->nparts && w.opaqueSmimeType.empty(); ++i)
            if (Record->PartList[i] && Record->PartList[i]->PartType == PART_FILE &&
                strcasecmp(Record->PartList[i]->PartName, "smime.p7m") == 0)
                w.opaqueSmimeType = SmimeTypeOfFile(PartFilePath(w.workDir, Record, i).c_str());
    }
    // A null folder fails only after the S/MIME preparation; the temporary file is still removed.
    if (!Folder) return WalkResult::Failed;
    IMessage* raw = nullptr;
    // raw is filled only by a successful CreateMessage; after the third failure the function
    // returns without a message.
    for (int attempt = 1;; ++attempt) {
        const HRESULT hr = Folder->CreateMessage(nullptr, 0, &raw);
        if (hr == S_OK) break;
        if (attempt == kCreateTries) {
            com_Log("VL Warning: timeout on CreateMessage");
            return WalkResult::Failed;
        }
        com_Log("VL Warning: unable to create Exchange message, error=%lu - retrying", HresultCode(hr));
        mapi::Sleep(kCreateRetryMs);
    }
    // Walk_MSG takes raw over and releases it.
    const WalkResult result = Walk_MSG(w, raw);
    if (s.debug) com_Log("debug: ret from Walk_MSG: %d", static_cast<int>(result));
    return result;
}
