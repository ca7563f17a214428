/*
 * Gives each test its own copy of a sample post office, seeded once per program by running gwseed,
 * and points the store at that copy before starting COM. Helpers query each returned IDispatch for
 * the wanted interface. Text keeps every BSTR it builds in a shared list, and TearDown frees that
 * list before checking that no objects or strings are still live.
 */
#include "gw_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "groupwise/gw_store.h"
#include "run_program.h"

namespace gw::testing {
namespace {

namespace fs = std::filesystem;

// Every BSTR made by Text stays here until TearDown frees it, since the callee does not take the
// argument over; as a function-local static it is built on first use.
std::vector<com::BSTR>& HeldTexts() {
    static std::vector<com::BSTR> texts;
    return texts;
}

// mkdtemp replaces the XXXXXX in place in the string's buffer, so pattern becomes the new
// directory's name; the trailing slash lets callers append file names directly, as in dir() +
// "postoffice.db". An empty result means creation failed.
std::string NewTempDir() {
    std::string pattern = (fs::temp_directory_path() / "gwpo-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern + "/" : std::string();
}

// The sample post office, seeded once per test program (by gwseed, in
// another process) and copied for each test.
std::string& Sample() {
    static std::string dir;
    return dir;
}

}  // namespace

void PostOfficeTest::SetUpTestSuite() {
    // Sample() outlives each suite, so only the first suite to run seeds the post office and later
    // suites reuse it.
    if (!Sample().empty()) return;
    Sample() = NewTempDir();
    ASSERT_FALSE(Sample().empty());
    ASSERT_EQ(mapitools::testing::RunProgram({mapitools::testing::Program("gwseed"),
                                              VELMORA_SOURCE_DIR "/tools/gwseed/tests/fixtures/postoffice.json",
                                              Sample()}),
              0);
    // The sample is removed only at program exit because every test copies from it.
    std::atexit([] { fs::remove_all(Sample()); });
}

void PostOfficeTest::SetUp() {
    dir_ = NewTempDir();
    ASSERT_FALSE(dir_.empty());
    std::error_code ec;
    // A fresh recursive copy per test keeps one test's changes from reaching the next; the
    // error_code overload reports failure through ec instead of throwing.
    fs::copy(Sample(), dir_, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    SetPostOffice(dir_);
    ASSERT_EQ(com::CoInitialize(nullptr), com::S_OK);
}

void PostOfficeTest::TearDown() {
    // Held texts are freed first so the LiveStrings check can reach zero; ResetFaults and an empty
    // post office path clear what a test may have set.
    for (com::BSTR text : HeldTexts()) com::SysFreeString(text);
    HeldTexts().clear();
    com::CoUninitialize();
    ResetFaults();
    SetPostOffice("");
    EXPECT_EQ(com::LiveObjects(), 0);
    EXPECT_EQ(com::LiveStrings(), 0);
    fs::remove_all(dir_);
}

HRESULT PostOfficeTest::NewSession(bool multi, IGWSession** session) {
    // multi only chooses which interface is requested; both come back through the same IGWSession
    // pointer.
    return CoCreateInstance(CLSID_GroupWiseSession, nullptr, 0, multi ? IID_IGWMultiSession : IID_IGWSession,
                            reinterpret_cast<void**>(session));
}

HRESULT PostOfficeTest::LogOn(const std::u16string& user, const std::u16string& password, IGWAccount** account) {
    *account = nullptr;
    Ref<IGWSession> session;
    HRESULT hr = NewSession(false, &session.p);
    if (com::Failed(hr)) return hr;
    Ref<IDispatch> login;
    // An empty user passes Empty for every argument, which logs on the default user.
    hr = user.empty() ? session->Login(Empty(), Empty(), Empty(), I2(0), Empty(), &login.p)
                      : session->Login(Text(user), Empty(), Text(password), I2(0), Empty(), &login.p);
    if (com::Failed(hr)) return hr;
    // The session Ref is released on return; the account is the only reference handed back.
    return com::Query(login.p, IID_IGWAccount, account);
}

// A failed ASSERT returns early with *folder still null, and the Refs release what they hold.
void PostOfficeTest::OpenFolder(IGWAccount* account, const std::string& path, IGWFolder** folder) {
    *folder = nullptr;
    Ref<IDispatch> root;
    ASSERT_EQ(account->get_RootFolder(&root.p), com::S_OK);
    Ref<IGWFolder> current;
    ASSERT_EQ(com::Query(root.p, IID_IGWFolder, &current.p), com::S_OK);
    std::stringstream names(path);
    // Each '/'-separated name selects one level: "Cabinet/Projects" finds Cabinet among the root's
    // children, then Projects among Cabinet's.
    for (std::string name; std::getline(names, name, '/');) {
        Ref<IDispatch> raw;
        ASSERT_EQ(current->get_Folders(&raw.p), com::S_OK);
        Ref<IGWFolders> children;
        ASSERT_EQ(com::Query(raw.p, IID_IGWFolders, &children.p), com::S_OK);
        LONG count = 0;
        children->get_Count(&count);
        IGWFolder* found = nullptr;
        // Items run from 1 to Count; the first child whose Name matches is kept and every other
        // child is released at once.
        for (LONG i = 1; i <= count && !found; ++i) {
            IGWFolder* child = nullptr;
            ASSERT_EQ(ItemAs(children.p, i, IID_IGWFolder, &child), com::S_OK);
            if (Read([&](BSTR* t) { return child->get_Name(t); }) == name) found = child;
            else child->Release();
        }
        ASSERT_NE(found, nullptr) << "no folder " << name;
        // The parent's reference is dropped by hand and replaced by found, which already carries
        // one from ItemAs.
        current.p->Release();
        current.p = found;
    }
    *folder = current.p;
    // Clearing current.p hands the reference to the caller so the Ref does not release it.
    current.p = nullptr;
}

HRESULT PostOfficeTest::BookEntries(IGWAccount* account, LONG book, IGWAddressBookEntries** entries) {
    *entries = nullptr;
    Ref<IGWAddressBooks> books;
    HRESULT hr = Open(IID_IGWAddressBooks, &books.p, [&](IDispatch** o) { return account->get_AddressBooks(o); });
    if (com::Failed(hr)) return hr;
    Ref<IGWCAddressBook> found;
    // A failure at either step returns its HRESULT with *entries still null.
    if (com::Failed(hr = ItemAs(books.p, book, IID_IGWCAddressBook, &found.p))) return hr;
    return Open(IID_IGWAddressBookEntries, entries, [&](IDispatch** o) { return found->get_AddressBookEntries(o); });
}

VARIANT I4(LONG n) {
    VARIANT v;
    v.vt = com::VT_I4;
    v.lVal = n;
    return v;
}

VARIANT I2(SHORT n) {
    VARIANT v;
    v.vt = com::VT_I2;
    v.iVal = n;
    return v;
}

VARIANT Empty() { return VARIANT(); }

VARIANT Text(const std::u16string& text) {
    VARIANT v;
    v.vt = com::VT_BSTR;
    // The length is passed explicitly, so embedded NULs are kept.
    v.bstrVal = com::SysAllocStringLen(text.data(), static_cast<unsigned>(text.size()));
    HeldTexts().push_back(v.bstrVal);
    return v;
}

// Takes over the BSTR and frees it, so callers must not free it again.
std::string Utf8(BSTR text) {
    std::string out = com::Utf16ToUtf8(com::View(text));
    com::SysFreeString(text);
    return out;
}

// A missing or unreadable file yields an empty string.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace gw::testing
