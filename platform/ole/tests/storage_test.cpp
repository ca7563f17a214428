// Compound files written and read back: streams, storages and class ids in
// both sector sizes, and the refusals callers branch on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "ole/ole.h"

namespace ole {
namespace {

// Releases the held object at scope end; put hands out the pointer's address for functions that
// return an object.
template <class T>
struct Held {
    T* p = nullptr;
    ~Held() { if (p) p->Release(); }
    T* operator->() const { return p; }
    T** put() { return &p; }
};

constexpr CLSID kClass = {0x00020D0B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/ole_testXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    // Removes the whole directory with every file a test wrote.
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string dir_;
};

std::string ReadStream(IStorage* stg, const std::string& name) {
    Held<IStream> s;
    // A missing stream yields the marker "<missing>", which no test stream holds, so it is told
    // apart from an empty stream.
    if (stg->OpenStream(name, STGM_READ, s.put()) != S_OK) return "<missing>";
    std::string out;
    char buf[777];
    ULONG got = 0;
    while (s->Read(buf, sizeof buf, &got) == S_OK && got) out.append(buf, got);
    return out;
}

void WriteStream(IStorage* stg, const std::string& name, const std::string& bytes) {
    Held<IStream> s;
    // STGM_CREATE is passed here though creation replaces an existing stream regardless.
    ASSERT_EQ(stg->CreateStream(name, STGM_READWRITE | STGM_CREATE, s.put()), S_OK);
    ULONG written = 0;
    ASSERT_EQ(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
    EXPECT_EQ(written, bytes.size());
}

TEST_F(StorageTest, WritesAndReadsBothSectorSizes) {
    std::string big(70000, 'x');  // past the small-block cutoff
    for (auto [version, sector] : {std::pair<std::uint16_t, ULONG>{3, 512}, {4, 4096}}) {
        std::string path = dir_ + "/v" + std::to_string(version) + ".cfb";
        {
            STGOPTIONS opt;
            opt.usVersion = version;
            opt.ulSectorSize = sector;
            Held<IStorage> root;
            ASSERT_EQ(StgCreateStorageEx(path.c_str(), STGM_READWRITE | STGM_CREATE, STGFMT_DOCFILE, &opt, root.put()), S_OK);
            ASSERT_EQ(WriteClassStg(root.p, kClass), S_OK);
            WriteStream(root.p, "small", "hello");
            WriteStream(root.p, "big", big);
            // An empty stream is written with a write of zero bytes.
            WriteStream(root.p, "empty", "");
            Held<IStorage> sub;
            ASSERT_EQ(root->CreateStorage("sub", STGM_READWRITE, sub.put()), S_OK);
            // The bytes include 0xFF and an embedded NUL, checking that content is kept by length
            // rather than as text.
            WriteStream(sub.p, "inner", std::string("\xFF\x00z", 3));
            EXPECT_EQ(access(path.c_str(), F_OK), -1) << "nothing is written before Commit";
            // The root commits while the child storage and its streams are still open.
            ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        }
        Held<IStorage> root;
        // Reopened read-only, which the last two checks rely on.
        ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_READ, root.put()), S_OK);
        CLSID clsid{};
        ASSERT_EQ(ReadClassStg(root.p, &clsid), S_OK);
        EXPECT_TRUE(clsid == kClass);
        EXPECT_EQ(ReadStream(root.p, "small"), "hello");
        EXPECT_EQ(ReadStream(root.p, "big"), big);
        EXPECT_EQ(ReadStream(root.p, "empty"), "");
        Held<IStorage> sub;
        ASSERT_EQ(root->OpenStorage("sub", STGM_READ, sub.put()), S_OK);
        EXPECT_EQ(ReadStream(sub.p, "inner"), std::string("\xFF\x00z", 3));
        std::vector<STATSTG> list;
        ASSERT_EQ(ListElements(root.p, &list), S_OK);
        // Four elements: small, big, empty and sub.
        EXPECT_EQ(list.size(), 4u);
        for (const auto& e : list) {
            if (e.name == "big") {
                EXPECT_EQ(e.cbSize, big.size());
            }
        }
        // A read-only file refuses changes.
        Held<IStream> s;
        // The root was opened read-only, so creation is refused.
        EXPECT_EQ(root->CreateStream("new", STGM_READWRITE, s.put()), STG_E_ACCESSDENIED);
        // Opening for writing is refused as well, after the name is found.
        EXPECT_EQ(root->OpenStream("small", STGM_READWRITE, s.put()), STG_E_ACCESSDENIED);
    }
}

TEST_F(StorageTest, ModifiedFileKeepsWhatWasNotChanged) {
    std::string path = dir_ + "/m.cfb";
    {
        Held<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_READWRITE | STGM_CREATE, root.put()), S_OK);
        WriteStream(root.p, "keep", "kept");
        WriteStream(root.p, "drop", "dropped");
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    {
        Held<IStorage> root;
        ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_READWRITE, root.put()), S_OK);
        // DestroyElement lists the file's elements first, so an element only in the file can be
        // removed.
        ASSERT_EQ(root->DestroyElement("drop"), S_OK);
        WriteStream(root.p, "added", "new");
        // The rewrite copies "keep" from the old file through libgsf before renaming over it.
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    Held<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_READ, root.put()), S_OK);
    EXPECT_EQ(ReadStream(root.p, "keep"), "kept");
    EXPECT_EQ(ReadStream(root.p, "added"), "new");
    // The dropped stream is not written, so opening it fails.
    EXPECT_EQ(ReadStream(root.p, "drop"), "<missing>");
}

