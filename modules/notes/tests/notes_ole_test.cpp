// Embedded OLE objects: packaged-file streams read within their bounds under
// cleaned names, and a compound file walked into documents and files.
#include "notes_ole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "com/com_object.h"

namespace {

namespace fs = std::filesystem;
using ole::Ref;

// Builds a packaged-file stream: six 0x01 bytes, the label and a source path made from it (each
// NUL-terminated), eight 0x02 bytes, a NUL-terminated temporary path, then `size` as its four raw
// bytes in machine byte order, then `data`. Because `size` is passed apart from `data`, a test can
// declare more bytes than actually follow.
std::string Package(const std::string& label, const std::string& data, std::uint32_t size) {
    std::string s(6, '\x01');
    s += label + '\0' + "C:\\src\\" + label + '\0' + std::string(8, '\x02') + "C:\\tmp\\x" + '\0';
    s.append(reinterpret_cast<const char*>(&size), 4);
    return s + data;
}

TEST(NotesOle, PackagesAreReadWithinTheirStream) {
    OlePackage p;
    // The trailer comes after the declared five bytes, so getting "hello" rather than
    // "hellotrailer" shows the reader stops at the declared size instead of reading to the
    // stream's end.
    const std::string stream = Package("a.txt", "hello", 5) + "trailer";
    ASSERT_TRUE(ReadOle10Native(stream, &p));
    EXPECT_EQ(p.label, "a.txt");
    EXPECT_EQ(p.data, "hello");
    EXPECT_FALSE(ReadOle10Native(Package("a.txt", "hello", 6), &p));  // size past the stream
    // The full stream here is 46 bytes (6 + "a.txt\0" 6 + source path 13 + 8 + temporary path 9 +
    // size 4), so cutting it at 20 ends inside the source path, before its NUL.
    EXPECT_FALSE(ReadOle10Native(Package("a.txt", "", 0).substr(0, 20), &p));
    // Nine bytes: six zeros, then "abc" with no NUL after it, so no label can be terminated.
    EXPECT_FALSE(ReadOle10Native(std::string("\0\0\0\0\0\0abc", 9), &p));
    EXPECT_FALSE(ReadOle10Native("", &p));
}

// By these rows, slashes, backslashes, semicolons and control characters are dropped and the colon
// is kept. Each ".." pair vanishes, so "...x" leaves ".x". A result that is empty or only "." or
// ".." falls back to "package".
TEST(NotesOle, LabelsBecomeBareNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"report.txt", "report.txt"},       {"../../etc/passwd", "etcpasswd"}, {"C:\\x\\y.txt", "C:xy.txt"},
        {"a;b.txt", "ab.txt"},              {"tab\there\n", "tabhere"},      {"", "package"},
        {"..", "package"},                  {".", "package"},                {"...x", ".x"},
    };
    // The label is streamed into the failure message so that a failing row names its input.
    for (const auto& [label, name] : cases) EXPECT_EQ(CleanPackageName(label), name) << label;
}

// An ASSERT inside a void helper returns only from the helper, so the calling test keeps running
// after a failed create or write. STGM_CREATE replaces any stream already under that name.
void PutStream(ole::IStorage* storage, const std::string& name, const std::string& data) {
    Ref<ole::IStream> stream;
    ASSERT_EQ(storage->CreateStream(name, ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE, &stream.p),
              ole::S_OK);
    ole::ULONG written = 0;
    ASSERT_EQ(stream->Write(data.data(), static_cast<ole::ULONG>(data.size()), &written), ole::S_OK);
}

// Reads every element of the compound file at `path` into a name-to-contents map, sizing each
// buffer from the element's cbSize. The map can then be compared with `word` as a whole, so any
// extra element, such as a copied sub-storage, would make the maps differ.
std::map<std::string, std::string> Streams(const std::string& path) {
    std::map<std::string, std::string> out;
    Ref<ole::IStorage> storage;
    EXPECT_EQ(ole::StgOpenStorage(path.c_str(), ole::STGM_READ | ole::STGM_SHARE_EXCLUSIVE, &storage.p), ole::S_OK);
    // A failed open has already been recorded by the EXPECT above; returning here keeps the
    // enumeration from running on a null storage.
    if (!storage) return out;
    Ref<ole::IEnumSTATSTG> elements;
    storage->EnumElements(0, nullptr, 0, &elements.p);
    ole::STATSTG e;
    ole::ULONG n = 0;
    // Asks for one element at a time and stops as soon as Next reports anything but S_OK or hands
    // back no element.
    while (elements->Next(1, &e, &n) == ole::S_OK && n == 1) {
        Ref<ole::IStream> stream;
        storage->OpenStream(e.name, ole::STGM_READ | ole::STGM_SHARE_EXCLUSIVE, &stream.p);
        std::string data(e.cbSize, '\0');
        ole::ULONG got = 0;
        stream->Read(data.data(), static_cast<ole::ULONG>(data.size()), &got);
        out[e.name] = data;
    }
    return out;
}

