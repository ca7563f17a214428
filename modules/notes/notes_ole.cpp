// Embedded OLE objects: the object's compound file is walked; documents are
// copied stream by stream into compound files of their own, packaged files
// written out under a cleaned, unused name.
#include "notes_ole.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "com/com_object.h"
#include "notes/notes_cd_layout.h"
#include "notes/notes_ole_object.h"
#include "notes/notes_rich_text.h"
#include "notes_rich_items.h"
#include "velcore.h"

using namespace notes;
using ole::HRESULT;
using ole::Ref;

namespace {

// Longest object name taken from a record, whatever the record's own length fields say.
constexpr size_t kMaxObjectName = 255;

// A result as the log lines show it: unsigned decimal.
std::string Code(HRESULT hr) { return std::to_string(static_cast<unsigned long>(static_cast<std::uint32_t>(hr))); }

// A stream's bytes, read whole.
HRESULT ReadWhole(ole::IStorage* storage, const std::string& name, std::string* bytes) {
    Ref<ole::IStream> stream;
    HRESULT hr = storage->OpenStream(name, ole::STGM_READ | ole::STGM_SHARE_EXCLUSIVE, &stream.p);
    if (ole::Failed(hr)) return hr;
    bytes->clear();
    char buffer[65536];
    for (;;) {
        ole::ULONG got = 0;
        hr = stream->Read(buffer, sizeof buffer, &got);
        if (ole::Failed(hr)) return hr;
        bytes->append(buffer, got);
        // A short read ends the stream; one whose size is a multiple of 65536 needs one more read
        // that returns 0 bytes.
        if (got < sizeof buffer) return ole::S_OK;
    }
}

// name, or base + counter + extension while a file of that name exists.
std::string UnusedName(const std::string& dir, const std::string& name) {
    std::error_code ignored;
    if (!std::filesystem::exists(dir + name, ignored)) return name;
    const size_t dot = name.rfind('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    // Counting starts at 1 and goes before the extension: with "report.pdf" taken, "report1.pdf"
    // is tried, then "report2.pdf"; "notes" gives "notes1".
    for (int counter = 1;; ++counter) {
        std::string candidate = base + std::to_string(counter) + ext;
        if (!std::filesystem::exists(dir + candidate, ignored)) return candidate;
    }
}

bool WriteFile(const std::string& path, std::string_view data) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return std::fclose(file) == 0 && written;
}

void SavePackage(ole::IStorage* storage, const std::string& streamName, OleExtraction& ole) {
    std::string bytes;
    if (HRESULT hr = ReadWhole(storage, streamName, &bytes); ole::Failed(hr)) {
        com_Log("VL Warning: error in OpenStream: %s", Code(hr).c_str());
        return;
    }
    OlePackage package;
    if (!ReadOle10Native(bytes, &package)) {
        com_Log("VL Warning: packaged file in %s is damaged", streamName.c_str());
        return;
    }
    // The label is cleaned of path characters and given a free name in the work directory.
    const std::string name = UnusedName(ole.workDir, CleanPackageName(package.label));
    if (!WriteFile(ole.workDir + name, package.data)) {
        com_Log("VL Warning: cannot write %s%s", ole.workDir.c_str(), name.c_str());
        // A partly written file is removed and the name is not listed.
        std::remove((ole.workDir + name).c_str());
        return;
    }
    // The list is separated by ';', which CleanPackageName strips from names.
    ole.objectList += name + ";";
}

}  // namespace

bool ReadOle10Native(std::string_view stream, OlePackage* package) {
    // Layout: 6 bytes, a NUL-ended label, a second NUL-ended string, 8 bytes, a third NUL-ended
    // string, a 4-byte size, then the data. Example: "a.txt\0" leaves at 12, "x\0" 14, +8 gives
    // 22, "y\0" 24, size 3 read at 24, data "abc" from 28.
    size_t at = 6;  // total size and flags
    const auto text = [&](std::string* out) {
        const size_t end = stream.find('\0', at);
        if (at > stream.size() || end == std::string_view::npos) return false;
        if (out) *out = std::string(stream.substr(at, end - at));
        at = end + 1;
        return true;
    };
    if (!text(&package->label) || !text(nullptr)) return false;
    at += 8;
    if (!text(nullptr) || at + 4 > stream.size()) return false;
    std::uint32_t size = 0;
    std::memcpy(&size, stream.data() + at, 4);  // little-endian, as the hosts we build for
    at += 4;
    // at + 4 was checked against the size above, so the subtraction cannot wrap; a size larger
    // than the bytes left fails.
    if (size > stream.size() - at) return false;
    package->data = stream.substr(at, size);
    return true;
}

