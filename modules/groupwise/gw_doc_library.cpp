/*
 * Lists each document library of the account as a folder entry and converts a library's documents
 * into mail records. FindDocLibraries stores each library's interface in its entry's shared
 * pointer, and ConvertDocLibrary reads it from there. ConvertDocLibrary gets a document iterator,
 * counts the documents, rewinds, then walks them again. Each document goes through ReadDocument
 * and is handed on with HandOnGwItem. A record gets its latest version's description as part 0 and
 * the version's copied-out file as part 1. A part that cannot be made ends the walk with 0; a
 * document whose version or copy fails is handed on as skipped.
 */
#include "gw_doc_library.h"

#include "gw_dates.h"
#include "gw_hand_on.h"
#include "gw_part_files.h"
#include "gw_session.h"
#include "gw_settings.h"
#include "gw_text.h"
#include "gw_wrapped_text.h"
#include "velcore.h"

#include <cstdio>
#include <string>

namespace {

// Bytes of a version's description that CutUtf8 keeps for the text part.
constexpr size_t kDescriptionMax = 4000;
// Bytes of the subject kept in an attachment's name, leaving room for the dot and the file type.
constexpr size_t kSubjectInNameMax = 120;

// The library's documents in iterator order, rewound; false (logged) when
// they cannot be reached.
bool OpenDocuments(gw::IGWDocumentLibrary* Library, Ref<gw::IGWDocumentIterator>* Iterator) {
    Ref<gw::IGWDocuments> documents;
    com::HRESULT hr =
        OpenAs(gw::IID_IGWDocuments, &documents.p, [&](com::IDispatch** o) { return Library->get_Documents(o); });
    // E_POINTER and any other failure log different messages, so the log shows which kind of
    // failure stopped the walk.
    if (com::Failed(hr)) {
        com_Log(hr == com::E_POINTER ? "VL Warning: Unable to get Documents"
                                     : "VL Warning: Unable to obtain documents interface");
        return false;
    }
    DebugLine("debug: at QueryInterface");
    DebugLine("debug: at CreateDocumentIterator");
    // The iterator lands in the caller's Ref, which owns it from here on.
    hr = OpenAs(gw::IID_IGWDocumentIterator, &Iterator->p,
                [&](com::IDispatch** o) { return documents->CreateDocumentIterator(o); });
    if (com::Failed(hr)) {
        com_Log(hr == com::E_POINTER ? "VL Warning: cannot obtain document iterator"
                                     : "VL Warning: cannot obtain interface to document iterator");
        return false;
    }
    DebugLine("debug: at QueryInterface 2");
    return true;
}

// The next document, or null at the end.
com::HRESULT NextDocument(gw::IGWDocumentIterator* Iterator, Ref<com::IDispatch>* Out) {
    // The previous document is released first, so one Ref reused across a loop holds at most one
    // document at a time.
    com::SafeRelease(Out->p);
    const com::HRESULT hr = Iterator->Next(&Out->p);
    // S_FALSE counts as success under Succeeded, so Out is cleared here and callers stop on a null
    // Out rather than on the result.
    if (hr == com::S_FALSE) com::SafeRelease(Out->p);
    return hr;
}

// Walks the whole iterator once only to count, stopping early on a failure or null.
int CountDocuments(gw::IGWDocumentIterator* Iterator) {
    DebugLine("debug: obtaining document count");
    // Rewinding before the count lets it start from the first document wherever the iterator
    // stood.
    Iterator->Rewind();
    int count = 0;
    Ref<com::IDispatch> document;
    while (com::Succeeded(NextDocument(Iterator, &document)) && document) ++count;
    // Rewinding again lets ConvertDocLibrary's own walk start at the first document.
    Iterator->Rewind();
    if (Settings().debug) com_Log("debug: document count: %d", count);
    return count;
}

void FillAuthor(gw::IGWDocument* Document, mdat* Record) {
    DebugLine("debug: at get_Author");
    Ref<gw::IGWAddress> author;
    // If the author cannot be read, the sender fields keep whatever the record held.
    if (com::Failed(OpenAs(gw::IID_IGWAddress, &author.p, [&](com::IDispatch** o) { return Document->get_Author(o); }))) {
        com_Log("VL Warning: unable to get author");
        return;
    }
    PutUtf8(Record->SenderEmail, kSenderEmailMax + 1,
            ReadText([&](com::BSTR* b) { return author->get_EMailAddress(b); }));
    PutUtf8(Record->SenderName, kItemTextMax + 1, ReadText([&](com::BSTR* b) { return author->get_DisplayName(b); }));
}

// The document's latest version: the one whose number is the count.
bool LatestVersion(gw::IGWDocument* Document, Ref<gw::IGWDocumentVersion>* Version) {
    DebugLine("debug: at get_DocumentVersions");
    Ref<gw::IGWDocumentVersions> versions;
    const com::HRESULT hr = OpenAs(gw::IID_IGWDocumentVersions, &versions.p,
                                   [&](com::IDispatch** o) { return Document->get_DocumentVersions(o); });
    if (com::Failed(hr)) {
        com_Log(hr == com::E_POINTER ? "VL Warning: Cannot obtain document version"
                                     : "VL Warning: unable to get document version");
        return false;
    }
    gw::LONG count = 0;
    versions->get_Count(&count);
    Ref<com::IDispatch> latest;
    // Versions are numbered from 1, so the item at Count is the latest; with a count of 3, Item(3)
    // is taken. A count below 1 fails the same way as a missing item.
    if (count < 1 || com::Failed(versions->Item(I4Arg(count).v, &latest.p)) || !latest) {
        com_Log("VL Warning: cannot obtain document version");
        return false;
    }
    if (com::Failed(com::Query(latest.p, gw::IID_IGWDocumentVersion, &Version->p))) {
        com_Log("VL Warning: cannot obtain document version interface");
        return false;
    }
    return true;
}

// Read is handed on as converted, Skipped as skipped, and PartFailed ends the library's walk with
// 0.
enum class DocumentRead { Read, Skipped, PartFailed };

// Reads one document into the record: its header fields, the description
// as part 0 and the latest version's file as part 1.
DocumentRead ReadDocument(gw::IGWDocument* Document, mdat* Record, const char* WorkDir) {
    const GwSettings& s = Settings();
    const std::string subject = ReadText([&](com::BSTR* b) { return Document->get_Subject(b); });
    PutUtf8(Record->Subject, kItemTextMax + 1, subject);
    if (s.debug) com_Log("debug: document subject: %s", Record->Subject);
    Record->Priority = PRIORITY_NORMAL;  // a cleared record would read as low
    Record->Importance = IMPORTANCE_NORMAL;
    com::DATE date = 0;
    // A failed read, or a date GwDateToUtc refuses (0, or outside years 100 to 9999), leaves
    // MsgDate zero.
    if (com::Failed(Document->get_CreationDate(&date)) || !GwDateToUtc(date, &Record->MsgDate)) Record->MsgDate = {};
    FillAuthor(Document, Record);

    Ref<gw::IGWDocumentVersion> version;
    // Without a version there is nothing to attach; the header fields filled above stay, and the
    // record is handed on as skipped.
    if (!LatestVersion(Document, &version)) return DocumentRead::Skipped;
    DebugLine("debug: at get_OriginalFileType");
    const std::string fileType = ReadText([&](com::BSTR* b) { return version->get_OriginalFileType(b); });
    const std::string description(
        CutUtf8(ReadText([&](com::BSTR* b) { return version->get_VersionDescription(b); }), kDescriptionMax));
    if (s.debug) com_Log("debug: document description: %s", description.c_str());

    // Parts restart at 0 so the description becomes part 0 and the file part 1; PartList[0] is
    // read below on that basis.
    Record->nparts = 0;
    if (!WriteTextPart(Record, WorkDir, [&](std::FILE* File) { return WriteDescriptionLines(description, File); }))
        return DocumentRead::PartFailed;
    if (s.debug) com_Log("debug: text filesize=%ld", static_cast<long>(Record->PartList[0]->Len));

    // The name is built from the subject as read, not from the record's copy that PutUtf8 limited.
    mdat_part* file = AppendPart(Record, PART_FILE, DocumentFileName(subject, fileType));
    if (!file) return DocumentRead::PartFailed;
    // nparts is still the new part's index here: it is raised only after the copy succeeds.
    const std::string path = PartFilePath(WorkDir, Record, Record->nparts);
    DebugLine("debug: at CopyOut");
    if (com::Failed(version->CopyOut(TextArg(path).v))) {
        com_Log("VL Warning: Unable to copy out the latest version of %s", Record->Subject);
        // On a failed copy, any partial file is removed and the part cleared, and nparts stays
        // put, so only the description part remains.
        std::remove(path.c_str());
        *file = {};
        return DocumentRead::Skipped;
    }
    file->Len = PartFileSize(path);
    ++Record->nparts;
    if (s.debug) com_Log("debug: attachment filesize: %ld", static_cast<long>(file->Len));
    return DocumentRead::Read;
}

}  // namespace

