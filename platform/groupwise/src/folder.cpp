/*
 * Exposes rows of the folders table as automation objects: one folder, the children of a parent,
 * and every non-root folder of the account. Each object keeps only a SharedContext and a row id,
 * and it queries its column on every call, so results reflect the store at that moment. Clients
 * see folder ids as "GWF" followed by the numeric id; FolderIdText and ParseFolderId convert
 * between the two forms. Other files use the free New* functions at the end as their entry points.
 */
#include <charconv>

#include "objects.h"

namespace gw {
namespace {

// Type value written for every folder that Folders::Add creates.
constexpr LONG kUserFolderType = 4;

class Folder : public Automation<IGWFolder> {
public:
    Folder(SharedContext ctx, std::int64_t id) : Automation("folder", {IID_IGWFolder}), ctx_(std::move(ctx)), id_(id) {}

    HRESULT get_Name(BSTR* name) override { return TextOf("name", name); }
    HRESULT get_Description(BSTR* text) override { return TextOf("description", text); }
    HRESULT get_Shared(LONG* shared) override { return IntOf("shared", shared); }
    HRESULT get_FolderType(LONG* type) override { return IntOf("type", type); }

    // The id text comes from id_ alone, with no query, so this getter does not touch the store.
    HRESULT get_FolderID(BSTR* id) override { return Call([&] { return OutText(FolderIdText(id_), id); }); }

    HRESULT put_Description(BSTR text) override {
        return SetColumnText(*ctx_->store, "folders", "description", id_, InText(text));
    }

    HRESULT get_Folders(IDispatch** folders) override {
        if (!folders) return E_POINTER;
        *folders = nullptr;
        return Call([&] { return NewFolders(ctx_, id_, folders); });
    }

    HRESULT get_Messages(IDispatch** messages) override {
        if (!messages) return E_POINTER;
        *messages = nullptr;
        return Call([&] { return NewMessages(ctx_, id_, messages); });
    }

    HRESULT FindMessages(VARIANT expression, IDispatch** list) override {
        if (!list) return E_POINTER;
        *list = nullptr;
        return Call([&]() -> HRESULT {
            std::string text;
            HRESULT hr = ArgText(expression, &text);
            if (com::Failed(hr)) return hr;
            std::vector<std::int64_t> ids;
            // QueryIds gathers the ids that match the expression within this folder. The list
            // object only takes ownership of them.
            if (com::Failed(hr = QueryIds(ctx_, text, id_, &ids))) return hr;
            return NewMessageList(ctx_, std::move(ids), list);
        });
    }

private:
    HRESULT TextOf(const char* column, BSTR* out) { return ColumnText(*ctx_->store, "folders", column, id_, out); }
    HRESULT IntOf(const char* column, LONG* out) { return ColumnInt(*ctx_->store, "folders", column, id_, out); }

    SharedContext ctx_;
    std::int64_t id_;
};

HRESULT MakeFolder(const SharedContext& ctx, std::int64_t id, IDispatch** out) { return Make<Folder>(out, ctx, id); }

class Folders : public IdCollection<IGWFolders> {
public:
    // The child ids are captured once here. Later inserts are seen only if they go through this
    // object's own Add.
    Folders(SharedContext ctx, std::int64_t parent)
        : IdCollection("folders", {IID_IGWFolders}, ctx, ctx->store->Ids("folders", "parent", parent), MakeFolder),
          parent_(parent) {}