std::string CleanPackageName(std::string_view label) {
    std::string name;
    // Slashes, backslashes, ';', control characters and DEL are dropped; bytes of 0x80 and above
    // stay.
    for (char c : label)
        if (c != '/' && c != '\\' && c != ';' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) name += c;
    // Every ".." is removed until none remains: "a..b" gives "ab", "...." gives nothing and "..."
    // leaves "."; both of those become "package".
    for (size_t dots; (dots = name.find("..")) != std::string::npos;) name.erase(dots, 2);
    if (name.empty() || name == ".") return "package";
    return name;
}

int SaveOleDocument(ole::IStorage* storage, const char* extension, OleExtraction& ole) {
    // Counter 1 gives "Embedded Document.doc", counter 2 "Embedded Document 2.doc"; each call uses
    // and advances the counter.
    const std::string name = ole.documentCounter == 1
                                 ? std::string("Embedded Document.") + extension
                                 : "Embedded Document " + std::to_string(ole.documentCounter) + "." + extension;
    ++ole.documentCounter;
    ole.objectList += name + ";";
    const std::string path = ole.workDir + name;
    std::remove(path.c_str());
    Ref<ole::IStorage> target;
    HRESULT hr = ole::StgCreateDocfile(
        path.c_str(), ole::STGM_CREATE | ole::STGM_SHARE_EXCLUSIVE | ole::STGM_READWRITE, &target.p);
    if (ole::Failed(hr)) {
        com_Log("VL Warning: Unable to create Storage file %s - error %s", path.c_str(), Code(hr).c_str());
        return 0;
    }
    Ref<ole::IEnumSTATSTG> elements;
    if (ole::Failed(storage->EnumElements(0, nullptr, 0, &elements.p))) return 0;
    ole::STATSTG element;
    ole::ULONG fetched = 0;
    while (elements->Next(1, &element, &fetched) == ole::S_OK && fetched == 1) {
        if (element.type != ole::STGTY_STREAM) continue;
        std::string bytes;
        if (hr = ReadWhole(storage, element.name, &bytes); ole::Failed(hr)) {
            com_Log("VL Warning: Error in OpenStream: %s", Code(hr).c_str());
            // Only streams at this level are copied; one that cannot be read or created is logged
            // and skipped while the rest are still copied.
            continue;
        }
        Ref<ole::IStream> stream;
        hr = target->CreateStream(element.name, ole::STGM_CREATE | ole::STGM_SHARE_EXCLUSIVE | ole::STGM_READWRITE,
                                  &stream.p);
        if (ole::Failed(hr)) {
            com_Log("VL Warning: Unable to create stream: %s", Code(hr).c_str());
            continue;
        }
        ole::ULONG written = 0;
        if (ole::Failed(stream->Write(bytes.data(), static_cast<ole::ULONG>(bytes.size()), &written)) ||
            written != bytes.size())
            com_Log("VL Warning: Unable to write to stream");
    }
    // Commit makes the copied streams part of the file; a failure is logged, and the answer stays
    // 0.
    if (hr = target->Commit(ole::STGC_DEFAULT); ole::Failed(hr))
        com_Log("VL Warning: Unable to create Storage file %s - error %s", path.c_str(), Code(hr).c_str());
    return 0;
}

