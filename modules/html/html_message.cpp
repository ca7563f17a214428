#include "html_message.h"

#include "archive_names.h"
#include "durable_file.h"
#include "field_text.h"
#include "filetime_ticks.h"
#include "html_body_charset.h"
#include "html_csv.h"
#include "html_folder.h"
#include "html_sanitizer.h"
#include "html_state.h"
#include "html_stored_files.h"
#include "html_text.h"
#include "module.h"
#include "reader_text.h"
#include "text_util.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A Content-ID as a "cid:" URL names it: without its angle brackets.
std::string BareContentId(std::string_view id) {
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
    return std::string(id);
}

struct FlatPart {
    std::string name;
    std::string file;
    std::string contentId;
    std::string charset;  // the part's label
    int charsetMark = 0;  // PartAux1: how the codec assumed the label, 0 when declared
    int codePage = 0;     // the code page of the message the part belongs to
    int type = 0;
    int size = 0;
};

// A message's own parts and its embedded messages, each the same.
struct MessageParts {
    const mdat* record = nullptr;
    std::vector<FlatPart> own;
    std::vector<MessageParts> embedded;
};

// The record's parts as velcore lists them (every part, nested messages'
// included, in reading order), handed back to the message each belongs to.
class PartTree {
public:
    PartTree(mdat* record, const char* workDir) : record_(record), workDir_(workDir) {
        const int count = com_MDATLinear(record, workDir, 0);
        for (int i = 0; i < count; ++i) {
            char name[512], file[1024], contentId[1024];
            FlatPart p;
            if (!com_NextPart(i, name, sizeof name, file, sizeof file, &p.type, &p.size, contentId,
                              sizeof contentId, nullptr, 0))
                break;
            p.name = name;
            p.file = file;
            p.contentId = BareContentId(contentId);
            flat_.push_back(std::move(p));
        }
        size_t next = 0;
        root_ = Take(record, next);
    }
    ~PartTree() { com_MDATLinear(record_, workDir_, 1); }
    PartTree(const PartTree&) = delete;
    PartTree& operator=(const PartTree&) = delete;

    const MessageParts& Root() const { return root_; }

private:
    // The walk velcore's list follows.
    MessageParts Take(const mdat* record, size_t& next) {
        MessageParts message;
        message.record = record;
        for (int i = 0; i < record->nparts && i < MAX_PARTS; ++i) {
            const mdat_part* part = record->PartList[i];
            if (!part) continue;
            if (part->SubMsg) {
                message.embedded.push_back(Take(part->SubMsg, next));
            } else if (next < flat_.size()) {
                FlatPart& own = message.own.emplace_back(flat_[next++]);
                own.charset = FieldText(part->Charset);
                own.charsetMark = part->PartAux1 & PART_CHARSET_MARK_BITS;
                own.codePage = record->CodePage;
                // Fields a reader kept apart are no header block to show.
                if (part->PartAux1 & PART_HEADER_FIELDS_ONLY) own.type = PART_SKIP;
            }
        }
        return message;
    }

    mdat* record_;
    const char* workDir_;
    std::vector<FlatPart> flat_;
    MessageParts root_;
};

// The date an item is shown under: its message date, else (an appointment or
// a task, which has none) its start; none when neither is set. A message that
// came without a date shows none, not the time it was read.
const FILETIME* ShownDate(const mdat* r) {
    if (r->DateDefaulted) return nullptr;
    if (!com_DateIsNull(&r->MsgDate)) return &r->MsgDate;
    if (!com_DateIsNull(&r->StartDate)) return &r->StartDate;
    return nullptr;
}

// A text of the record in UTF-8. velcore's conversion of the record leaves
// out the title and the forwarders' names: a text that is not UTF-8 is read
// in the record's code page, as velcore reads the others.
std::string RecordText(const mdat* r, std::string text) {
    if (!IsUtf8(text.c_str())) BodyToUtf8(text, {"", 0, false, r->CodePage});
    return text;
}

// The text an item is shown under: its subject, else the title an
// appointment, a task or a list carries instead.
std::string ShownSubject(const mdat* r) {
    return RecordText(r, FieldText(r->Subject[0] ? r->Subject : r->ApptTitle));
}

