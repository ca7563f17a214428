// Server mailboxes: the archive reached through IExchangeManageStore, the
// address book of the server, and QueryInterface on the objects.
#include <functional>

#include "profile_fixture.h"

namespace mapi::testing {
namespace {

// The archive's identifier is seeded for ann and put into mailbox DNs below. One case writes it as
// given, another in braces after a differently cased name.
constexpr char kGuid[] = "6E4A1C2B-93D1-4F0A-8B7E-2C5D9F1A3B40";
// The server's store DN stays the same in every call, and only the mailbox DN changes from case to
// case.
constexpr char kStoreDn[] = "/cn=Configuration/cn=Servers/cn=EXCH01/cn=Microsoft Private MDB";

// Each test starts with ann's mailbox seeded on EXCH01, a temporary profile logged on, an MSEMS
// service added for ann and her mailbox store opened by its display name. Teardown releases the
// store, then the session, then runs the base teardown.
class ServerTest : public ProfileFixture {
protected:
    void SetUp() override {
        ProfileFixture::SetUp();
        SeedMailbox("EXCH01", "ann", "Mailbox - Ann Example");
        ASSERT_EQ(TempLogon("VLTmpFromann", nullptr, session_), S_OK);
        ASSERT_EQ(AddService(session_.get(), "MSEMS", "Microsoft Exchange Server",
                             {Text(PR_PROFILE_UNRESOLVED_NAME, "ann"), Text(PR_PROFILE_UNRESOLVED_SERVER, "EXCH01")}),
                  S_OK);
        ASSERT_EQ(OpenStoreNamed(session_.get(), "Mailbox - Ann Example", mailbox_), S_OK);
    }
    void TearDown() override {
        mailbox_.put();
        session_.put();
        ProfileFixture::TearDown();
    }

