// Queries on an account and its trash.
#include <charconv>

#include "objects.h"

namespace gw {
namespace {

// Refresh calls after which a started query is complete: the store's
// "query_refreshes" setting, 0 (at once) when unset, -1 never.
long RefreshesNeeded(Db& db) {
    // Reads the setting as a signed decimal. Text that does not start with a number leaves n at 0,
    // so the query completes at once. For example "3" means three Refresh calls after Start, and
    // "-1" keeps get_Completed false for good.
    std::string text = db.Info("query_refreshes");
    long n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

class Query : public Automation<IGWQuery> {
public:
    explicit Query(SharedContext ctx) : Automation("query", {IID_IGWQuery}), ctx_(std::move(ctx)) {}

    // Hands back the stored text even before any Start.
    HRESULT get_Expression(BSTR* text) override { return Call([&] { return OutText(expression_, text); }); }
    HRESULT put_Expression(BSTR text) override {
        return Call([&]() -> HRESULT {
            // A new expression makes the query not started, so get_QueryMessages refuses until
            // Start runs again.
            expression_ = InText(text);
            started_ = false;
            return S_OK;
        });
    }

    HRESULT Start() override {
        return Call([&]() -> HRESULT {
            // The ids are gathered into a local vector and moved in only on success. A failing
            // QueryIds, such as GW_E_NOT_FOUND for an expression nothing lists, leaves the earlier
            // result and state as they were.
            std::vector<std::int64_t> ids;
            HRESULT hr = QueryIds(ctx_, expression_, 0, &ids);
            if (com::Failed(hr)) return hr;
            ids_ = std::move(ids);
            started_ = true;
            // Each Start restarts the count and rereads the setting. Refresh calls made before it
            // never count towards completion.
            refreshes_ = 0;
            needed_ = RefreshesNeeded(*ctx_->store);
            return S_OK;
        });
    }

    HRESULT get_Completed(VARIANT_BOOL* done) override {
        if (!done) return E_POINTER;
        // With needed_ 2, the sequence Start, Refresh, Refresh gives true on the second Refresh. A
        // negative needed_ never completes.
        bool complete = started_ && needed_ >= 0 && refreshes_ >= needed_;
        *done = complete ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return S_OK;
    }

    HRESULT Refresh() override {
        // Refresh only counts. It does not rerun the expression, so the ids stay those taken at
        // Start.
        if (started_) ++refreshes_;
        return S_OK;
    }

    // What the query holds so far: the whole result once started.
    HRESULT get_QueryMessages(IDispatch** list) override {
        if (!list) return E_POINTER;
        *list = nullptr;
        if (!started_) return com::E_FAIL;
        // NewMessageList takes the ids by value, so the list keeps its own copy, and later Starts
        // do not change lists already handed out.
        return Call([&] { return NewMessageList(ctx_, ids_, list); });
    }

private:
    SharedContext ctx_;
    std::string expression_;
    std::vector<std::int64_t> ids_;
    bool started_ = false;
    long refreshes_ = 0, needed_ = 0;
};

class TrashEntry : public Automation<IGWTrashEntry> {
public:
    TrashEntry(SharedContext ctx, std::int64_t item)
        : Automation("trashentry", {IID_IGWTrashEntry}), ctx_(std::move(ctx)), item_(item) {}
    HRESULT get_Message(IDispatch** message) override {
        if (!message) return E_POINTER;
        *message = nullptr;
        return Call([&] { return NewMessage(ctx_, item_, message); });
    }

private:
    SharedContext ctx_;
    std::int64_t item_;
};

HRESULT MakeTrashEntry(const SharedContext& ctx, std::int64_t item, IDispatch** out) {
    return Make<TrashEntry>(out, ctx, item);
}

std::vector<std::int64_t> TrashItems(Db& db) {
    // A non-null trash column marks a trashed item. Entries come in trash order, with ties broken
    // by id.
    Row r(db.Prepare("SELECT id FROM items WHERE trash IS NOT NULL ORDER BY trash, id"));
    std::vector<std::int64_t> ids;
    while (r.Step()) ids.push_back(r.ColInt(0));
    return ids;
}

class TrashEntries : public IdCollection<IGWTrashEntries> {
public:
    // ctx is copied, not moved, into the base. TrashItems can then still read it whatever order
    // the arguments are evaluated in. The ids are taken once, here.
    explicit TrashEntries(SharedContext ctx)
        : IdCollection("trashentries", {IID_IGWTrashEntries}, ctx, TrashItems(*ctx->store), MakeTrashEntry) {}
};

class Trash : public Automation<IGWTrash> {
public:
    explicit Trash(SharedContext ctx) : Automation("trash", {IID_IGWTrash}), ctx_(std::move(ctx)) {}

    HRESULT get_Name(BSTR* name) override {
        return Call([&]() -> HRESULT {
            // A missing setting and an empty one both read as "", so either gives the default
            // name.
            std::string text = ctx_->store->Info("trash_name");
            return OutText(text.empty() ? "Trash" : text, name);
        });
    }
    // Entries are read afresh by every TrashEntries call.
    HRESULT Refresh() override { return S_OK; }
    HRESULT get_TrashEntries(IDispatch** entries) override {
        if (!entries) return E_POINTER;
        *entries = nullptr;
        // Each call builds a new collection and so takes a new snapshot of the trashed items.
        return Call([&] { return Make<TrashEntries>(entries, ctx_); });
    }

private:
    SharedContext ctx_;
};

}  // namespace

HRESULT QueryIds(const SharedContext& ctx, const std::string& expression, std::int64_t folder,
                 std::vector<std::int64_t>* ids) {
    Db& db = *ctx->store;
    // Only these two exact texts take the built-in search. Any other text is looked up in the
    // queries table.
    const bool sent = expression == "(SENT)", tasks = expression == "(TASK)";
    if (sent || tasks) {
        // folder != 0 leaves out embedded messages, and trash IS NULL leaves out trashed items. ?1
        // = 0 matches every folder, and ?2 picks between box type 2 and the task class prefix.
        Row r(db.Prepare(
            "SELECT id FROM items WHERE folder != 0 AND trash IS NULL AND (?1 = 0 OR folder = ?1)"
            " AND ((?2 = 1 AND box_type = 2) OR (?2 = 0 AND class LIKE 'GW.MESSAGE.TASK%'))"
            " ORDER BY folder, num, id"));
        r.Int(1, folder).Int(2, sent ? 1 : 0);
        while (r.Step()) ids->push_back(r.ColInt(0));
        // The built-in searches succeed even when they find nothing.
        return S_OK;
    }
    // The join drops query rows whose item no longer exists. Results are appended to *ids, which
    // is never cleared here.
    Row r(db.Prepare("SELECT q.item, i.folder FROM queries q JOIN items i ON i.id = q.item"
                     " WHERE q.expression = ?1 ORDER BY q.num, q.id"));
    r.Text(1, expression);
    bool listed = false;
    while (r.Step()) {
        // listed tracks whether the expression has rows at all, before the folder filter. For
        // example, an expression whose items are all in folder 5, asked for folder 7, gives S_OK
        // with no ids rather than GW_E_NOT_FOUND.
        listed = true;
        if (folder == 0 || r.ColInt(1) == folder) ids->push_back(r.ColInt(0));
    }
    return listed ? S_OK : GW_E_NOT_FOUND;
}

HRESULT NewQuery(const SharedContext& ctx, IDispatch** out) { return Make<Query>(out, ctx); }
HRESULT NewTrash(const SharedContext& ctx, IDispatch** out) { return Make<Trash>(out, ctx); }

}  // namespace gw