// The date in local time: the zone's standard time, moved on by the daylight
// shift when the date falls in daylight time.
std::tm LocalDate(const FILETIME& date, int daylightShift) {
    FILETIME local{};
    com_FileTimeToLocalFileTime(&date, &local);
    if (com_DateIsDST(&date, nullptr)) com_OffsetFileTimeVal(&local, std::abs(daylightShift));
    constexpr uint64_t kUnixEpochTicks = 116444736000000000ULL;
    const uint64_t ticks = FileTimeTicks(local);
    const std::time_t t =
        ticks > kUnixEpochTicks
            ? static_cast<std::time_t>((ticks - kUnixEpochTicks) / kTicksPerSecond)
            : 0;
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

std::string DateText(const std::tm& tm) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d", kDays[tm.tm_wday % 7], tm.tm_mday,
                  kMonths[tm.tm_mon % 12], tm.tm_year + 1900);
    return text;
}

// "Name" (address), or the address velcore builds for a bare name (the name
// itself when it builds none), with angle brackets made round; as page text.
std::string AddressText(const std::string& name, const std::string& email,
                        const char* writeContext) {
    std::string text;
    if (!email.empty()) {
        text = "\"" + name + "\" (" + email + ")";
    } else {
        char first[256], last[256], address[512] = "";
        com_NameConvert(name.c_str(), writeContext ? writeContext : "", first, sizeof first, last,
                        sizeof last, address, sizeof address, nullptr);
        text = address[0] ? address : name;
    }
    ParenthesizeAddress(text);
    return HtmlEscape(text);
}

// The whole of a part file; false when it cannot be read.
bool ReadPartFile(const std::string& path, std::string& bytes) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
    const bool read = !std::ferror(in);
    std::fclose(in);
    return read;
}

// Paragraph of one part, in UTF-8 as the page is; the part file is removed
// once copied.
int WriteHtmlPart(std::FILE* out, const FlatPart& part, const char* id,
                  const InlineImages& images = {}) {
    const bool html = part.type == PART_HTML;
    std::fprintf(out, "<P ID=%s>\n", id);
    if (!html) std::fputs("<PRE>\n", out);
    std::string body;
    if (!ReadPartFile(part.file, body)) return 1;
    std::string charset;
    if (!BodyToUtf8(body, {part.charset, part.charsetMark, html, part.codePage}, &charset))
        com_Log("VL Warning: the body \"%s\" could not be converted from %s; its bytes stay as read",
                part.name.c_str(), charset.c_str());
    ReplaceNuls(body);
    if (html) {
        CopySanitizedHtmlIntoPage(body, out, images);
    } else if (std::FILE* text = body.empty() ? nullptr : fmemopen(body.data(), body.size(), "r")) {
        CopyPartIntoPage(text, out, true);
        std::fclose(text);
    }
    std::remove(part.file.c_str());
    std::fputs("\n", out);
    if (!html) std::fputs("</PRE>\n", out);
    return 0;
}

class MessageWriter {
public:
    MessageWriter(HtmlState& h, mdat* r, const char* writeContext, const char* workDir)
        : h_(h),
          r_(r),
          writeContext_(writeContext),
          workDir_(workDir),
          prefixNumber_(h.settings.prefixCounter),
          seed_(h.nameSeed) {}

