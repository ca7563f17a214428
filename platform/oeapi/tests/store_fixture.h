// Each test starts from an empty store in its own temporary folder, found
// through the registry as the module finds it, and ends by checking that
// every object and string it obtained was released.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "oeapi/oeapi.h"
#include "oeapi/oeapi_faults.h"

namespace oeapi::testing {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The store through CreateStore (released by TearDown).
    IStore* store() { return store_; }
    const std::string& root() const { return root_; }
    const std::string& dir() const { return dir_; }

    LONG MakeFolder(LONG parent, const std::u16string& name);
    // Creates and commits a message; fails the test when that does not work.
    void AddMessage(LONG folder, const std::string& bytes, bool unread = false);
    // The folder's messages' sources, in walk order.
    std::vector<std::string> Sources(LONG folder);

    IStore* store_ = nullptr;
    std::string dir_, root_;
};

// A BSTR of one character per byte.
BSTR ByteString(const std::string& bytes);
// The whole source of a message, read in chunks of at most chunk characters.
HRESULT ReadSource(IMessage* message, LONG chunk, std::string* bytes);
std::string Name(IFolder* folder);

}  // namespace oeapi::testing
