// What the mail reader tests share: a target that keeps what it is given
// (the record's fields and part files, nested records included) and the
// reports, over a post office seeded from tests/fixtures/mail.json.
#pragma once

#include "gw_module_fixture.h"
#include "velcore_intl.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace gw_testing {

// One part of a record: an embedded message carries nested parts and its subject and leaves bytes
// empty, while any other part carries the bytes read back from its part file.
struct Part {
    int type = -1;
    std::string name, bytes;
    std::vector<Part> nested;  // the parts of an embedded message
    std::string nestedSubject;
    std::string contentId;
};

// Copies a record's fields into owned strings at output time, so the captured mail stays readable
// after com_Deallocate_All frees the record.
struct Mail {
    std::string subject, sender, senderEmail, messageId;
    FILETIME date{};
    int priority = -1, isPrivate = -1, unread = -1;
    std::vector<std::string> recips;  // "type|name|address"
    std::vector<Part> parts;
};

// Tests reset it with capture_ = {} before each run so that statuses and written mails from
// earlier runs do not mix in.
struct Capture {
    std::vector<Mail> written;
    std::vector<int> statuses;
    int answer = 0;  // what OutputMsg answers
};

// Both callbacks dereference this without a check, so MailReaderTest::SetUp must set it before any
// ConvertFolder call.
inline Capture* gCapture = nullptr;

// Recurses into each SubMsg, so a message three levels deep yields three nested levels; only leaf
// parts are read from disk.
inline std::vector<Part> PartsOf(const mdat* r, const std::string& workDir) {
    std::vector<Part> parts;
    for (int i = 0; i < r->nparts; ++i) {
        const mdat_part* p = r->PartList[i];
        Part part{p->PartType, p->PartName, {}, {}, {}, p->ContentId};
        if (p->SubMsg) {
            part.nested = PartsOf(p->SubMsg, workDir);
            part.nestedSubject = p->SubMsg->Subject;
        } else {
            char name[64];
            // The part file is named from the record's Gen and the part's index i in PartList.
            std::snprintf(name, sizeof name, PART_FILE_FORMAT, "", r->Gen, i);
            part.bytes = ReadWholeFile(workDir + name);
            // A length mismatch fails the test under the part's name, but the part is still kept,
            // so later checks still see it.
            EXPECT_EQ(static_cast<size_t>(p->Len), part.bytes.size()) << part.name;
        }
        parts.push_back(part);
    }
    return parts;
}

// Matches OutputMsgProc and ignores its other arguments; the return value is whatever the test put
// in answer, so one test can make the target refuse or stop.
inline int CaptureOutput(mdat* r, const char*, const char* WorkDir, int) {
    Mail m{r->Subject, r->SenderName, r->SenderEmail, r->MessageId, r->MsgDate, r->Priority, r->Private,
           r->MsgUnRead, {}, PartsOf(r, WorkDir)};
    for (int i = 0; i < r->nrecip; ++i)
        m.recips.push_back(std::to_string(r->RecipList[i]->RecipType) + "|" + r->RecipList[i]->RecipName + "|" +
                           r->RecipList[i]->RecipEmail);
    gCapture->written.push_back(m);
    return gCapture->answer;
}

// Records each item's status in reporting order and always lets the reader go on.
inline int CaptureStatus(mdat*, const char*, int status, int*, int*, int*) {
    gCapture->statuses.push_back(status);
    return 0;
}

// A post office seeded from a description, once per description and program.
inline std::string Seeded(const std::string& json, const std::string& name) {
    // The directory is keyed by the name and the process id, so each test process seeds its own
    // copy and reuses it on later calls.
    const fs::path root = fs::temp_directory_path() / ("velgroupwise-" + name + "-" + std::to_string(getpid()));
    if (fs::exists(root / "po")) return (root / "po").string() + "/";
    fs::create_directories(root);
    static std::vector<fs::path> roots;
    // Registered only with the first root; at exit the handler removes every root seeded by this
    // process.
    if (roots.empty()) std::atexit([] {
        for (const fs::path& r : roots) fs::remove_all(r);
    });
    roots.push_back(root);
    // A failed seed is reported with gwseed's output, but the path is still returned, so the logon
    // that follows fails as well.
    const ProgramRun seed = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/gwseed", {json, (root / "po").string()},
                                       (root / "gwseed.log").string());
    EXPECT_EQ(seed.exitCode, 0) << seed.output;
    return (root / "po").string() + "/";
}