TEST_F(StorageTest, RefusesWhatCallersBranchOn) {
    std::string text = dir_ + "/text.msg";
    std::ofstream(text) << "not a compound file, only text";
    Held<IStorage> stg;
    // The text file opens but does not parse as a compound file.
    EXPECT_EQ(StgOpenStorage(text.c_str(), STGM_READ, stg.put()), STG_E_INVALIDHEADER);
    EXPECT_EQ(StgOpenStorage((dir_ + "/none.msg").c_str(), STGM_READ, stg.put()), STG_E_FILENOTFOUND);
    // The file exists and STGM_CREATE is not given.
    EXPECT_EQ(StgCreateDocfile(text.c_str(), STGM_READWRITE, stg.put()), STG_E_FILEALREADYEXISTS);
    STGOPTIONS odd;
    odd.usVersion = 4;
    odd.ulSectorSize = 512;
    // Version 4 needs 4096-byte sectors.
    EXPECT_EQ(StgCreateStorageEx((dir_ + "/x").c_str(), STGM_CREATE, STGFMT_DOCFILE, &odd, stg.put()), E_INVALIDARG);

    ASSERT_EQ(StgCreateDocfile((dir_ + "/ok.msg").c_str(), STGM_READWRITE | STGM_CREATE, stg.put()), S_OK);
    Held<IStream> s;
    // A slash is one of the refused characters.
    EXPECT_EQ(stg->CreateStream("a/b", STGM_READWRITE, s.put()), STG_E_INVALIDNAME);
    // 32 characters exceed the 31-unit limit.
    EXPECT_EQ(stg->CreateStream(std::string(32, 'n'), STGM_READWRITE, s.put()), STG_E_INVALIDNAME);
    stg->Release();
    // Cleared so Held does not release the storage a second time.
    stg.p = nullptr;

    // A save that cannot complete leaves no file behind.
    std::string missingDir = dir_ + "/gone/x.msg";
    // Creation succeeds because nothing touches the disk until Commit, which then fails writing
    // into a directory that does not exist.
    ASSERT_EQ(StgCreateDocfile(missingDir.c_str(), STGM_READWRITE | STGM_CREATE, stg.put()), S_OK);
    EXPECT_TRUE(Failed(stg->Commit(STGC_DEFAULT)));
    EXPECT_EQ(access(missingDir.c_str(), F_OK), -1);
}

TEST_F(StorageTest, StoragesTravelAsBytes) {
    constexpr CLSID kInner = {0x00030003, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    std::string path = dir_ + "/source.cfb";
    Held<IStorage> source;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE, source.put()), S_OK);
    ASSERT_EQ(source->SetClass(kClass), S_OK);
    WriteStream(source.p, "CONTENTS", "picture");
    {
        Held<IStorage> sub;
        ASSERT_EQ(source->CreateStorage("sub", STGM_READWRITE, sub.put()), S_OK);
        ASSERT_EQ(sub->SetClass(kInner), S_OK);
        WriteStream(sub.p, "inner", std::string(5000, 'i'));
    }
    std::string bytes;
    // The source was never committed, so the bytes come from its in-memory tree through a copy.
    ASSERT_EQ(StorageToBytes(source.p, &bytes), S_OK);
    EXPECT_EQ(bytes.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"), 0);

    Held<IStorage> back;
    ASSERT_EQ(StgOpenStorageOnBytes(bytes, back.put()), S_OK);
    STATSTG st;
    ASSERT_EQ(back->Stat(&st), S_OK);
    EXPECT_TRUE(st.clsid == kClass);
    EXPECT_EQ(ReadStream(back.p, "CONTENTS"), "picture");
    Held<IStorage> sub;
    ASSERT_EQ(back->OpenStorage("sub", STGM_READ, sub.put()), S_OK);
    ASSERT_EQ(sub->Stat(&st), S_OK);
    EXPECT_TRUE(st.clsid == kInner);
    EXPECT_EQ(ReadStream(sub.p, "inner"), std::string(5000, 'i'));
    Held<IStream> added;
    // StgOpenStorageOnBytes opens the storage read-only.
    EXPECT_EQ(back->CreateStream("new", STGM_READWRITE, added.put()), STG_E_ACCESSDENIED) << "opened read-only";

    Held<IStorage> none;
    // Bytes that do not parse give a bad header and leave the out pointer null.
    EXPECT_EQ(StgOpenStorageOnBytes("not a compound file", none.put()), STG_E_INVALIDHEADER);
    EXPECT_EQ(none.p, nullptr);
}

