#include "mail_writer.h"

#include "create_request.h"
#include "debug_copies.h"
#include "ews_clock.h"
#include "ews_dates.h"
#include "ews_session.h"
#include "item_keys.h"
#include "target_folders.h"
#include "workmail_settings.h"

#include "base64.h"
#include "codec_options.h"
#include "mime_writer.h"
#include "module.h"
#include "velcore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// With more than one message a bundle, the base64 content of a request stays
// below this estimate.
constexpr long long kBundleLimit = 23'000'000;
constexpr char kBoundarySeed[] = "Next_Item:_(A3CB49KFSA19)/00";

struct MailBundle {
    std::string workDir;     // where the bundle file lies
    int count = 0;           // messages in the bundle file
    int taken = 0;           // of them, those answered WRITE_TAKEN
    long long estimate = 0;  // bytes of base64 content
    std::vector<std::string> keys;  // the item key of each message, in order
    std::vector<std::pair<off_t, off_t>> spans;  // where each t:Message lies in the file
};
MailBundle gBundle;
bool gStickyNotes = false;  // messages go to the notes folder

std::string BundlePath() { return gBundle.workDir + "msg-in.xml"; }

void ResetBundle() {
    gBundle.count = gBundle.taken = 0;
    gBundle.estimate = 0;
    gBundle.keys.clear();
    gBundle.spans.clear();
}

// Renders the record into temprfc.tmp; its size, or -1 when it could not be
// written whole.
long long RenderMessage(mdat* Record, const std::string& WorkDir, const std::string& Path) {
    FILE* out = std::fopen(Path.c_str(), "wb");
    if (!out) {
        com_Log("VL Error: cannot create %s: %s", Path.c_str(), std::strerror(errno));
        return -1;
    }
    // The codec's base64 HTML bodies are left off: with them, the text body
    // of a message with text and HTML alternatives becomes an attachment.
    gBase64LineBreaks = 1;
    WriteMimeMsg(Record, out, kBoundarySeed, WorkDir.c_str(), "", 1);
    const long long size = ftello(out);
    if (!CloseRequest(out) || size < 0) {
        com_Log("VL Error: cannot write %s: %s", Path.c_str(), std::strerror(errno));
        return -1;
    }
    return size;
}