    HRESULT Add(VARIANT name, VARIANT reserved, IDispatch** folder) override {
        if (!folder) return E_POINTER;
        *folder = nullptr;
        return Call([&]() -> HRESULT {
            std::string text;
            HRESULT hr = ArgText(name, &text);
            if (com::Failed(hr)) return hr;
            // The reserved argument must be empty or null. Any other value is a type mismatch,
            // checked before the name is validated.
            if (reserved.vt != com::VT_EMPTY && reserved.vt != com::VT_NULL) return com::DISP_E_TYPEMISMATCH;
            if (text.empty()) return com::E_INVALIDARG;
            // The fault knob is consulted only after the arguments pass, so bad arguments still
            // report their own error.
            if (TakeFault(Faults().failFolderAdd)) return com::E_FAIL;
            Db& db = *ctx()->store;
            Row(db.Prepare("INSERT INTO folders(parent, num, name, type, shared, description)"
                           " VALUES(?1, ?2, ?3, ?4, 0, '')"))
                .Int(1, parent_)
                .Int(2, db.NextNum("folders", "parent", parent_))
                .Text(3, text)
                .Int(4, kUserFolderType)
                .Step();
            // LastId must be read straight after the insert step, before any other insert on the
            // same store.
            std::int64_t id = db.LastId();
            // The new id is appended so that this collection's count and positional Item include
            // the folder without a second query.
            ids().push_back(id);
            return MakeFolder(ctx(), id, folder);
        });
    }

private:
    std::int64_t parent_;
};

// Every folder of the account below the root; Item also takes a FolderID.
class AllFolders : public IdCollection<IGWFolders> {
public:
    explicit AllFolders(SharedContext ctx)
        : IdCollection("folders", {IID_IGWFolders}, ctx, AllIds(*ctx->store), MakeFolder) {}

    HRESULT Item(VARIANT index, IDispatch** item) override {
        // Only string indices are treated as folder ids. Numbers and other types keep positional
        // lookup.
        if (index.vt != com::VT_BSTR) return IdCollection::Item(index, item);
        if (!item) return E_POINTER;
        *item = nullptr;
        return Call([&]() -> HRESULT {
            std::int64_t id = 0;
            // For example, "GWF12" parses to 12 and then must exist in the table. Texts such as
            // "GWF", "GWF0", "GWFx" or "12" return GW_E_NOT_FOUND. So does any lookup while the
            // allfolders knob is due.
            if (TakeFault(Faults().allFoldersMissing) || !ParseFolderId(InText(index.bstrVal), &id))
                return GW_E_NOT_FOUND;
            Row r(ctx()->store->Prepare("SELECT 1 FROM folders WHERE id = ?1"));
            r.Int(1, id);
            if (!r.Step()) return GW_E_NOT_FOUND;
            return MakeFolder(ctx(), id, item);
        });
    }

    HRESULT Add(VARIANT, VARIANT, IDispatch** folder) override {
        if (folder) *folder = nullptr;
        // This view takes no additions. The out pointer is still cleared when one is given.
        return com::DISP_E_MEMBERNOTFOUND;
    }

private:
    static std::vector<std::int64_t> AllIds(Db& db) {
        Row r(db.Prepare("SELECT id FROM folders WHERE parent != 0 ORDER BY id"));
        std::vector<std::int64_t> ids;
        while (r.Step()) ids.push_back(r.ColInt(0));
        return ids;
    }
};

}  // namespace

std::string FolderIdText(std::int64_t id) { return "GWF" + std::to_string(id); }

bool ParseFolderId(const std::string& text, std::int64_t* id) {
    // The text needs the "GWF" prefix followed by at least one more character.
    if (text.size() < 4 || text.compare(0, 3, "GWF") != 0) return false;
    auto [end, error] = std::from_chars(text.data() + 3, text.data() + text.size(), *id);
    // from_chars must consume the whole tail and the value must be positive. "GWF12a" fails on the
    // trailing "a", "GWF-3" fails the sign test, and an out-of-range number fails through the
    // error code.
    return error == std::errc() && end == text.data() + text.size() && *id > 0;
}

HRESULT NewFolder(const SharedContext& ctx, std::int64_t id, IDispatch** out) { return MakeFolder(ctx, id, out); }
HRESULT NewFolders(const SharedContext& ctx, std::int64_t parent, IDispatch** out) {
    return Make<Folders>(out, ctx, parent);
}
HRESULT NewAllFolders(const SharedContext& ctx, IDispatch** out) { return Make<AllFolders>(out, ctx); }

}  // namespace gw