TEST_F(StorageTest, EnumeratorWalksInBatchesSkipsResetsAndClones) {
    // The count taken here must match the one after the block, so every object made inside has to
    // be released.
    long before = com::LiveObjects();
    {
        std::string path = dir_ + "/walk.cfb";
        Held<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE, root.put()), S_OK);
        for (const char* name : {"a", "b", "c", "d", "e"}) WriteStream(root.p, name, name);
        Held<IEnumSTATSTG> walk;
        ASSERT_EQ(root->EnumElements(0, nullptr, 0, walk.put()), S_OK);
        // Changes after the call leave the enumerator's elements alone.
        WriteStream(root.p, "late", "x");

        STATSTG batch[3];
        ULONG got = 0;
        // The first batch returns a and b.
        ASSERT_EQ(walk->Next(2, batch, &got), S_OK);
        ASSERT_EQ(got, 2u);
        EXPECT_EQ(batch[0].name + batch[1].name, "ab");
        EXPECT_EQ(batch[0].type, STGTY_STREAM);
        // Each stream holds its own one-letter name, so its size is 1.
        EXPECT_EQ(batch[0].cbSize, 1u);
        EXPECT_EQ(walk->Next(2, batch, nullptr), E_INVALIDARG) << "a batch needs a count to receive";

        Held<IEnumSTATSTG> copy;
        ASSERT_EQ(walk->Clone(copy.put()), S_OK);
        // Skips c, so the next batch of three finds only d and e.
        ASSERT_EQ(walk->Skip(1), S_OK);
        ASSERT_EQ(walk->Next(3, batch, &got), S_FALSE);
        ASSERT_EQ(got, 2u);
        EXPECT_EQ(batch[0].name + batch[1].name, "de");
        EXPECT_EQ(walk->Next(1, batch, &got), S_FALSE);
        EXPECT_EQ(got, 0u);
        // Skipping at the end returns S_FALSE.
        EXPECT_EQ(walk->Skip(1), S_FALSE);

        ASSERT_EQ(copy->Next(1, batch, nullptr), S_OK);
        // The clone was taken after a and b, so it starts at c.
        EXPECT_EQ(batch[0].name, "c") << "a clone starts where its original stood";
        ASSERT_EQ(walk->Reset(), S_OK);
        ASSERT_EQ(walk->Next(1, batch, nullptr), S_OK);
        EXPECT_EQ(batch[0].name, "a");
        // The clone outlives the enumerator it came from.
        walk.p->Release();
        walk.p = nullptr;
        EXPECT_EQ(copy->Skip(1), S_OK);
        // The clone stood at d after returning c; skipping d leaves e.
        EXPECT_EQ(copy->Next(1, batch, nullptr), S_OK);
        EXPECT_EQ(batch[0].name, "e");

        std::vector<STATSTG> all;
        ASSERT_EQ(ListElements(root.p, &all), S_OK);
        // Six: the five streams plus "late", which the snapshot did not include.
        EXPECT_EQ(all.size(), 6u);
    }
    EXPECT_EQ(com::LiveObjects(), before) << "every storage, stream and enumerator released";
}

TEST_F(StorageTest, CopyRefusesStoragesNestedTooDeep) {
    std::string path = dir_ + "/deep.cfb";
    Held<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE, root.put()), S_OK);
    IStorage* at = root.p;
    at->AddRef();
    // 70 levels exceed the copy limit of 64, so the copy refuses the chain partway down.
    for (int level = 0; level < 70; ++level) {
        IStorage* next = nullptr;
        ASSERT_EQ(at->CreateStorage("d", STGM_READWRITE, &next), S_OK);
        // The parent handle is released once the child is open; the nodes stay alive through the
        // tree.
        at->Release();
        at = next;
    }
    at->Release();
    std::string bytes;
    EXPECT_EQ(StorageToBytes(root.p, &bytes), STG_E_DOCFILECORRUPT);
    // On failure the output string is left untouched.
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace ole