    int Write() {
        ConvertTexts(r_);
        h_.workDir = workDir_ ? workDir_ : "";
        // A message an earlier run wrote that velcore did not record (the run
        // died first, or the store could not record) is not written twice.
        char key[64];
        com_CurrentItemKey(key, sizeof key);
        item_ = key;
        if (h_.settings.singleHtml) {
            if (MessageFilesHold(MessageDirectory(), item_)) return WRITE_OK;
            if (!OpenMessageFile()) return WRITE_ITEM_FAILED;
        } else if (!h_.folder.IsOpen()) {
            com_Log("VL Error: no open folder for message \"%s\"", ShownSubject(r_).c_str());
            return WRITE_ITEM_FAILED;
        } else {
            if (h_.folder.Holds(item_))
                return h_.folder.HoldsDurably(item_) ? WRITE_OK : WRITE_TAKEN;
            h_.folder.BeginBlock();
            out_ = h_.folder.Stream();
        }
        const FILETIME* shown = ShownDate(r_);
        dated_ = shown != nullptr;
        if (dated_) date_ = LocalDate(*shown, h_.daylightShift);
        const PartTree parts(r_, workDir_);
        const MessageParts& message = parts.Root();
        if (h_.settings.singleHtml)
            for (const FlatPart& p : message.own)
                if (p.type == PART_HEADERS) WriteHtmlPart(out_, p, "HEADER");
        WriteHead();
        for (const FlatPart& p : message.own) WriteAttachment(p);
        if (!h_.settings.singleHtml)
            std::fputs("------------------------------------------------------------------<BR>\n",
                       out_);
        WriteBody(message);
        for (const MessageParts& embedded : message.embedded) WriteEmbedded(embedded);
        return h_.settings.singleHtml ? FinishMessageFile() : FinishBlock();
    }

private:
    // Standard mode: the block is taken, or cut off again with the
    // attachments it stored when one of them could not be stored.
    int FinishBlock() {
        if (attachmentLost_) {
            h_.folder.AbandonBlock();
            RemoveStored();
            return WRITE_ITEM_FAILED;
        }
        if (!h_.folder.EndBlock(item_, stored_)) {
            RemoveStored();
            return WRITE_ITEM_FAILED;
        }
        ListAttachments();
        if (!h_.folder.SyncDue()) return WRITE_TAKEN;
        return SyncHtmlFolder() ? WRITE_OK : WRITE_ITEM_FAILED;
    }

    // One-file-per-message mode: the message file is put in place once it
    // and the names of its attachments last.
    int FinishMessageFile() {
        std::fputs("</BODY></HTML>\n", out_);
        if (!h_.settings.namePrefix.empty()) ++h_.settings.prefixCounter;
        const std::string temporary = TemporaryNameFor(messagePath_);
        bool written = !attachmentLost_ && SyncDirectoriesOf(stored_);
        written = CloseFileSynced(out_, temporary) && written;
        if (written && ReplaceFile(temporary, messagePath_)) {
            NoteMessageFileItem(MessageDirectory(), item_);
            ListAttachments();
            h_.attachmentList.Keep(h_.outputDir);
            return WRITE_OK;
        }
        std::remove(temporary.c_str());
        RemoveStored();
        return WRITE_ITEM_FAILED;
    }

    void RemoveStored() {
        RemoveFiles(stored_);
        stored_.clear();
    }

    void ListAttachments() {
        for (const std::string& file : movedTo_) h_.attachmentList.Add(AttachmentLine(file));
    }

    // The texts of the record and of the messages it holds in UTF-8, before
    // their part names are listed.
    void ConvertTexts(mdat* r) {
        com_CharConvert(r, workDir_);
        for (int i = 0; i < r->nparts && i < MAX_PARTS; ++i)
            if (r->PartList[i] && r->PartList[i]->SubMsg) ConvertTexts(r->PartList[i]->SubMsg);
    }

    // One-file-per-message mode: where the message file goes.
    const std::string& MessageDirectory() const {
        return h_.settings.namePrefix.empty() ? h_.messageDir : h_.outputDir;
    }

    bool OpenMessageFile() {
        const HtmlSettings& s = h_.settings;
        const std::string& dir = MessageDirectory();
        std::string name;
        if (!s.namePrefix.empty()) {
            seed_ = ++h_.nameSeed;
            name = CleanedName(
                s.namePrefix + std::to_string(prefixNumber_) + "_" + std::to_string(seed_),
                NameCleaner::DosName);
        } else {
            name = CleanedName(ShownSubject(r_), NameCleaner::DosName);
        }
        // An earlier message or run keeps its file; the name stays claimed
        // while the file is written under its temporary name.
        const std::string path = dir + h_.fileNames.ClaimForLater(dir, name + ".htm");
        // Written under a temporary name and renamed when complete.
        messagePath_ = path;
        out_ = std::fopen(TemporaryNameFor(path).c_str(), "w");
        if (!out_) {
            com_Log("VL Error: Unable to open output file %s", path.c_str());
            return false;
        }
        if (s.filesBeside) {
            filesDir_ = path.substr(0, path.size() - 4) + "_files/";
            mkdir(filesDir_.c_str(), 0777);
        }
        std::fprintf(out_, "<HTML>\n<HEAD><META CHARSET=\"UTF-8\"><TITLE>%s</TITLE>\n",
                     HtmlEscape(ShownSubject(r_)).c_str());
        return true;
    }