int WalkOleStorage(ole::IStorage* storage, OleExtraction& ole) {
    Ref<ole::IEnumSTATSTG> elements;
    if (ole::Failed(storage->EnumElements(0, nullptr, 0, &elements.p))) return 0;
    ole::STATSTG element;
    ole::ULONG fetched = 0;
    while (elements->Next(1, &element, &fetched) == ole::S_OK && fetched == 1) {
        if (element.type == ole::STGTY_STORAGE) {
            Ref<ole::IStorage> sub;
            // A sub-storage that cannot be opened ends this level's walk, so its later siblings
            // are not visited.
            HRESULT hr = storage->OpenStorage(element.name, ole::STGM_READ | ole::STGM_SHARE_EXCLUSIVE, &sub.p);
            if (ole::Failed(hr)) {
                com_Log("VL Warning: error %s on OpenStorage (sub)", Code(hr).c_str());
                return 0;
            }
            // rfind at 0 tests the prefix, so any name starting "Word.Document" is saved as .doc
            // and any starting "Excel.Sheet" as .xls; other storages are walked in turn.
            if (element.name.rfind("Word.Document", 0) == 0)
                SaveOleDocument(sub.p, "doc", ole);
            else if (element.name.rfind("Excel.Sheet", 0) == 0)
                SaveOleDocument(sub.p, "xls", ole);
            else
                WalkOleStorage(sub.p, ole);
        } else if (element.type == ole::STGTY_STREAM && element.name.size() > 1 &&
                   element.name.compare(1, 11, "Ole10Native") == 0) {
            // The stream matched when its name from the second character starts with
            // "Ole10Native"; the first character is not compared, and the package is read from the
            // current storage.
            SavePackage(storage, element.name, ole);
        }
    }
    return 0;
}

STATUS ExtractOleObject(const char* record, WORD recordType, DWORD recordLength, void* context) {
    auto* ole = static_cast<OleExtraction*>(context);
    CDFIELDS f;
    // Records of other types, or ones that cannot be read, answer NOERROR so the enumeration goes
    // on.
    if (!ole || recordType != SIG_CD_OLEOBJ_INFO ||
        StoredRecordRead(record, recordLength, CD_STORED_OLEOBJ_INFO, &f) != NOERROR)
        return NOERROR;
    // The name length is the smallest of the record's name field, the variable data it holds and
    // kMaxObjectName.
    const size_t nameLength = std::min<size_t>({CdFieldValue(&f, "FileObjectNameLength"), f.VariableLength,
                                                kMaxObjectName});
    const std::string name(f.Variable, nameLength);
    const std::string file = ole->workDir + CleanPackageName(name) + ".OLE";
    if (OleObjectExtract(file.c_str(), ole->note, name.c_str()) != NOERROR) return NOERROR;
    const HRESULT init = com::CoInitialize(nullptr);
    // S_FALSE means COM was already initialized on this thread and still needs the matching
    // CoUninitialize.
    if (init != ole::S_OK && init != ole::S_FALSE) {
        com_Log("VL Warning: Unable to init OLE, error %s", Code(init).c_str());
    } else {
        {
            Ref<ole::IStorage> storage;
            HRESULT hr = ole::StgOpenStorage(file.c_str(), ole::STGM_SHARE_EXCLUSIVE | ole::STGM_READWRITE, &storage.p);
            if (ole::Failed(hr))
                com_Log("VL Warning: StgOpenStorage fail: %s", Code(hr).c_str());
            else
                WalkOleStorage(storage.p, *ole);
        }  // released before the library ends
        com::CoUninitialize();
    }
    // The extracted .OLE file is removed whether or not it could be walked.
    std::remove(file.c_str());
    return NOERROR;
}

std::string ExtractNoteObjects(notes::NOTEHANDLE Note, const char* WorkDir) {
    OleExtraction ole;
    ole.workDir = WorkDir;
    ole.note = Note;
    // Each $OLEOBJINFO rich-text value is enumerated record by record into ExtractOleObject, all
    // sharing one OleExtraction, so names and the document counter run on across values.
    EachRichTextItem(Note, "$OLEOBJINFO", [&](std::string_view value) {
        RichTextEnumerate(value.data(), static_cast<DWORD>(value.size()), ExtractOleObject, &ole);
    });
    return ole.objectList;
}
