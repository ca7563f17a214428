// gw_item_bench [COUNT]: builds a post office whose mailbox folder holds
// COUNT messages (default 20000), then reads every message through the
// GroupWise stand-in by Item(i) (its class and subject text), and prints as
// JSON the items per second, the seconds of the first and the last tenth
// (equal when each call costs the same) and the peak resident memory.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "com/com_object.h"
#include "groupwise/gw_api.h"
#include "groupwise/gw_store.h"
#include "program_usage.h"

namespace {

using namespace gw;

// Peak resident memory of this program in kilobytes.
long PeakResidentKb() {
    // Reads VmHWM from /proc/self/status; "VmHWM:" is six characters, so substr(6) leaves the
    // padded number and " kB", which stol skips and stops at. Answers -1 when no such line is
    // found.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Builds the post office and a mailbox for the user "bench" below dir. It adds one user row with a
// salt and verifier from MakeVerifier and names that user the default. It then adds a root folder
// (id 1), a Mailbox folder (id 2, parent 1, type 1) and count items in folder 2. Throws when
// either database cannot be opened.
void Build(const std::string& dir, long count) {
    std::shared_ptr<Db> po, mailbox;
    if (com::Failed(Db::Open(PostOfficeFile(dir), true, &po)) ||
        com::Failed(Db::Open(MailboxFile(dir, "bench"), true, &mailbox)))
        throw std::runtime_error("cannot create the post office");
    std::string salt, verifier;
    MakeVerifier("bench", &salt, &verifier);
    Row(po->Prepare("INSERT INTO users(id, num, display, email, salt, verifier, archive)"
                    " VALUES('bench', 1, 'Bench', 'bench@example.org', ?1, ?2, '')"))
        .Blob(1, salt)
        .Blob(2, verifier)
        .Step();
    po->SetInfo("default_user", "bench");
    // The folder and item inserts run in one transaction, which Commit closes after the last item.
    Db::Transaction tx(*mailbox);
    Row(mailbox->Prepare("INSERT INTO folders(id, parent, num, name, type, shared, description)"
                         " VALUES(1, 0, 1, 'root', 0, 0, ''), (2, 1, 1, 'Mailbox', 1, 0, '')"))
        .Step();
    // Items are numbered 1 to count, each with the subject "message number i".
    for (long i = 1; i <= count; ++i)
        Row(mailbox->Prepare("INSERT INTO items(folder, num, class, box_type, subject, body, priority)"
                             " VALUES(2, ?1, 'GW.MESSAGE.MAIL', 1, ?2, 'body text', 2)"))
            .Int(1, i)
            .Text(2, "message number " + std::to_string(i))
            .Step();
    tx.Commit();
}

}  // namespace

const char* const kUsage =
    "usage: gw_item_bench [COUNT]\n"
    "Builds a GroupWise folder of COUNT messages (default 20000), reads it by\n"
    "Item(i) and prints items per second and peak memory.\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    // A missing COUNT gives 20000. A non-numeric one gives 0 through atol and is refused just
    // below.
    const long count = argc > 1 ? std::atol(argv[1]) : 20000;
    if (argc > 2 || count <= 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // mkdtemp fills in the XXXXXX of pattern in place, so the string must be writable. The
    // directory is removed at the end whether the run succeeds or throws.
    std::string pattern = (std::filesystem::temp_directory_path() / "gwbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const std::string dir = pattern + "/";
    int rc = 0;
    try {
        Build(dir, count);
        // The post office directory is set before the session object is created and logged on.
        SetPostOffice(dir);
        com::CoInitialize(nullptr);
        {
            com::Ref<IGWSession> session;
            CoCreateInstance(CLSID_GroupWiseSession, nullptr, 0, IID_IGWSession, reinterpret_cast<void**>(&session.p));
            com::Ref<IDispatch> login, folderRaw, messagesRaw;
            com::Ref<IGWAccount> account;
            com::Ref<IGWMessages> messages;
            VARIANT none, prompt;
            prompt.vt = com::VT_I2;
            prompt.iVal = 0;
            // The checks short-circuit, so a null session or a failed login stops before the
            // account is queried.
            if (!session || com::Failed(session->Login(none, none, none, prompt, none, &login.p)) ||
                com::Failed(com::Query(login.p, IID_IGWAccount, &account.p)) ||
                com::Failed(account->get_MailBox(&folderRaw.p)))
                throw std::runtime_error("cannot log on");
            com::Ref<IGWFolder> folder;
            com::Query(folderRaw.p, IID_IGWFolder, &folder.p);
            folder->get_Messages(&messagesRaw.p);
            com::Query(messagesRaw.p, IID_IGWMessages, &messages.p);
            LONG total = 0;
            messages->get_Count(&total);
            // The mark step is a tenth of the items, at least 1. For example, 20000 items give
            // 2000, while 5 items give 1, so every item is a mark.
            const long tenth = total / 10 > 0 ? total / 10 : 1;
            double firstTenth = 0, lastTenth = 0;
            const auto start = std::chrono::steady_clock::now();
            auto mark = start;
            for (LONG i = 1; i <= total; ++i) {
                VARIANT index;
                index.vt = com::VT_I4;
                index.lVal = i;
                com::Ref<IDispatch> item, subjectRaw;
                com::Ref<IGWMessage> message;
                com::Ref<IGWFormattedText> subject;
                com::Bstr cls, text;
                // Each item is fetched by its 1-based index as a VT_I4 variant, then read through
                // its message interface for its class name and subject plain text. Any failure
                // throws with the index.
                if (com::Failed(messages->Item(index, &item.p)) ||
                    com::Failed(com::Query(item.p, IID_IGWMessage, &message.p)) ||
                    com::Failed(message->get_ClassName(&cls.p)) || com::Failed(message->get_Subject(&subjectRaw.p)) ||
                    com::Failed(com::Query(subjectRaw.p, IID_IGWFormattedText, &subject.p)) ||
                    com::Failed(subject->get_PlainText(&text.p)))
                    throw std::runtime_error("item " + std::to_string(i) + " failed");
                // A span is taken at each multiple of tenth. firstTenth keeps the span ending at i
                // == tenth, and lastTenth is overwritten each time, so it ends as the span up to
                // the last multiple. With 20005 items and a tenth of 2000, the last mark is 20000,
                // and the last five items fall outside both spans.
                if (i % tenth == 0) {
                    auto now = std::chrono::steady_clock::now();
                    double span = std::chrono::duration<double>(now - mark).count();
                    if (i == tenth) firstTenth = span;
                    lastTenth = span;
                    mark = now;
                }
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("{\"items\":%d,\"seconds\":%.3f,\"items_per_second\":%.0f,\"first_tenth_seconds\":%.3f,"
                        "\"last_tenth_seconds\":%.3f,\"peak_rss_kb\":%ld}\n",
                        total, seconds, total / seconds, firstTenth, lastTenth, PeakResidentKb());
        }
        com::CoUninitialize();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gw_item_bench: %s\n", e.what());
        rc = 1;
    }
    std::filesystem::remove_all(dir);
    return rc;
}