inline const std::string kMailJson = VELMORA_SOURCE_DIR "/modules/groupwise/tests/fixtures/mail.json";

inline FILETIME Utc(int month, int day, int year, int hour, int minute, int second) {
    FILETIME t{};
    com_Create_FileTime(month, day, year, hour, minute, second, &t);
    return t;
}

inline bool Same(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// What a part-file text writer makes of Text; it must report success.
inline std::string WrittenBy(bool (*Write)(std::string_view, std::FILE*), const std::string& Text) {
    std::FILE* file = std::tmpfile();
    if (!file) {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    EXPECT_TRUE(Write(Text, file));
    // ftell after the write gives the byte count; the file must be rewound before fread can read
    // those bytes back.
    std::string written(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(written.data(), 1, written.size(), file), written.size());
    std::fclose(file);
    return written;
}

class MailReaderTest : public GroupWiseTest {
protected:
    void SetUp() override {
        GroupWiseTest::SetUp();
        // The shared seeded post office is set before gCapture is pointed at this test's capture.
        gw::SetPostOffice(Seeded(kMailJson, "mail"));
        gCapture = &capture_;
    }

    int ConvertListed(const std::string& folder, int* count = nullptr, int* attachments = nullptr,
                      OutputMsgProc output = CaptureOutput, StatusMsgProc status = CaptureStatus,
                      const char* searchSubject = "") {
        const std::vector<std::string> folders = FolderTexts();
        for (size_t i = 0; i < folders.size(); ++i) {
            // Prefix match on "name {": for example, "Mailbox" matches "Mailbox {…" but not
            // "Mailbox2 {…". The matching index is the folder number passed to ConvertFolder.
            if (folders[i].rfind(folder + " {", 0) != 0) continue;
            mdat record{};
            int items = -1, attached = -1;
            const int answer = ConvertFolder(&record, output, static_cast<int>(i), "", searchSubject, "", "", 0, 0,
                                             nullptr, Dir().c_str(), &items, &attached, status);
            // FolderTotal is read before com_Deallocate_All releases the record.
            totalSeen_ = record.FolderTotal;
            com_Deallocate_All(&record, Dir().c_str());
            if (count) *count = items;
            if (attachments) *attachments = attached;
            return answer;
        }
        ADD_FAILURE() << folder << " is not listed";
        return -1;
    }

    // A folder of two items whose first cannot be read (the next query for
    // an object of Kind fails): it gets FirstStatus (a mail is failed, a
    // document skipped) and the reader goes on. Then a target that writes
    // nothing leaves both skipped and none counted.
    void ExpectFirstUnreadableThenNoneWritten(const std::string& folder, const char* kind, const char* warning,
                                              int firstStatus = ITEM_SKIPPED) {
        gw::Faults().failQueryInterface[kind] = 1;
        capture_ = {};
        int count = -1;
        ASSERT_EQ(ConvertListed(folder, &count), 0);
        EXPECT_EQ(capture_.statuses, (std::vector<int>{firstStatus, ITEM_CONVERTED}));
        EXPECT_EQ(count, 1);
        EXPECT_NE(Log().find(warning), std::string::npos);

        // Second pass over the same folder: after the first pass's query fault, this run finds
        // both items readable, and the target's refusal is what skips them.
        capture_ = {};
        capture_.answer = OUTPUT_NOT_WRITTEN;
        ASSERT_EQ(ConvertListed(folder, &count), 0);
        EXPECT_EQ(capture_.statuses, (std::vector<int>{ITEM_SKIPPED, ITEM_SKIPPED}));
        EXPECT_EQ(count, 0);
    }

    Capture capture_;
    // Stays -1 until a listed folder has been converted.
    int totalSeen_ = -1;
};

}  // namespace gw_testing
