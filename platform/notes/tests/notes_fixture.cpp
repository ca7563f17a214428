/*
 * Builds a throwaway client environment per test: SetUp makes a fresh temporary directory and sets
 * the faults string, and TearDown stops the run time, resets faults and clock, and deletes the
 * directory. Start must follow SetUp, since it writes the ID file and notes.ini into dir_ before
 * starting the run time on it. Databases are created directly through NsfStore and then opened
 * through the API while a password hook is registered. MailFixture chains these steps to leave
 * mail.nsf open as db_.
 */
#include "notes_fixture.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "notes/notes_faults.h"
#include "notes/notes_id_file.h"
#include "notes/notes_mail_design.h"

namespace notes::testing {
namespace {

// args holds the buffer capacity as an integer, a DWORD for the length, and the buffer. If the
// password does not fit, the hook passes the event on. Otherwise it copies the password without a
// terminator, sets the length and returns ERR_BSAFE_EXTERNAL_PASSWORD.
STATUS AnswerPassword(EMRECORD* record) {
    if (record->EId != EM_GETPASSWORD) return ERR_EM_CONTINUE;
    void** args = static_cast<void**>(record->Ap);
    auto capacity = reinterpret_cast<std::uintptr_t>(args[0]);
    std::string password = ClientFixture::kPassword;
    if (password.size() > capacity) return ERR_EM_CONTINUE;
    std::memcpy(args[2], password.data(), password.size());
    *static_cast<DWORD*>(args[1]) = static_cast<DWORD>(password.size());
    return ERR_BSAFE_EXTERNAL_PASSWORD;
}

}  // namespace

void ClientFixture::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "notes-XXXXXX").string();
    // mkdtemp rewrites the pattern in place, so pattern then holds the created path; the trailing
    // slash lets dir_ + name form file paths.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
    SetFaults("nosleep=1");
}

void ClientFixture::TearDown() {
    // The run time is stopped first. The faults and the clock are process-wide, so they are reset
    // before the next test starts.
    NotesTerm();
    SetFaults("");
    SetClock(nullptr);
    std::filesystem::remove_all(dir_);
}

void MailFixture::SetUp() {
    ClientFixture::SetUp();
    Start();
    CreateDatabase("mail.nsf", true);
    db_ = Open("mail.nsf");
    ASSERT_NE(db_, nullptr);
}

void MailFixture::TearDown() {
    if (db_) DatabaseClose(db_);
    ClientFixture::TearDown();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void ClientFixture::Write(const std::string& name, const std::string& text) {
    std::ofstream out(dir_ + name, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good());
}

void ClientFixture::Start(const std::string& extraIni) {
    Write("user.id", MakeIdFile("CN=Jane Doe/O=Acme", kPassword, 1000));
    // extraIni is appended as it stands, so each line in it needs its own newline.
    Write("notes.ini", "[Notes]\nDirectory=" + dir_ + "\nKeyFileName=user.id\nMailFile=mail.nsf\n" + extraIni);
    const char* argv[] = {dir_.c_str()};
    ASSERT_EQ(NotesInitExtended(1, argv), NOERROR);
}

void ClientFixture::CreateDatabase(const std::string& name, bool mail) {
    std::unique_ptr<NsfStore> store;
    ASSERT_EQ(NsfStore::Create(dir_ + name, &store), NOERROR);
    // The info text and the mail design are written inside one transaction that Commit completes.
    NsfStore::Transaction tx(*store);
    store->SetInfo("info", "Mail of Jane\n\n\nStdR85Mail");
    if (mail) AddMailDesign(*store);
    tx.Commit();
}

DBHANDLE ClientFixture::Open(const std::string& name) {
    DBHANDLE db = nullptr;
    EXPECT_EQ(TryOpen(name, &db), NOERROR);
    return db;
}

STATUS ClientFixture::TryOpen(const std::string& name, DBHANDLE* db) {
    HEMREGISTRATION hook = 0;
    // The hook is registered only around this open and then deregistered, so it does not stay
    // active. The open's status is returned whether or not it succeeded.
    EXPECT_EQ(ExtensionRegister(EM_GETPASSWORD, EM_REG_BEFORE, AnswerPassword, &hook), NOERROR);
    const STATUS opened = NSFDBOpenExtended((dir_ + name).c_str(), 128, nullptr, nullptr, db);
    ExtensionDeregister(hook);
    return opened;
}

NOTEID ClientFixture::AddDocument(DBHANDLE db, const std::string& form, const std::string& subject) {
    NOTEHANDLE note = nullptr;
    EXPECT_EQ(NSFNoteCreate(db, &note), NOERROR);
    EXPECT_EQ(NSFItemSetText(note, "Form", form.c_str(), 0xFFFF), NOERROR);
    EXPECT_EQ(NSFItemSetText(note, "Subject", subject.c_str(), 0xFFFF), NOERROR);
    EXPECT_EQ(NSFNoteUpdate(note, 0), NOERROR);
    NOTEID id = 0;
    NoteInfoGet(note, NOTE_ID, &id);
    NSFNoteClose(note);
    return id;
}

}  // namespace notes::testing