TEST(NotesOle, StorageWalkSavesDocumentsAndUnpacksFiles) {
    ASSERT_EQ(com::CoInitialize(nullptr), ole::S_OK);
    // mkdtemp rewrites the XXXXXX in place, which is why it gets the string's own writable buffer.
    std::string dir = (fs::temp_directory_path() / "notes-ole-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // File paths below are built by plain concatenation, and workDir receives this value with the
    // trailing slash.
    dir += "/";
    const std::string source = dir + "object.OLE";
    // "\x01" is split from "CompObj" because a hex escape would otherwise swallow the following
    // 'C' as another hex digit. The 3000-byte stream and the one-byte stream are what each
    // extracted document must contain.
    const std::map<std::string, std::string> word = {{"WordDocument", std::string(3000, 'w')}, {"\x01" "CompObj", "c"}};
    {
        Ref<ole::IStorage> root;
        ASSERT_EQ(ole::StgCreateDocfile(source.c_str(), ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE,
                                        &root.p),
                  ole::S_OK);
        // Both storages get identical streams, so the .doc and .xls extensions expected below can
        // only come from the storage names.
        for (const char* name : {"Word.Document.8", "Excel.Sheet.8"}) {
            Ref<ole::IStorage> sub;
            ASSERT_EQ(root->CreateStorage(name, ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE, &sub.p),
                      ole::S_OK);
            for (const auto& [stream, data] : word) PutStream(sub.p, stream, data);
            Ref<ole::IStorage> nested;  // sub-storages of a document are not copied
            sub->CreateStorage("ObjectPool", ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE, &nested.p);
        }
        Ref<ole::IStorage> other;
        ASSERT_EQ(root->CreateStorage("Other", ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE, &other.p),
                  ole::S_OK);
        PutStream(other.p, "\x01Ole10Native", Package("../report.txt", "packaged bytes", 14));
        PutStream(root.p, "\x01Ole10Native", Package("x.bin", "short", 900));  // size past the stream: skipped
        // The commit must happen inside this block, before `root` is released, so that the file
        // can be reopened with STGM_SHARE_EXCLUSIVE below.
        ASSERT_EQ(root->Commit(ole::STGC_DEFAULT), ole::S_OK);
    }
    std::ofstream(dir + "report.txt") << "already here";

    OleExtraction extraction;
    extraction.workDir = dir;
    {
        Ref<ole::IStorage> root;
        ASSERT_EQ(ole::StgOpenStorage(source.c_str(), ole::STGM_READ | ole::STGM_SHARE_EXCLUSIVE, &root.p), ole::S_OK);
        // The package with a bad size is skipped without making the walk return anything but 0.
        EXPECT_EQ(WalkOleStorage(root.p, extraction), 0);
    }
    std::vector<std::string> names;
    // objectList ends each name with ';'. The loop cuts at every ';', and any text after the last
    // one is not collected.
    for (size_t start = 0, end; (end = extraction.objectList.find(';', start)) != std::string::npos; start = end + 1)
        names.push_back(extraction.objectList.substr(start, end - start));
    std::sort(names.begin(), names.end());
    // The two documents are numbered in the order the walk meets them. Either one may be "Embedded
    // Document" and the other "Embedded Document 2", so both sorted orders are accepted.
    const std::vector<std::string> expected = {"Embedded Document 2.xls", "Embedded Document.doc", "report1.txt"};
    const std::vector<std::string> expectedOtherOrder = {"Embedded Document 2.doc", "Embedded Document.xls",
                                                         "report1.txt"};
    EXPECT_TRUE(names == expected || names == expectedOtherOrder) << extraction.objectList;
    for (const std::string& name : names) {
        if (name == "report1.txt") {
            std::ifstream in(dir + name, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "packaged bytes");
        } else {
            // An exact map match means only the two streams were copied and the nested ObjectPool
            // storage was not.
            EXPECT_EQ(Streams(dir + name), word) << name;
        }
    }
    // The 900-byte size ran past its five-byte stream, so nothing was written under its label.
    EXPECT_FALSE(fs::exists(dir + "x.bin"));
    fs::remove_all(dir);
    com::CoUninitialize();
}

}  // namespace
