// Each fault knob gives its answer, once per count, and the next call works
// again; VELMORA_GW_FAULTS sets the same knobs for a whole process.
#include <stdlib.h>
#include <unistd.h>

#include <functional>

#include "gw_fixture.h"
#include "run_program.h"

namespace gw::testing {
namespace {

using com::S_OK;

// Each test starts logged on as ann, with the account released in TearDown.
class FaultTest : public PostOfficeTest {
public:
    void SetUp() override {
        PostOfficeTest::SetUp();
        ASSERT_EQ(LogOn(u"ann", u"ann-secret-1", &account_.p), S_OK);
    }
    void TearDown() override {
        com::SafeRelease(account_.p);
        PostOfficeTest::TearDown();
    }

    HRESULT Messages(const std::string& folder, IGWMessages** out) {
        Ref<IGWFolder> f;
        OpenFolder(account_.p, folder, &f.p);
        Ref<IDispatch> raw;
        HRESULT hr = f->get_Messages(&raw.p);
        // A failed get_Messages is returned as is. Otherwise the result is the outcome of asking
        // the dispatch object for the messages interface.
        return com::Failed(hr) ? hr : com::Query(raw.p, IID_IGWMessages, out);
    }
    // The attachments of the first mailbox item.
    HRESULT Attachments(DIGWAttachments** out) {
        Ref<IGWMessages> messages;
        HRESULT hr = Messages("Mailbox", &messages.p);
        if (com::Failed(hr)) return hr;
        Ref<IGWMessage> m;
        if (com::Failed(hr = ItemAs(messages.p, 1, IID_IGWMessage, &m.p))) return hr;
        Ref<IDispatch> raw;
        if (com::Failed(hr = m->get_Attachments(&raw.p))) return hr;
        return com::Query(raw.p, IID_DIGWAttachments, out);
    }
    // Uses address book 2 of the logged-on account.
    HRESULT Entries(IGWAddressBookEntries** out) { return BookEntries(account_.p, 2, out); }

