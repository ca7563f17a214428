/*
 * Implements the store fixture and the helpers shared by the oeapi tests. SetUp makes a private
 * temporary directory, points the configuration and application data environment variables into
 * it, registers the store root under it, and opens the store. TearDown releases the store,
 * uninitializes COM, checks that no COM object or string is still alive, and deletes the
 * directory. The helpers wrap folder creation, committed message creation and whole-source reads,
 * so test bodies deal only in ids and byte strings.
 */
#include "store_fixture.h"

#include <stdlib.h>

#include <filesystem>

#include "com/com_object.h"
#include "oeapi/oeapi_source.h"

namespace oeapi::testing {

void StoreTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "oeapi-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the path of the directory it
    // created.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
    root_ = dir_ + "store/";
    // Set before RegisterStoreRoot, so the registry data it writes lands under this test's own
    // directory.
    setenv("VELMORA_CONFIG_DIR", dir_.c_str(), 1);
    setenv("VELMORA_APPDATA", (dir_ + "appdata").c_str(), 1);
    // Reset before the store opens, so knobs left by an earlier test cannot affect it.
    ResetFaults();
    ASSERT_TRUE(RegisterStoreRoot(root_));
    ASSERT_EQ(com::CoInitialize(nullptr), com::S_OK);
    ASSERT_EQ(CreateStore(&store_), com::S_OK);
}

void StoreTest::TearDown() {
    // The store is released before CoUninitialize and the counts are checked after both, so
    // anything a test kept shows up as a nonzero count.
    com::SafeRelease(store_);
    com::CoUninitialize();
    EXPECT_EQ(com::LiveObjects(), 0);
    EXPECT_EQ(com::LiveStrings(), 0);
    ResetFaults();
    unsetenv("VELMORA_CONFIG_DIR");
    unsetenv("VELMORA_APPDATA");
    std::filesystem::remove_all(dir_);
}

LONG StoreTest::MakeFolder(LONG parent, const std::u16string& name) {
    BSTR text = com::SysAllocString(name.c_str());
    LONG id = -1;
    // On failure the id stays -1 and the failure is recorded without stopping the test.
    EXPECT_EQ(store_->CreateFolder(parent, text, &id), com::S_OK);
    com::SysFreeString(text);
    return id;
}

void StoreTest::AddMessage(LONG folder, const std::string& bytes, bool unread) {
    IFolder* f = nullptr;
    ASSERT_EQ(store_->GetFolder(folder, &f), com::S_OK);
    BSTR text = ByteString(bytes);
    IMessage* m = nullptr;
    HRESULT hr = f->CreateMessage(text, unread ? 1 : 0, &m);
    com::SysFreeString(text);
    f->Release();
    // The string and folder are freed before the asserts, because a failing ASSERT returns at once
    // and anything still held would show up in TearDown's live counts.
    ASSERT_EQ(hr, com::S_OK);
    LONG done = 0;
    hr = m->Commit(&done);
    m->Release();
    ASSERT_EQ(hr, com::S_OK);
    // A Commit that returns S_OK but leaves done at 0 has stored nothing, so done must be 1.
    ASSERT_EQ(done, 1);
}

std::vector<std::string> StoreTest::Sources(LONG folder) {
    std::vector<std::string> out;
    IFolder* f = nullptr;
    EXPECT_EQ(store_->GetFolder(folder, &f), com::S_OK);
    // Returns an empty list when the folder cannot be opened, after recording the failure.
    if (!f) return out;
    IMessage* m = nullptr;
    for (HRESULT hr = f->GetFirstMessage(&m); hr == com::S_OK; hr = f->GetNextMessage(&m)) {
        std::string bytes;
        // A complete read ends with S_FALSE; any other answer means the source was cut short.
        EXPECT_EQ(ReadSource(m, 64000, &bytes), com::S_FALSE);
        out.push_back(bytes);
        com::SafeRelease(m);
    }
    f->Release();
    return out;
}

BSTR ByteString(const std::string& bytes) { return SourceFromBytes(bytes); }

HRESULT ReadSource(IMessage* message, LONG chunk, std::string* bytes) {
    bytes->clear();
    for (;;) {
        BSTR piece = nullptr;
        HRESULT hr = message->GetSource(chunk, &piece);
        // Loops until GetSource answers anything but S_OK: S_FALSE at the end, or an error, which
        // is passed back with bytes holding what was read so far.
        if (hr != com::S_OK) return hr;
        // Pieces may be shorter than asked, as when the chunkSize knob forces 7, but never longer.
        EXPECT_LE(com::SysStringLen(piece), static_cast<unsigned>(chunk));
        EXPECT_TRUE(AppendSourceBytes(piece, bytes));
        com::SysFreeString(piece);
    }
}

std::string Name(IFolder* folder) {
    BSTR name = nullptr;
    EXPECT_EQ(folder->GetName(&name), com::S_OK);
    std::string text = com::Utf16ToUtf8(com::View(name));
    com::SysFreeString(name);
    return text;
}

}  // namespace oeapi::testing