    Ref<IMAPISession> session_;
    Ref<IMsgStore> mailbox_;
};

TEST_F(ServerTest, TheArchiveOpensThroughTheMailboxStore) {
    // An empty display name together with the identifier seeds the archive that belongs to ann,
    // next to her mailbox.
    SeedMailbox("EXCH01", "ann", "", kGuid);
    Ref<IExchangeManageStore> manage;
    ASSERT_EQ(mailbox_->QueryInterface(IID_IExchangeManageStore, reinterpret_cast<void**>(manage.put())), S_OK);
    mailbox_.put();  // the manage object keeps the store alive

    // Mailbox DNs take the form user/guid=identifier. The user and the identifier match regardless
    // of case and braces. An unknown identifier or another user gives MAPI_E_NOT_FOUND. An
    // identifier with path characters is refused as a bad parameter before any lookup.
    struct Case {
        std::string mailboxDn;
        HRESULT expected;
    } cases[] = {
        {std::string("ann/guid=") + kGuid, S_OK},
        {std::string("Ann/GUID={") + kGuid + "}", S_OK},
        {"ann/guid=00000000-0000-0000-0000-000000000000", MAPI_E_NOT_FOUND},
        {"ann/guid=../../etc", MAPI_E_INVALID_PARAMETER},
        {"bob/guid=" + std::string(kGuid), MAPI_E_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mailboxDn);
        ULONG cb = 0;
        BYTE* eid = nullptr;
        ASSERT_EQ(manage->CreateStoreEntryID(kStoreDn, c.mailboxDn.c_str(),
                                             OPENSTORE_HOME_LOGON | OPENSTORE_TAKE_OWNERSHIP, &cb, &eid),
                  c.expected);
        // A refused case gives no entry ID, so there is nothing to open.
        if (Failed(c.expected)) continue;
        BufferGuard g{eid};
        Ref<IMsgStore> archive;
        // The entry ID made by the manage object opens the archive through the very session the
        // mailbox came from.
        ASSERT_EQ(session_->OpenMsgStore(0, cb, eid, nullptr, MAPI_BEST_ACCESS, archive.put()), S_OK);
        ULONG tags[] = {PR_IPM_SUBTREE_ENTRYID, PR_DISPLAY_NAME_W};
        SPropTagArray asked{2, tags};
        ULONG count = 0;
        SPropValue* values = nullptr;
        ASSERT_EQ(archive->GetProps(&asked, 0, &count, &values), S_OK);
        BufferGuard v{values};
        // A binary entry ID for the IPM subtree shows the archive has a folder tree to browse.
        EXPECT_EQ(PROP_TYPE(values[0].ulPropTag), PT_BINARY);
        EXPECT_EQ(std::u16string(values[1].Value.lpszW), u"");  // listed as "Archive Folders" by the module
    }
}

TEST_F(ServerTest, OnlyMailboxStoresAnswerTheExchangeInterface) {
    std::string pst = dir_ + "a.pst";
    ASSERT_EQ(AddService(session_.get(), "MSUPST MS", "Personal", {Text(PR_PST_PATH, pst.c_str())}), S_OK);
    Ref<IMsgStore> personal;
    ASSERT_EQ(OpenStoreNamed(session_.get(), "Personal", personal), S_OK);
    // Pointing out at itself lets the next check see that a refusal writes nullptr instead of
    // leaving the old value.
    void* out = &out;
    EXPECT_EQ(personal->QueryInterface(IID_IExchangeManageStore, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    // Every object answers the interfaces it is and refuses the others.
    struct Case {
        const char* name;
        IUnknown* object;
        IID yes;
        IID no;
    } cases[] = {
        {"store", mailbox_.get(), IID_IMsgStore, IID_IMAPIFolder},
        {"session", session_.get(), IID_IMAPISession, IID_IMAPIProp},
        {"store as property object", personal.get(), IID_IMAPIProp, IID_IMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the object's own interface and IUnknown must hand back the same pointer. Each
        // success adds a reference, which is released at once.
        for (const IID& iid : {c.yes, IID_IUnknown}) {
            IUnknown* same = nullptr;
            ASSERT_EQ(c.object->QueryInterface(iid, reinterpret_cast<void**>(&same)), S_OK);
            EXPECT_EQ(same, c.object);
            same->Release();
        }
        // The refused interface must give E_NOINTERFACE. Out is reused here, so its value is not
        // checked again.
        EXPECT_EQ(c.object->QueryInterface(c.no, &out), E_NOINTERFACE);
    }
    Ref<IMsgServiceAdmin> services;
    // The service admin object is checked apart from the table, because it comes from the session
    // rather than from a member of this fixture.
    ASSERT_EQ(session_->AdminServices(0, services.put()), S_OK);
    Ref<IMsgServiceAdmin> again;
    EXPECT_EQ(services->QueryInterface(IID_IMsgServiceAdmin, reinterpret_cast<void**>(again.put())), S_OK);
}

TEST_F(ServerTest, TheAddressBookListsTheServersContainersAndEntries) {
    // The containers are given in the order All Rooms, then Global Address List. Bob has no SMTP
    // address, which the entries check relies on.
    std::vector<AddressContainer> book = {
        {"All Rooms", {{"Board Room", "board@example.com", "/o=Example/ou=Rooms/cn=Recipients/cn=board", "EX"}}},
        {"Global Address List",
         {{"Ann Example", "ann@example.com", "/o=Example/ou=First/cn=Recipients/cn=ann", "EX"},
          {"Bob Example", "", "/o=Example/ou=First/cn=Recipients/cn=bob", "EX"}}},
    };
    // The book is written under the lower-case server name while the service was set up for
    // EXCH01. The reads below depend on the two being matched.
    ASSERT_EQ(WriteAddressBook("exch01", book), S_OK);
    Ref<IAddrBook> ab;
    ASSERT_EQ(session_->OpenAddressBook(0, nullptr, 0, ab.put()), S_OK);
    Ref<IABContainer> root;
    ULONG type = 0;
    // An entry ID of zero bytes opens the root container of the book.
    ASSERT_EQ(ab->OpenEntry(0, nullptr, nullptr, MAPI_BEST_ACCESS, &type, reinterpret_cast<IUnknown**>(root.put())),
              S_OK);
    EXPECT_EQ(type, MAPI_ABCONT);
    Ref<IMAPITable> hierarchy;
    ASSERT_EQ(root->GetHierarchyTable(0, hierarchy.put()), S_OK);
    AllRows containers(hierarchy.get(), {PR_ENTRYID, PR_DISPLAY_NAME_A, PR_DISPLAY_TYPE});
    // The rows come in the order the book listed them, so row 1 is the global list, and its
    // display type must be DT_GLOBAL.
    ASSERT_EQ(containers.size(), 2u);
    EXPECT_STREQ(containers.at(1, 1).Value.lpszA, "Global Address List");
    EXPECT_EQ(containers.at(1, 2).Value.l, static_cast<LONG>(DT_GLOBAL));

    Ref<IABContainer> gal;
    const SBinary& id = containers.at(1, 0).Value.bin;
    // The entry ID read from row 1, column 0 is what opens the global list.
    ASSERT_EQ(ab->OpenEntry(id.cb, id.lpb, nullptr, MAPI_BEST_ACCESS, nullptr, reinterpret_cast<IUnknown**>(gal.put())),
              S_OK);
    Ref<IMAPITable> contents;
    ASSERT_EQ(gal->GetContentsTable(0, contents.put()), S_OK);
    AllRows entries(contents.get(), {PR_ENTRYID, PR_DISPLAY_NAME_A, PR_SMTP_ADDRESS_A, PR_EMAIL_ADDRESS_A});
    ASSERT_EQ(entries.size(), 2u);
    // Ann is row 0 and Bob row 1, again in the order the book gave.
    EXPECT_STREQ(entries.at(0, 1).Value.lpszA, "Ann Example");
    EXPECT_STREQ(entries.at(0, 2).Value.lpszA, "ann@example.com");
    EXPECT_STREQ(entries.at(1, 3).Value.lpszA, "/o=Example/ou=First/cn=Recipients/cn=bob");
    EXPECT_EQ(PROP_TYPE(entries.at(1, 2).ulPropTag), PT_ERROR);  // no SMTP address: the module falls back

    BYTE bogus[] = {1, 2, 3};
    // Three arbitrary bytes are refused as an entry ID rather than opening anything.
    EXPECT_EQ(ab->OpenEntry(3, bogus, nullptr, 0, nullptr, reinterpret_cast<IUnknown**>(gal.put())),
              MAPI_E_INVALID_ENTRYID);
}


// Each knob is a member of FaultKnobs, set to 1 before its call. The call must return the listed
// error and leave the knob back at 0, which shows the call it names spent it.
TEST_F(ServerTest, EachFaultKnobReachesTheCallItNames) {
    std::string pst = dir_ + "fault.pst";
    auto serviceAdmin = [&](Ref<IMsgServiceAdmin>& admin) { return session_->AdminServices(0, admin.put()); };
    struct Case {
        const char* name;
        // A pointer to member lets one loop set and read any knob through Faults().*knob.
        int FaultKnobs::*knob;
        std::function<HRESULT()> call;
        HRESULT expected;
    } cases[] = {
        {"init", &FaultKnobs::failInitialize, [] { return MAPIInitialize(nullptr); }, MAPI_E_CALL_FAILED},
        {"adminprofiles", &FaultKnobs::failAdminProfiles,
         [] {
             Ref<IProfAdmin> admin;
             return MAPIAdminProfiles(0, admin.put());
         },
         MAPI_E_CALL_FAILED},
        {"createprofile", &FaultKnobs::failCreateProfile,
         [] {
             Ref<IProfAdmin> admin;
             // This result goes unchecked because the adminprofiles knob was already spent by the
             // case before this one. The same holds for the later unchecked set-up calls.
             MAPIAdminProfiles(0, admin.put());
             return admin->CreateProfile("Refused", nullptr, 0, 0);
         },
         MAPI_E_CALL_FAILED},
        {"createprofiledenied", &FaultKnobs::deniedCreateProfile,
         [] {
             Ref<IProfAdmin> admin;
             MAPIAdminProfiles(0, admin.put());
             HRESULT hr = admin->CreateProfile("Denied", nullptr, 0, 0);
             Ref<IMAPISession> session;
             EXPECT_EQ(MAPILogonEx(0, "Denied", nullptr, 0, session.put()), S_OK);  // made all the same
             return hr;
         },
         E_ACCESSDENIED},
        {"adminservices", &FaultKnobs::failAdminServices,
         [&] {
             Ref<IMsgServiceAdmin> admin;
             // The helper keeps the session's service admin call in one place for the three cases
             // that need it.
             return serviceAdmin(admin);
         },
         MAPI_E_CALL_FAILED},
        {"servicetable", &FaultKnobs::failServiceTable,
         [&] {
             Ref<IMsgServiceAdmin> admin;
             serviceAdmin(admin);
             Ref<IMAPITable> table;
             return admin->GetMsgServiceTable(0, table.put());
         },
         MAPI_E_CALL_FAILED},
        {"createservice", &FaultKnobs::failCreateService,
         [&] { return AddService(session_.get(), "MSUPST MS", "F", {Text(PR_PST_PATH, pst.c_str())}); },
         MAPI_E_CALL_FAILED},
        {"createservicedenied", &FaultKnobs::deniedCreateService,
         [&] {
             Ref<IMsgServiceAdmin> admin;
             serviceAdmin(admin);
             return admin->CreateMsgService("MSUPST MS", "Denied", 0, 0);
         },
         E_ACCESSDENIED},
        {"configure", &FaultKnobs::failConfigure,
         [&] { return AddService(session_.get(), "MSUPST MS", "F", {Text(PR_PST_PATH, pst.c_str())}); },
         MAPI_E_EXTENDED_ERROR},
        {"logon", &FaultKnobs::failLogon,
         [] {
             Ref<IMAPISession> session;
             return MAPILogonEx(0, "VLTmpFromann", nullptr, 0, session.put());
         },
         MAPI_E_LOGON_FAILED},
        {"abwarn", &FaultKnobs::warnAddressBook,
         [&] {
             Ref<IAddrBook> ab;
             HRESULT hr = session_->OpenAddressBook(0, nullptr, 0, ab.put());
             EXPECT_NE(ab.get(), nullptr);  // the warning still gives the address book
             return hr;
         },
         MAPI_W_ERRORS_RETURNED},
        {"abfail", &FaultKnobs::failAddressBook,
         [&] {
             Ref<IAddrBook> ab;
             return session_->OpenAddressBook(0, nullptr, 0, ab.put());
         },
         MAPI_E_CALL_FAILED},
        {"managestore", &FaultKnobs::failManageStore,
         [&] {
             Ref<IExchangeManageStore> manage;
             // A refused manage interface answers E_NOINTERFACE, the same answer a store without
             // it gives.
             return mailbox_->QueryInterface(IID_IExchangeManageStore, reinterpret_cast<void**>(manage.put()));
         },
         E_NOINTERFACE},
        {"storeentryid", &FaultKnobs::failStoreEntryId,
         [&] {
             Ref<IExchangeManageStore> manage;
             mailbox_->QueryInterface(IID_IExchangeManageStore, reinterpret_cast<void**>(manage.put()));
             ULONG cb = 0;
             BYTE* eid = nullptr;
             // The mailbox DN carries no guid= part, yet the failing knob must decide the result.
             HRESULT hr = manage->CreateStoreEntryID(kStoreDn, "ann", 12, &cb, &eid);
             MAPIFreeBuffer(eid);
             return hr;
         },
         MAPI_E_CALL_FAILED},
    };
    // The createservice and configure cases make the same call. Only the knob decides which step
    // fails: creation gives MAPI_E_CALL_FAILED and configuration gives MAPI_E_EXTENDED_ERROR.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Faults().*c.knob = 1;
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_EQ(Faults().*c.knob, 0);  // spent by the call it names
    }

    // Unlike the counted knobs, this one names the store to fail and is not spent by the call. It
    // has to be cleared by hand, and the second open shows that clearing it lets the same store
    // open again.
    Faults().failOpenStore = "Mailbox - Ann Example";
    Ref<IMsgStore> store;
    EXPECT_EQ(OpenStoreNamed(session_.get(), "Mailbox - Ann Example", store), MAPI_E_CALL_FAILED);
    Faults().failOpenStore.clear();
    EXPECT_EQ(OpenStoreNamed(session_.get(), "Mailbox - Ann Example", store), S_OK);
}

}  // namespace
}  // namespace mapi::testing
