// Document libraries of the post office, their documents and versions.
#include "objects.h"

namespace gw {
namespace {

class Version : public Automation<IGWDocumentVersion> {
public:
    // Holds only the row id; every getter reads the versions row afresh from the store.
    Version(SharedContext ctx, std::int64_t id)
        : Automation("version", {IID_IGWDocumentVersion}), ctx_(std::move(ctx)), id_(id) {}

    HRESULT get_VersionNumber(LONG* number) override { return ColumnInt(*ctx_->store, "versions", "num", id_, number); }
    HRESULT get_OriginalFileType(BSTR* type) override {
        return ColumnText(*ctx_->store, "versions", "file_type", id_, type);
    }
    HRESULT get_VersionDescription(BSTR* text) override {
        return ColumnText(*ctx_->store, "versions", "description", id_, text);
    }

    HRESULT CopyOut(VARIANT path) override {
        return Call([&]() -> HRESULT {
            std::string file;
            HRESULT hr = ArgText(path, &file);
            if (com::Failed(hr)) return hr;
            // An empty path is refused before the store is read. Otherwise the whole data column
            // is written to the file, and a missing row gives GW_E_NOT_FOUND.
            if (file.empty()) return com::E_INVALIDARG;
            Row r(ctx_->store->Prepare("SELECT data FROM versions WHERE id = ?1"));
            r.Int(1, id_);
            if (!r.Step()) return GW_E_NOT_FOUND;
            return WriteWholeFile(file, r.ColBlob(0));
        });
    }

private:
    SharedContext ctx_;
    std::int64_t id_;
};

HRESULT MakeVersion(const SharedContext& ctx, std::int64_t id, IDispatch** out) { return Make<Version>(out, ctx, id); }

class Versions : public IdCollection<IGWDocumentVersions> {
public:
    // The versions of one document in the order Ids gives; each Version object is made by
    // MakeVersion only when asked for.
    Versions(SharedContext ctx, std::int64_t document)
        : IdCollection("versions", {IID_IGWDocumentVersions}, ctx, ctx->store->Ids("versions", "document", document),
                       MakeVersion) {}
};

class Document : public Automation<IGWDocument> {
public:
    Document(SharedContext ctx, std::int64_t id)
        : Automation("document", {IID_IGWDocument}), ctx_(std::move(ctx)), id_(id) {}

    HRESULT get_Subject(BSTR* subject) override {
        return ColumnText(*ctx_->store, "documents", "subject", id_, subject);
    }
    HRESULT get_CreationDate(DATE* date) override { return ColumnDate(*ctx_->store, "documents", "date", id_, date); }
    HRESULT get_Author(IDispatch** address) override {
        if (!address) return E_POINTER;
        *address = nullptr;
        return Call([&]() -> HRESULT {
            Row r(ctx_->store->Prepare("SELECT author_name, author_email FROM documents WHERE id = ?1"));
            r.Int(1, id_);
            if (!r.Step()) return GW_E_NOT_FOUND;
            // A document with both author columns empty has no author and reports
            // DISP_E_MEMBERNOTFOUND; one non-empty column is enough to make an address.
            if (r.ColBlob(0).empty() && r.ColBlob(1).empty()) return com::DISP_E_MEMBERNOTFOUND;
            return NewAddress(r.ColBlob(0), r.ColBlob(1), address);
        });
    }
    HRESULT get_DocumentVersions(IDispatch** versions) override {
        if (!versions) return E_POINTER;
        *versions = nullptr;
        return Call([&] { return Make<Versions>(versions, ctx_, id_); });
    }

private:
    SharedContext ctx_;
    std::int64_t id_;
};

class Iterator : public Automation<IGWDocumentIterator> {
public:
    // The iterator owns its copy of the ids, so Rewind and Next walk a fixed list no matter what
    // happens to the Documents object.
    Iterator(SharedContext ctx, std::vector<std::int64_t> ids)
        : Automation("iterator", {IID_IGWDocumentIterator}), ctx_(std::move(ctx)), ids_(std::move(ids)) {}
    HRESULT Rewind() override {
        next_ = 0;
        return S_OK;
    }
    HRESULT Next(IDispatch** document) override {
        if (!document) return E_POINTER;
        *document = nullptr;
        // Past the end, Next returns S_FALSE with a null document, not an error; Rewind sets the
        // position back to the first id.
        if (next_ >= ids_.size()) return S_FALSE;
        // next_ is advanced before Make runs, so if making the Document fails, that id is still
        // used up and the next call moves on to the following one.
        return Call([&] { return Make<Document>(document, ctx_, ids_[next_++]); });
    }

private:
    SharedContext ctx_;
    std::vector<std::int64_t> ids_;
    size_t next_ = 0;
};

class Documents : public Automation<IGWDocuments> {
public:
    // The library's document ids are read once, at construction; Count and every iterator made
    // later see this snapshot.
    Documents(SharedContext ctx, std::int64_t library)
        : Automation("documents", {IID_IGWDocuments}), ctx_(std::move(ctx)),
          ids_(ctx_->store->Ids("documents", "library", library)) {}
    HRESULT get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(ids_.size());
        return S_OK;
    }
    HRESULT CreateDocumentIterator(IDispatch** iterator) override {
        if (!iterator) return E_POINTER;
        *iterator = nullptr;
        // Each call hands a new iterator its own copy of the snapshot, starting at the first id.
        return Call([&] { return Make<Iterator>(iterator, ctx_, ids_); });
    }

private:
    SharedContext ctx_;
    std::vector<std::int64_t> ids_;
};

class Library : public Automation<IGWDocumentLibrary> {
public:
    Library(SharedContext ctx, std::int64_t id)
        : Automation("library", {IID_IGWDocumentLibrary}), ctx_(std::move(ctx)), id_(id) {}
    HRESULT get_Name(BSTR* name) override { return ColumnText(*ctx_->store, "libraries", "name", id_, name); }
    HRESULT get_Documents(IDispatch** documents) override {
        if (!documents) return E_POINTER;
        *documents = nullptr;
        return Call([&] { return Make<Documents>(documents, ctx_, id_); });
    }

private:
    SharedContext ctx_;
    std::int64_t id_;
};

HRESULT MakeLibrary(const SharedContext& ctx, std::int64_t id, IDispatch** out) { return Make<Library>(out, ctx, id); }

class Libraries : public IdCollection<IGWDocumentLibraries> {
public:
    // Only top-level libraries (parent 0) are listed. The store here is the post office, because
    // NewDocumentLibraries redirects it.
    explicit Libraries(SharedContext ctx)
        : IdCollection("libraries", {IID_IGWDocumentLibraries}, ctx, ctx->store->Ids("libraries", "parent", 0),
                       MakeLibrary) {}
};

}  // namespace

// The libraries live in the post office's file.
HRESULT NewDocumentLibraries(const SharedContext& ctx, IDispatch** out) {
    // A copy whose store is the post-office file, so libraries, documents and versions read the
    // post office while the caller's context keeps its mailbox or archive store.
    auto moved = std::make_shared<Context>(*ctx);
    moved->store = ctx->postOffice;
    return Make<Libraries>(out, moved);
}

}  // namespace gw