    // The body of one message: its HTML when it has one, else its text.
    void WriteBody(const MessageParts& message) {
        bool hasHtml = false;
        for (const FlatPart& p : message.own) hasHtml = hasHtml || (p.type == PART_HTML && p.size > 0);
        for (const FlatPart& p : message.own)
            if (p.size > 0 && p.type == (hasHtml ? PART_HTML : PART_TEXT))
                WriteHtmlPart(out_, p, "CONTENT", inlineImages_);
    }

    // An embedded message below the body of the one holding it: its head
    // lines, its attachments and its body, then the messages it holds.
    void WriteEmbedded(const MessageParts& message) {
        const mdat* r = message.record;
        std::fputs("<HR>\n<P>\nEmbedded message<BR>\n", out_);
        std::fprintf(out_, "From: %s<BR>\n",
                     AddressText(FieldText(r->SenderName), FieldText(r->SenderEmail), writeContext_).c_str());
        const FILETIME* shown = ShownDate(r);
        std::tm local{};
        if (shown) local = LocalDate(*shown, h_.daylightShift);
        WriteFields(r, shown ? &local : nullptr);
        for (const FlatPart& p : message.own) WriteAttachment(p);
        WriteBody(message);
        for (const MessageParts& embedded : message.embedded) WriteEmbedded(embedded);
    }

    void WriteHead() {
        std::fputs("</P></HEAD><BODY><HR>\n<P>\n", out_);
        std::fprintf(
            out_, "%s%s<BR>%s\n", h_.settings.singleHtml ? "From: " : kBlockHead.data(),
            AddressText(FieldText(r_->SenderName), FieldText(r_->SenderEmail), writeContext_)
                .c_str(),
            ItemMark(item_).c_str());
        WriteFields(r_, dated_ ? &date_ : nullptr);
    }

    // The head lines after the sender: subject, date, forwards, recipients.
    void WriteFields(const mdat* r, const std::tm* date) {
        std::fprintf(out_, "Subject: %s<BR>\n", HtmlEscape(ShownSubject(r)).c_str());
        if (date)
            std::fprintf(out_, "Date: %s %02d:%02d:00<BR>\n", DateText(*date).c_str(), date->tm_hour,
                         date->tm_min);
        else
            std::fputs("Date: <BR>\n", out_);
        for (int i = 0; i < r->nforward && i < MAX_FORWARDS; ++i)
            if (const mdat_forward* f = r->ForwardList[i])
                std::fprintf(out_, "Forwarded by: %s<BR>\n",
                             HtmlEscape(RecordText(r, FieldText(f->FwdName))).c_str());
        for (int i = 0; i < r->nrecip && i < MAX_RECIPS; ++i) {
            const mdat_recip* rc = r->RecipList[i];
            if (!rc) continue;
            const char* label = rc->RecipType == RECIP_TO    ? "To"
                                : rc->RecipType == RECIP_CC  ? "cc"
                                : rc->RecipType == RECIP_BCC ? "bcc"
                                                             : nullptr;
            if (label)
                std::fprintf(
                    out_, "%s: %s<BR>\n", label,
                    AddressText(FieldText(rc->RecipName), FieldText(rc->RecipEmail), writeContext_)
                        .c_str());
        }
        std::fputs("<BR>\n", out_);
    }