// The buffer is sized like PartName, so the result always fits a part's name.
std::string DocumentFileName(const std::string& Subject, const std::string& FileType) {
    char name[sizeof(mdat_part::PartName)];
    // A 200-byte subject keeps its first 120 bytes before it is cleaned and the type appended.
    PutUtf8(name, sizeof name, CutUtf8(Subject, kSubjectInNameMax));
    com_MakeValidDosName(name, sizeof name, 0);
    // The type comes from the document too: the whole name is cleaned again.
    const std::string joined = std::string(name) + "." + FileType;
    PutUtf8(name, sizeof name, joined);
    com_MakeValidDosName(name, sizeof name, 0);
    return name;
}

// Libraries are indexed from 1 to Count; a failed item or a full folder list stops the rest.
void FindDocLibraries() {
    GwSession& g = Session();
    Ref<com::IDispatch> raw;
    if (com::Failed(g.FolderAccount()->get_DocumentLibraries(&raw.p)) || !raw) {
        com_Log("VL Warning: Unable to find Document Libraries");
        return;
    }
    Ref<gw::IGWDocumentLibraries> libraries;
    if (com::Failed(com::Query(raw.p, gw::IID_IGWDocumentLibraries, &libraries.p))) return;
    gw::LONG count = 0;
    libraries->get_Count(&count);
    if (Settings().debug) com_Log("debug: number of libraries: %ld", static_cast<long>(count));
    for (gw::LONG i = 1; i <= count; ++i) {
        Ref<gw::IGWDocumentLibrary> library;
        if (com::Failed(ItemAs(libraries.p, I4Arg(i).v, gw::IID_IGWDocumentLibrary, &library.p))) {
            com_Log("VL Warning: Unable to obtain Document Library interface");
            return;
        }
        const std::string name(
            CutUtf8(ReadText([&](com::BSTR* b) { return library->get_Name(b); }), kItemTextMax));
        // The library's name serves as both path and display.
        if (!AddFolderEntry(name, name, 0, FCLASS_MAIL, 0)) return;
        gw::IGWDocumentLibrary* kept = nullptr;
        std::swap(kept, library.p);
        // The interface moves out of the loop's Ref into the entry, whose deleter releases it, so
        // the library outlives this loop and copies of the entry share it.
        g.folders.back().library.reset(kept, [](gw::IGWDocumentLibrary* p) { com::SafeRelease(p); });
        if (Settings().debug) com_Log("debug: found library: %s", name.c_str());
    }
}

