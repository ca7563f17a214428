#include "mail_writer.h"

#include "create_request.h"
#include "debug_copies.h"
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
};
MailBundle gBundle;
bool gStickyNotes = false;  // messages go to the notes folder

std::string BundlePath() { return gBundle.workDir + "msg-in.xml"; }

void ResetBundle() {
    gBundle.count = gBundle.taken = 0;
    gBundle.estimate = 0;
    gBundle.keys.clear();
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
    bool ok = before >= 0 && (gBundle.count || WriteSavedItemFolder(bundle)) &&
              AppendMessage(bundle, Record, RenderedPath, ItemKey);
    ok = CloseRequest(bundle) && ok;
    if (ok) return true;
    com_Log("VL Error: cannot write %s: %s", path.c_str(), std::strerror(errno));
    if (gBundle.count == 0 || before < 0) std::remove(path.c_str());
    else if (truncate(path.c_str(), before) != 0)
        com_Log("VL Error: cannot cut %s back: %s", path.c_str(), std::strerror(errno));
    return false;
}

// Sends the bundle; whether the server holds each of its messages.
std::vector<bool> SendBundle(const std::string& Subject) {
    std::vector<bool> held(gBundle.count, false);
    const std::string path = BundlePath(), answer = gBundle.workDir + "msg-out.xml";
    FILE* bundle = std::fopen(path.c_str(), "ab");
    const bool closed = bundle && std::fputs("</Items>\n", bundle) >= 0 && CloseRequest(bundle);
    if (!closed) {
        com_Log("VL Error: cannot finish %s: %s", path.c_str(), std::strerror(errno));
    } else {
        if (gBundle.count > 1 || gWm.bundleSize > 1)
            WM_DEBUG("debug: Sending bundle of %d messages, estimated size %lld", gBundle.count, gBundle.estimate);
        if (gWm.mailDebug) KeepDebugCopy(path, "wmin" + std::to_string(NextDebugNumber("wmin")) + ".xml");
        const std::vector<ResponseOutcome> outcomes =
            SendCreateItem("MessageDisposition=\"SaveOnly\"", path, answer, "message", Subject);
        if (outcomes.empty() && (gHTTPResponse == 507 || gHTTPResponse == 413))
            com_Log("VL Warning: unable to send message because it is too large");
        else if (outcomes.empty())
            com_Log("VL Warning: unable to send message, HTTP error %ld", gHTTPResponse);
        else if (outcomes.size() != held.size())
            com_Log("VL Warning: the server answered %zu of %zu messages; the others count as failed",
                    std::min(outcomes.size(), held.size()), held.size());
        for (size_t i = 0; i < outcomes.size() && i < held.size(); ++i) {
            held[i] = outcomes[i].success;
            if (held[i]) NoteItemKey(gTargetFolderId, gBundle.keys[i]);
            if (!held[i])
                com_Log("VL Warning: the server refused message %zu of the bundle: %s", i + 1,
                        outcomes[i].code.c_str());
        }
    }
    std::remove(path.c_str());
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