    // An empty file is still an attachment; other empty parts go. An
    // attachment that cannot be stored, or not made to last, loses the
    // message: a message missing one is no copy of the source.
    void WriteAttachment(const FlatPart& p) {
        if (p.type != PART_FILE) {
            if (p.size == 0) std::remove(p.file.c_str());
            return;
        }
        if (attachmentLost_) return;
        const std::string dir = filesDir_.empty() ? h_.attachDir : filesDir_;
        char moved[4096];
        const std::string name = h_.fileNames.Claim(dir, p.name);
        errno = 0;
        if (!com_Smart_Rename(p.file.c_str(), workDir_, dir.c_str(), name.c_str(), moved,
                              sizeof moved)) {
            LogFileError("store an attachment as", dir + name, errno ? errno : EIO);
            attachmentLost_ = true;
            return;
        }
        std::string path = moved;
        movedTo_.push_back(path);
        std::string fileName = path.substr(path.rfind('/') + 1);
        if (!h_.settings.namePrefix.empty()) {
            fileName = PrefixedName(dir, fileName, path);
            path = dir + fileName;
        }
        stored_.push_back(path);
        if (!SyncStoredFile(path)) {
            attachmentLost_ = true;
            return;
        }
        const std::string& base = filesDir_.empty() ? h_.linkBase : filesDir_;
        const std::string link = "file:" + velcore::PercentEncoded(base + fileName, "/");
        std::fprintf(out_, "File item: <A HREF=\"%s\">%s</A> (%ld)<BR>\n", link.c_str(),
                     HtmlEscape(p.name).c_str(), static_cast<long>(p.size));
        // The body, written after its attachments, shows an inline image
        // from this file.
        if (!p.contentId.empty()) inlineImages_.emplace(p.contentId, link);
    }

    // Renames a moved attachment after the message's numbers; answers the
    // name it ends up with.
    std::string PrefixedName(const std::string& dir, const std::string& fileName,
                             const std::string& path) {
        HtmlSettings& s = h_.settings;
        std::string wanted;
        if (fileName == "Outlook Message.msg") {
            wanted =
                s.namePrefix + std::to_string(prefixNumber_) + "_" + std::to_string(seed_) + ".msg";
        } else {
            ++s.prefixCounter;
            wanted = s.namePrefix + std::to_string(s.prefixCounter) + "_" +
                     std::to_string(h_.nameSeed) + "_" + fileName;
        }
        wanted = CleanedName(wanted, NameCleaner::DosName);
        if (std::rename(path.c_str(), (dir + wanted).c_str()) != 0) return fileName;
        return wanted;
    }

    std::string AttachmentLine(const std::string& path) const {
        char day[32] = "";
        if (dated_)
            std::snprintf(day, sizeof day, "%d/%d/%d", date_.tm_mon + 1, date_.tm_mday,
                          date_.tm_year + 1900);
        return CsvField(FieldText(r_->SenderName), ';') + "; " + CsvField(ShownSubject(r_), ';') +
               "; " + day + "; " + CsvField(path, ';') + "\n";
    }

    HtmlState& h_;
    mdat* r_;
    const char* writeContext_;
    const char* workDir_;
    int prefixNumber_;  // the prefix counter and name seed this message is named by
    int seed_;
    std::FILE* out_ = nullptr;
    std::string messagePath_;  // one-file-per-message mode: the message's file
    std::string item_;         // velcore's key of the item, in its head line
    std::string filesDir_;  // /D109: "<message>_files/"
    std::vector<std::string> stored_;   // the attachments this message stored
    std::vector<std::string> movedTo_;  // where they were moved, before a prefix renamed them
    bool attachmentLost_ = false;      // an attachment could not be stored
    InlineImages inlineImages_;  // Content-ID to link of the attachments written so far
    std::tm date_{};
    bool dated_ = false;
};

}  // namespace

void ParenthesizeAddress(std::string& text) {
    const size_t open = text.find('<'), close = text.find('>');
    if (open == std::string::npos || close == std::string::npos) return;
    text[open] = '(';
    text[close] = ')';
}

int WriteHtmlMessage(mdat* Record, const char* WriteContext, const char* WorkDir) {
    return MessageWriter(Html(), Record, WriteContext, WorkDir).Write();
}