// FolderNumber appears only in the debug log.
int ConvertDocLibrary(FolderRun& run, const GwFolderEntry& Entry, int FolderNumber) {
    const GwSettings& s = Settings();
    com_Log("Converting document library: %s", Entry.path.c_str());
    // An entry without a library, such as an ordinary folder, is not converted.
    if (!Entry.library) {
        com_Log("VL Info: %s is no document library", Entry.path.c_str());
        return 0;
    }
    if (s.debug) {
        com_Log("debug: match found at i=%d", FolderNumber);
        com_Log("debug: retrieved document library %s",
                ReadText([&](com::BSTR* b) { return Entry.library->get_Name(b); }).c_str());
    }
    Ref<gw::IGWDocumentIterator> iterator;
    if (!OpenDocuments(Entry.library.get(), &iterator)) return 0;
    // The folder list does not count a library's documents: this is its listing.
    com_FolderListed(CountDocuments(iterator.p));

    int answer = 1;
    Ref<com::IDispatch> item;
    while (com::Succeeded(NextDocument(iterator.p, &item)) && item) {
        DebugLine("debug: at QueryInterface 3");
        Ref<gw::IGWDocument> document;
        if (com::Failed(com::Query(item.p, gw::IID_IGWDocument, &document.p))) {
            com_Log("VL Warning: cannot obtain interface to document");
            // A document without the document interface ends the walk, but the result stays 1.
            break;
        }
        const DocumentRead read = ReadDocument(document.p, run.Record, run.WorkDir);
        if (read == DocumentRead::PartFailed) {
            // HandOnGwItem, which otherwise releases the record, is not reached on this path, so
            // the record is released here before stopping with 0.
            ReleaseItem(run);
            answer = 0;
            break;
        }
        const int status = read == DocumentRead::Read ? ITEM_CONVERTED : ITEM_SKIPPED;
        // Empty rules and no message are passed, so nothing is deleted from GroupWise; a stop from
        // the status callback or the writer ends the library.
        if (HandOnGwItem(run, status, {}, nullptr) == GwItemEnd::StopFolder) break;
    }
    if (s.debug) com_Log("debug: end document loop, ncnt=%d", run.ItemCount);
    return answer;
}
