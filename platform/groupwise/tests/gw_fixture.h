// Each test starts from the sample post office (seeded by gwseed in another
// process) in its own temporary directory, with COM started on the thread,
// and ends by checking that every object and string it obtained was
// released and every knob is cleared.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/com_object.h"
#include "groupwise/gw_api.h"
#include "groupwise/gw_faults.h"
#include "groupwise/gw_store.h"

namespace gw::testing {

using com::Ref;

// Argument values (plain VARIANTs: the callee does not take them over, so
// texts are kept alive by the fixture until the test ends).
VARIANT I4(LONG n);
VARIANT I2(SHORT n);
VARIANT Empty();
VARIANT Text(const std::u16string& text);


// A member that hands out an object, asked for an interface:
// Open(IID_IGWFolder, &folder.p, [&](IDispatch** o) { return x->get_RootFolder(o); }).
template <class T, class F>
HRESULT Open(const IID& iid, T** out, F&& member) {
    *out = nullptr;
    Ref<IDispatch> raw;
    HRESULT hr = member(&raw.p);
    return com::Failed(hr) ? hr : com::Query(raw.p, iid, out);
}

class PostOfficeTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    const std::string& dir() const { return dir_; }

    // A session of either kind (released by the caller).
    HRESULT NewSession(bool multi, IGWSession** session);
    // Login of a user (empty: the default user) as IGWAccount.
    HRESULT LogOn(const std::u16string& user, const std::u16string& password, IGWAccount** account);
    // The folder at a path of names below the root ("Cabinet/Projects").
    void OpenFolder(IGWAccount* account, const std::string& path, IGWFolder** folder);
    // The entries of address book n of the account (1 the system book).
    HRESULT BookEntries(IGWAccount* account, LONG book, IGWAddressBookEntries** entries);
    // Item n of a collection, asked for an interface.
    template <class T>
    HRESULT ItemAs(IGWCollection* collection, LONG n, const IID& iid, T** out) {
        Ref<IDispatch> item;
        HRESULT hr = collection->Item(I4(n), &item.p);
        if (com::Failed(hr)) return hr;
        return com::Query(item.p, iid, out);
    }

    std::string dir_;
};

// A BSTR taken over and turned into UTF-8.
std::string Utf8(BSTR text);
// A member that answers a text, read whole.
template <class F>
std::string Read(F&& member) {
    BSTR text = nullptr;
    EXPECT_EQ(member(&text), com::S_OK);
    return Utf8(text);
}

std::string ReadFileBytes(const std::string& path);

}  // namespace gw::testing