// The t:Message of the rendered message: its MIME content streamed from the
// file in base64, categories and the MAPI properties of the record.
bool AppendMessage(FILE* Bundle, const mdat* Record, const std::string& RenderedPath, const std::string& ItemKey) {
    FILE* in = std::fopen(RenderedPath.c_str(), "rb");
    if (!in) {
        com_Log("VL Error: cannot read %s: %s", RenderedPath.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = std::fputs("<t:Message>\n<t:MimeContent CharacterSet=\"UTF-8\">", Bundle) >= 0;
    gBase64LineBreaks = 0;
    if (ok) EncodeStreamBase64(in, Bundle, nullptr);
    gBase64LineBreaks = 1;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    ok = ok && std::fputs("</t:MimeContent>\n", Bundle) >= 0 && WriteCategories(Bundle, Record->Categories);
    char date[40];
    FormatEwsDate(date, sizeof date, Record->MsgDate);
    ok = ok && WriteTaggedProperty(Bundle, "0x0E07", "Integer", Record->MsgUnRead ? "0" : "1") &&
         WriteCreatorProperty(Bundle) && WriteItemKeyProperty(Bundle, ItemKey);
    if (ok && (Record->Replied || Record->Forwarded))
        ok = WriteTaggedProperty(Bundle, "0x1080", "Integer", Record->Replied ? "261" : "262");
    if (ok && (Record->Priority == PRIORITY_LOW || Record->Priority == PRIORITY_URGENT))
        ok = WriteTaggedProperty(Bundle, "0x0017", "Integer", Record->Priority == PRIORITY_URGENT ? "2" : "0");
    if (ok && gStickyNotes) ok = WriteTaggedProperty(Bundle, "0x001A", "String", "IPM.StickyNote");
    for (const char* tag : {"0x3007", "0x0E06", "0x0039"})
        ok = ok && WriteTaggedProperty(Bundle, tag, "SystemTime", date);
    if (ok && Record->flagged)
        ok = WriteTaggedProperty(Bundle, "0x1090", "Integer", std::to_string(std::min(Record->flagged, 2))) &&
             WriteTaggedProperty(Bundle, "0x1095", "Integer", "6");
    return ok && std::fputs("</t:Message>\n", Bundle) >= 0;
}

// Adds the rendered message to the bundle file. On a failed write the file
// is cut back to what it held, so the bundle stays whole.
bool AddToBundle(const mdat* Record, const std::string& RenderedPath, const std::string& ItemKey) {
    const std::string path = BundlePath();
    FILE* bundle = std::fopen(path.c_str(), gBundle.count ? "ab" : "wb");
    if (!bundle) {
        com_Log("VL Error: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    const off_t before = ftello(bundle);
    bool ok = before >= 0 && (gBundle.count || WriteSavedItemFolder(bundle));
    const off_t start = ok ? ftello(bundle) : -1;
    ok = ok && start >= 0 && AppendMessage(bundle, Record, RenderedPath, ItemKey);
    const off_t end = ok ? ftello(bundle) : -1;
    ok = CloseRequest(bundle) && ok && end > start;
    if (ok) {
        gBundle.spans.emplace_back(start, end);
        return true;
    }
    com_Log("VL Error: cannot write %s: %s", path.c_str(), std::strerror(errno));
    if (gBundle.count == 0 || before < 0) std::remove(path.c_str());
    else if (truncate(path.c_str(), before) != 0)
        com_Log("VL Error: cannot cut %s back: %s", path.c_str(), std::strerror(errno));
    return false;
}

// Copies Length bytes from At in From to To; false when a read or write failed.
bool CopyRange(FILE* From, off_t At, off_t Length, FILE* To) {
    if (fseeko(From, At, SEEK_SET) != 0) return false;
    char block[65536];
    while (Length > 0) {
        const size_t want = static_cast<size_t>(std::min<off_t>(Length, sizeof block));
        if (std::fread(block, 1, want, From) != want || std::fwrite(block, 1, want, To) != want) return false;
        Length -= static_cast<off_t>(want);
    }
    return true;
}

// A CreateItem body of the bundle's messages at Positions, written to Path
// from the bundle file; false when it could not be written (logged).
bool WriteResendBody(const std::vector<size_t>& Positions, const std::string& Path) {
    FILE* from = std::fopen(BundlePath().c_str(), "rb");
    FILE* to = from ? std::fopen(Path.c_str(), "wb") : nullptr;
    bool ok = from && to && CopyRange(from, 0, gBundle.spans[0].first, to);
    for (size_t i : Positions)
        ok = ok && CopyRange(from, gBundle.spans[i].first, gBundle.spans[i].second - gBundle.spans[i].first, to);
    ok = ok && std::fputs("</Items>\n", to) >= 0;
    if (from) std::fclose(from);
    if (to) ok = CloseRequest(to) && ok;
    if (!ok) com_Log("VL Error: cannot write %s: %s", Path.c_str(), std::strerror(errno));
    return ok;
}

// Before the messages at Pending are sent again: those the folder holds by
// now (its keys learned anew) are held and not sent again. A message without
// a key cannot be looked for: after a lost answer it is not sent again (it
// may be in the folder), after a server failure it is. False when the
// folder's keys could not be learned.
bool LearnWhatTheServerHolds(std::vector<size_t>& Pending, std::vector<bool>& Held, bool AnswerLost) {
    const bool keyed =
        std::any_of(Pending.begin(), Pending.end(), [](size_t i) { return !gBundle.keys[i].empty(); });
    if (keyed && !RelearnFolderKeys(gTargetFolderId, gTargetFolderPath, gBundle.workDir)) return false;
    std::vector<size_t> still;
    size_t found = 0;
    for (size_t i : Pending) {
        std::string partialId;
        if (gBundle.keys[i].empty()) {
            if (!AnswerLost) still.push_back(i);
            else com_Log("VL Warning: message %zu of the bundle may be in the folder already; not sent again", i + 1);
        } else if (FindItemKey(gTargetFolderId, gTargetFolderPath, gBundle.workDir, gBundle.keys[i], &partialId) ==
                   KeyLookup::Held) {
            Held[i] = true;
            ++found;
        } else {
            still.push_back(i);
        }
    }
    if (found) com_Log("VL Info: the folder holds %zu messages of the bundle already; they are not sent again", found);
    Pending = std::move(still);
    return true;
}

// Sends the bundle; whether the server holds each of its messages. A send
// whose answer is lost, or that the server fails, is sent again (up to /D261
// times) with only the messages the folder does not hold by then, so that
// none is stored twice.
std::vector<bool> SendBundle(const std::string& Subject) {
    std::vector<bool> held(gBundle.count, false);
    const std::string path = BundlePath(), answer = gBundle.workDir + "msg-out.xml",
                      resendPath = gBundle.workDir + "msg-resend.xml";
    FILE* bundle = std::fopen(path.c_str(), "ab");
    const bool closed = bundle && std::fputs("</Items>\n", bundle) >= 0 && CloseRequest(bundle);
    if (!closed) {
        com_Log("VL Error: cannot finish %s: %s", path.c_str(), std::strerror(errno));
        std::remove(path.c_str());
        return held;
    }
    if (gBundle.count > 1 || gWm.bundleSize > 1)
        WM_DEBUG("debug: Sending bundle of %d messages, estimated size %lld", gBundle.count, gBundle.estimate);
    if (gWm.mailDebug) KeepDebugCopy(path, "wmin" + std::to_string(NextDebugNumber("wmin")) + ".xml");
    std::vector<size_t> pending(gBundle.count);
    for (size_t i = 0; i < pending.size(); ++i) pending[i] = i;
    std::string request = path;
    for (int resend = 0; !pending.empty(); ++resend) {
        std::vector<ResponseOutcome> outcomes;
        const CreateSent sent = PostCreateItem("MessageDisposition=\"SaveOnly\"", request, answer, Subject, &outcomes);
        const bool last = sent == CreateSent::Refused || resend >= gWm.resends;
        if (sent == CreateSent::Lost)
            com_Log("VL Warning: the answer to a bundle of %zu messages was lost", pending.size());
        else if (sent != CreateSent::Answered && last && (gHTTPResponse == 507 || gHTTPResponse == 413))
            com_Log("VL Warning: unable to send message because it is too large");
        else if (sent != CreateSent::Answered && last)
            com_Log("VL Warning: unable to send message, HTTP error %ld", gHTTPResponse);
        if (sent == CreateSent::Refused) break;
        if (sent == CreateSent::Answered) {
            const size_t answered = std::min(outcomes.size(), pending.size());
            for (size_t k = 0; k < answered; ++k) {
                const size_t i = pending[k];
                held[i] = outcomes[k].success;
                if (held[i]) NoteItemKey(gTargetFolderId, gBundle.keys[i]);
                else
                    com_Log("VL Warning: the server refused message %zu of the bundle: %s", i + 1,
                            outcomes[k].code.c_str());
            }
            if (answered == pending.size()) break;
            com_Log("VL Warning: the server answered %zu of %zu messages", answered, pending.size());
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(answered));
        }
        if (last) break;
        com_Log("VL Info: retrying message (%s)", Subject.c_str());
        Clock().Wait(2 + resend);
        if (!LearnWhatTheServerHolds(pending, held, sent != CreateSent::ServerFailed) || pending.empty()) break;
        if (!WriteResendBody(pending, resendPath)) break;
        request = resendPath;
    }
    const size_t lost = static_cast<size_t>(std::count(held.begin(), held.end(), false));
    if (lost) com_Log("VL Warning: %zu messages of the bundle are not in the folder; they count as failed", lost);
    std::remove(path.c_str());
    std::remove(resendPath.c_str());
    std::remove(answer.c_str());
    return held;
}

// Tells velcore which of the messages it was answered WRITE_TAKEN for are
// held; the number lost.
int SettleTaken(const std::vector<bool>& Held, int Taken) {
    int lost = 0;
    for (int i = 0; i < Taken; ++i)
        if (!Held[i]) {
            com_TargetItemLost(i);
            ++lost;
        }
    com_TargetFlushed(0);
    if (lost) com_SetGlobal(GLOBAL_BATCHFAILED, lost, nullptr);
    return lost;
}

}  // namespace

int WriteMailMessage(mdat* Record, const std::string& WorkDir, const std::string& ItemKey) {
    const std::string rendered = WorkDir + "temprfc.tmp";
    const long long size = RenderMessage(Record, WorkDir, rendered);
    if (size < 0) {
        std::remove(rendered.c_str());
        return WRITE_ITEM_FAILED;
    }
    const long long estimate = size / 3 * 4;
    const bool limited = gWm.bundleSize > 1;
    if (limited && gBundle.count > 0 && gBundle.estimate + estimate > kBundleLimit) {
        WM_DEBUG("debug: maximum bundle size reached at message count=%d, size=%lld, sending now", gBundle.count,
                 gBundle.estimate);
        SettleTaken(SendBundle(Record->Subject), gBundle.taken);
        ResetBundle();
    }
    if (limited && estimate > kBundleLimit) {
        com_Log("VL Warning: unable to send message because it is too large");
        std::remove(rendered.c_str());
        return WRITE_ITEM_FAILED;
    }
    if (gBundle.count == 0) gBundle.workDir = WorkDir;
    const bool added = AddToBundle(Record, rendered, ItemKey);
    std::remove(rendered.c_str());
    if (!added) return WRITE_ITEM_FAILED;
    ++gBundle.count;
    gBundle.keys.push_back(ItemKey);
    gBundle.estimate += estimate;
    if (gBundle.count < gWm.bundleSize) {
        ++gBundle.taken;
        return WRITE_TAKEN;
    }
    const std::vector<bool> held = SendBundle(Record->Subject);
    SettleTaken(held, gBundle.taken);
    ResetBundle();
    return held.back() ? WRITE_OK : WRITE_ITEM_FAILED;
}

void ChooseMailClass(const std::string& FolderName) { gStickyNotes = FolderName == gWm.notesFolder; }

int FlushMailBundle() {
    if (gBundle.count == 0) return CLOSE_OK;
    const int lost = SettleTaken(SendBundle(""), gBundle.taken);
    ResetBundle();
    return lost ? CLOSE_FAILED : CLOSE_OK;
}

void DropMailBundle() {
    if (gBundle.count) std::remove(BundlePath().c_str());
    ResetBundle();
}