    Ref<IGWAccount> account_;
};

// One row per knob: set it, then the call that meets it answers `first`
// and the same call made again answers `again`.
struct KnobCase {
    const char* name;
    std::function<void(FaultKnobs&)> set;
    std::function<HRESULT(FaultTest&)> call;
    // A count knob of 1 fails only the first call, so again is S_OK. Boolean knobs (password,
    // multilogin, proxy) stay set, so both calls give the same error.
    HRESULT first, again;
};

TEST_F(FaultTest, EachKnobGivesItsAnswer) {
    const KnobCase cases[] = {
        {"password", [](FaultKnobs& k) { k.refusePassword = true; },
         [](FaultTest& t) {
             Ref<IGWAccount> a;
             // The knob refuses even the correct password.
             return t.LogOn(u"ann", u"ann-secret-1", &a.p);
         },
         GW_E_LOGIN_REFUSED, GW_E_LOGIN_REFUSED},
        {"multilogin", [](FaultKnobs& k) { k.multiLoginFails = true; },
         [](FaultTest& t) {
             Ref<IGWSession> s;
             EXPECT_EQ(t.NewSession(true, &s.p), S_OK);
             Ref<IDispatch> a;
             HRESULT hr = s->MultiLogin(Text(u"ann"), Empty(), Text(u"ann-secret-1"), I2(0), Empty(), &a.p);
             Ref<IDispatch> b;  // Login on the same session still serves
             EXPECT_EQ(s->Login(Text(u"ann"), Empty(), Text(u"ann-secret-1"), I2(0), Empty(), &b.p), S_OK);
             return hr;
         },
         com::DISP_E_EXCEPTION, com::DISP_E_EXCEPTION},
        {"proxy", [](FaultKnobs& k) { k.refuseProxy = true; },
         [](FaultTest& t) {
             Ref<IGWSession> s;
             EXPECT_EQ(t.NewSession(false, &s.p), S_OK);
             Ref<IDispatch> a, b;
             // All-empty arguments log on as the post office's default user. That gives the
             // session a logged-on user, so the proxy fails only because of the knob.
             EXPECT_EQ(s->Login(Empty(), Empty(), Empty(), I2(0), Empty(), &a.p), S_OK);
             return s->Proxy(Text(u"bob"), &b.p);
         },
         GW_E_PROXY_REFUSED, GW_E_PROXY_REFUSED},
        {"account", [](FaultKnobs& k) { k.failAccount = 1; },
         [](FaultTest& t) {
             Ref<IGWAccount> a;
             return t.LogOn(u"", u"", &a.p);
         },
         com::E_NOINTERFACE, S_OK},
        {"archive", [](FaultKnobs& k) { k.failArchive = 1; },
         [](FaultTest& t) {
             Ref<IDispatch> a;
             // The archive directory is an absolute path under the test directory.
             return t.account_->GetArchiveAccount(Text(com::Utf8ToUtf16(t.dir() + "archives/ann")), &a.p);
         },
         GW_E_NOT_FOUND, S_OK},
        {"archiveaccount", [](FaultKnobs& k) { k.failArchiveAccount = 1; },
         [](FaultTest& t) {
             Ref<IDispatch> a;
             EXPECT_EQ(t.account_->GetArchiveAccount(Text(com::Utf8ToUtf16(t.dir() + "archives/ann")), &a.p), S_OK);
             Ref<IGWAccount> archive;
             return com::Query(a.p, IID_IGWAccount, &archive.p);
         },
         com::E_NOINTERFACE, S_OK},
        {"rootfolder", [](FaultKnobs& k) { k.failRootFolder = 1; },
         [](FaultTest& t) {
             Ref<IDispatch> f;
             return t.account_->get_RootFolder(&f.p);
         },
         com::E_FAIL, S_OK},
        {"qi.folder", [](FaultKnobs& k) { k.failQueryInterface["folder"] = 1; },
         [](FaultTest& t) {
             Ref<IDispatch> root;
             EXPECT_EQ(t.account_->get_RootFolder(&root.p), S_OK);
             Ref<IGWFolder> f;
             return com::Query(root.p, IID_IGWFolder, &f.p);
         },
         com::E_NOINTERFACE, S_OK},
        {"attachsave", [](FaultKnobs& k) { k.failAttachmentSave = 1; },
         [](FaultTest& t) {
             Ref<DIGWAttachments> list;
             EXPECT_EQ(t.Attachments(&list.p), S_OK);
             Ref<IGWAttachment> a;
             EXPECT_EQ(t.ItemAs(list.p, 1, IID_IGWAttachment, &a.p), S_OK);
             com::Bstr path(com::SysAllocString(com::Utf8ToUtf16(t.dir() + "saved").c_str()));
             HRESULT hr = a->Save(path.p);
             // The file exists exactly when Save succeeded, so a failed save leaves no partial
             // file behind.
             EXPECT_EQ(::access((t.dir() + "saved").c_str(), F_OK) == 0, hr == S_OK);
             return hr;
         },
         com::STG_E_WRITEFAULT, S_OK},
        {"attachfault", [](FaultKnobs& k) { k.attachmentFaultAt = 1; },
         [](FaultTest& t) {
             Ref<DIGWAttachments> list;
             EXPECT_EQ(t.Attachments(&list.p), S_OK);
             Ref<IGWAttachment> a;
             EXPECT_EQ(t.ItemAs(list.p, 2, IID_IGWAttachment, &a.p), S_OK);
             com::Bstr name;
             return a->get_DisplayName(&name.p);
         },
         GW_E_CLIENT_FAULT, S_OK},
        {"add.folder", [](FaultKnobs& k) { k.failFolderAdd = 1; },
         [](FaultTest& t) {
             Ref<IGWFolder> cabinet;
             t.OpenFolder(t.account_.p, "Cabinet", &cabinet.p);
             Ref<IDispatch> raw, added;
             EXPECT_EQ(cabinet->get_Folders(&raw.p), S_OK);
             Ref<IGWFolders> folders;
             EXPECT_EQ(com::Query(raw.p, IID_IGWFolders, &folders.p), S_OK);
             return folders->Add(Text(u"New"), Empty(), &added.p);
         },
         com::E_FAIL, S_OK},
        {"add.message", [](FaultKnobs& k) { k.failMessageAdd = 1; },
         [](FaultTest& t) {
             Ref<IGWMessages> m;
             EXPECT_EQ(t.Messages("Calendar", &m.p), S_OK);
             Ref<IDispatch> added;
             return m->Add(Text(u"GW.MESSAGE.TASK"), I4(3), Empty(), &added.p);
         },
         com::E_FAIL, S_OK},
        {"add.entry", [](FaultKnobs& k) { k.failEntryAdd = 1; },
         [](FaultTest& t) {
             Ref<IGWAddressBookEntries> e;
             EXPECT_EQ(t.Entries(&e.p), S_OK);
             Ref<IDispatch> added;
             return e->Add(Text(u"X"), Text(u"x@example.org"), Text(u"SMTP"), I4(1), Empty(), &added.p);
         },
         com::E_FAIL, S_OK},
        {"add.field", [](FaultKnobs& k) { k.failFieldAdd["Last Name"] = 1; },
         [](FaultTest& t) {
             Ref<IGWAddressBookEntries> e;
             EXPECT_EQ(t.Entries(&e.p), S_OK);
             Ref<IGWAddressBookEntry> entry;
             EXPECT_EQ(t.ItemAs(e.p, 2, IID_IGWAddressBookEntry, &entry.p), S_OK);
             Ref<IGWFields> fields;
             EXPECT_EQ(Open(IID_IGWFields, &fields.p, [&](IDispatch** o) { return entry->get_Fields(o); }), S_OK);
             Ref<IDispatch> other, field;
             // The knob is keyed by field name, so adding "First Name" still works and only "Last
             // Name" meets it.
             EXPECT_EQ(fields->Add(Text(u"First Name"), I4(1), Text(u"Dora"), &other.p), S_OK);
             return fields->Add(Text(u"Last Name"), I4(1), Text(u"D"), &field.p);
         },
         com::E_FAIL, S_OK},
        {"allfolders", [](FaultKnobs& k) { k.allFoldersMissing = 1; },
         [](FaultTest& t) {
             Ref<IGWFolder> mailbox;
             t.OpenFolder(t.account_.p, "Mailbox", &mailbox.p);
             com::Bstr id;
             EXPECT_EQ(mailbox->get_FolderID(&id.p), S_OK);
             Ref<IDispatch> raw, found;
             EXPECT_EQ(t.account_->get_AllFolders(&raw.p), S_OK);
             Ref<IGWFolders> all;
             EXPECT_EQ(com::Query(raw.p, IID_IGWFolders, &all.p), S_OK);
             // The Mailbox's FolderID text is looked up among all folders, which the knob makes
             // fail once.
             return all->Item(Text(std::u16string(com::View(id.p))), &found.p);
         },
         GW_E_NOT_FOUND, S_OK},
    };
    for (const KnobCase& c : cases) {
        // Resets the knobs before each case, so a knob set by an earlier case, or left over after
        // its calls, cannot affect the next.
        ResetFaults();
        c.set(Faults());
        EXPECT_EQ(c.call(*this), c.first) << c.name;
        EXPECT_EQ(c.call(*this), c.again) << c.name << " again";
    }
}

TEST_F(FaultTest, VersionItemAndCountKnobs) {
    Ref<IGWSession> session;
    ASSERT_EQ(NewSession(false, &session.p), S_OK);
    // A non-zero apiMajor replaces the real major version.
    Faults().apiMajor = 1;
    LONG major = 0, minor = 0;
    ASSERT_EQ(session->get_APIVersion(&major, &minor), S_OK);
    EXPECT_EQ(major, 1);

    // The second Item call from now fails, in whichever collection.
    Ref<IGWMessages> messages;
    ASSERT_EQ(Messages("Mailbox", &messages.p), S_OK);
    Faults().failItemAt = 2;
    // The count starts when the knob is set: the first Item call succeeds, the second fails, and
    // the third works again.
    for (HRESULT expected : {S_OK, com::E_FAIL, S_OK}) {
        Ref<IDispatch> item;
        EXPECT_EQ(messages->Item(I4(1), &item.p), expected);
    }

    // A count above the real one: the items past the end answer an error.
    Faults().extraCount = 5;
    // The extra count is fixed when a collection is made, so a new one is needed. With 3 real
    // messages, 3 + 5 gives a count of 8. Item 3 succeeds, and item 4 is past the 3 real ids and
    // gives DISP_E_BADINDEX.
    com::SafeRelease(messages.p);
    ASSERT_EQ(Messages("Mailbox", &messages.p), S_OK);
    LONG count = 0;
    messages->get_Count(&count);
    EXPECT_EQ(count, 8);
    Ref<IDispatch> item;
    EXPECT_EQ(messages->Item(I4(3), &item.p), S_OK);
    com::SafeRelease(item.p);
    EXPECT_EQ(messages->Item(I4(4), &item.p), com::DISP_E_BADINDEX);
}

// Run in a child process with VELMORA_GW_FAULTS set; passes alone.
TEST(FaultEnvironmentTest, ChildReadsTheKnobList) {
    // Without the variable this test passes at once. It checks something only in the child started
    // below.
    if (!std::getenv("VELMORA_GW_FAULTS")) return;
    const FaultKnobs& k = Faults();
    EXPECT_TRUE(k.refusePassword);
    EXPECT_EQ(k.apiMajor, 1);
    // The qi.folder=2 entry arrives as a count of 2 under "folder", and "add.field.Mobile Phone"
    // under the field name with its space kept.
    EXPECT_EQ(k.failQueryInterface.at("folder"), 2);
    EXPECT_EQ(k.failFieldAdd.at("Mobile Phone"), 1);
    EXPECT_EQ(k.extraCount, 3);
    // killafterwrite in the list sets killAfterKeyPut.
    EXPECT_EQ(k.killAfterKeyPut, 2);
    EXPECT_EQ(k.killAfterAdd, 4);
    // "multilogin=x" leaves the knob off, because a value that is not a number does not set it.
    EXPECT_FALSE(k.multiLoginFails);
}

TEST(FaultEnvironmentTest, KnobsComeFromTheEnvironment) {
    char self[4096];
    // readlink does not terminate the text, so one byte is kept back for the terminator added
    // below.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    ::setenv("VELMORA_GW_FAULTS",
             "password=1,apimajor=1,qi.folder=2,add.field.Mobile Phone=1,countextra=3,killafterwrite=2,killafteradd=4,"
             "multilogin=x", 1);
    // Runs this same test binary with only the child test selected, so the child sees the variable
    // set above. An exit code of 0 means its checks passed.
    int rc = mapitools::testing::RunProgram({self, "--gtest_filter=FaultEnvironmentTest.ChildReadsTheKnobList"});
    ::unsetenv("VELMORA_GW_FAULTS");
    EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace gw::testing
