/*
 * Wraps rows of the items table as automation message objects. MessageBase holds the accessors
 * every kind shares, and each one reads or writes one column of the item's row per call. Mail,
 * Appointment, Task and Note add their own columns. NewMessage chooses the class from the row's
 * class text, so folder collections, query lists and embedded attachments all return the same kind
 * for the same row. Messages lists a folder's items and inserts new ones, and MessageList wraps an
 * id list computed elsewhere.
 */
#include "objects.h"

namespace gw {
namespace {

// The members every item kind shares, over its row of the items table.
template <class I>
class MessageBase : public Automation<I> {
public:
    // kind and iids go straight to Automation. This object keeps only the context and the row id.
    MessageBase(const char* kind, std::initializer_list<com::IID> iids, SharedContext ctx, std::int64_t id)
        : Automation<I>(kind, iids), ctx_(std::move(ctx)), id_(id) {}

    HRESULT get_ClassName(BSTR* name) override { return GetText("class", name); }
    HRESULT get_BoxType(LONG* type) override { return GetInt("box_type", type); }
    // Subject and body are returned as FormattedText objects bound to their column, so reads and
    // writes through them reach the row later.
    HRESULT get_Subject(IDispatch** text) override { return Formatted("subject", text); }
    HRESULT get_BodyText(IDispatch** text) override { return Formatted("body", text); }
    HRESULT get_FromText(BSTR* text) override { return GetText("from_text", text); }
    HRESULT put_FromText(BSTR text) override { return PutText("from_text", InText(text)); }
    HRESULT get_DeliveredDate(DATE* date) override { return GetDate("delivered", date); }
    HRESULT get_CreationDate(DATE* date) override { return GetDate("created", date); }
    HRESULT get_Priority(LONG* priority) override { return GetInt("priority", priority); }
    HRESULT put_Priority(LONG priority) override {
        // Priority must be 1 to 3; for example, 0 or 4 is rejected before any write. Messages::Add
        // inserts 2.
        return priority < 1 || priority > 3 ? com::E_INVALIDARG : PutInt("priority", priority);
    }
    HRESULT get_Private(VARIANT_BOOL* flag) override { return GetFlag("private", flag); }
    HRESULT get_Read(VARIANT_BOOL* flag) override { return GetFlag("read", flag); }
    // Any nonzero VARIANT_BOOL is stored as 1.
    HRESULT put_Read(VARIANT_BOOL flag) override { return PutInt("read", flag ? 1 : 0); }
    HRESULT get_MessageID(BSTR* id) override { return GetText("message_id", id); }
    HRESULT put_MessageID(BSTR id) override { return PutText("message_id", InText(id)); }
    HRESULT get_ViewName(BSTR* name) override { return GetText("view_name", name); }
    HRESULT get_SourceKey(BSTR* key) override { return GetText("source_key", key); }
    // Goes through PutSourceKey rather than PutText, so the kill-after-write knob applies here.
    HRESULT put_SourceKey(BSTR key) override { return PutSourceKey(*ctx_->store, "items", id_, key); }

    HRESULT get_Sender(IDispatch** address) override {
        if (!address) return E_POINTER;
        *address = nullptr;
        return Call([&]() -> HRESULT {
            Row r(ctx_->store->Prepare("SELECT sender_name, sender_email FROM items WHERE id = ?1"));
            r.Int(1, id_);
            if (!r.Step()) return GW_E_NOT_FOUND;
            // A row whose sender name and email are both empty reports member-not-found. A missing
            // row reports GW_E_NOT_FOUND.
            if (r.ColBlob(0).empty() && r.ColBlob(1).empty()) return com::DISP_E_MEMBERNOTFOUND;
            return NewAddress(r.ColBlob(0), r.ColBlob(1), address);
        });
    }

    HRESULT get_Recipients(IDispatch** recipients) override {
        if (!recipients) return E_POINTER;
        *recipients = nullptr;
        return Call([&] { return NewRecipients(ctx_, id_, recipients); });
    }
    // Returns the same collection as Recipients, with no further expansion.
    HRESULT get_ExpandedRecipients(IDispatch** recipients) override { return get_Recipients(recipients); }

    HRESULT get_Attachments(IDispatch** attachments) override {
        if (!attachments) return E_POINTER;
        *attachments = nullptr;
        return Call([&] { return NewAttachments(ctx_, id_, attachments); });
    }

    HRESULT Delete() override {
        return Call([&]() -> HRESULT {
            Db& db = *ctx_->store;
            // The child rows go first, then the item row. All four statements run inside one
            // Db::Transaction, which is committed only after the last step.
            Db::Transaction tx(db);
            Row(db.Prepare("DELETE FROM recipients WHERE item = ?1")).Int(1, id_).Step();
            Row(db.Prepare("DELETE FROM attachments WHERE item = ?1")).Int(1, id_).Step();
            Row(db.Prepare("DELETE FROM queries WHERE item = ?1")).Int(1, id_).Step();
            Row(db.Prepare("DELETE FROM items WHERE id = ?1")).Int(1, id_).Step();
            tx.Commit();
            return S_OK;
        });
    }

protected:
    HRESULT GetText(const char* column, BSTR* out) { return ColumnText(*ctx_->store, "items", column, id_, out); }
    HRESULT GetInt(const char* column, LONG* out) { return ColumnInt(*ctx_->store, "items", column, id_, out); }
    HRESULT GetDate(const char* column, DATE* out) { return ColumnDate(*ctx_->store, "items", column, id_, out); }
    // If GetInt fails, n stays 0, so *out is still set to VARIANT_FALSE and the error is returned
    // with it.
    HRESULT GetFlag(const char* column, VARIANT_BOOL* out) {
        LONG n = 0;
        if (!out) return E_POINTER;
        HRESULT hr = GetInt(column, &n);
        *out = n ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return hr;
    }
    // Same pattern as GetFlag. The value is narrowed to SHORT, and failure reports 0 along with
    // the error.
    HRESULT GetShort(const char* column, SHORT* out) {
        LONG n = 0;
        if (!out) return E_POINTER;
        HRESULT hr = GetInt(column, &n);
        *out = static_cast<SHORT>(n);
        return hr;
    }
    HRESULT PutText(const char* column, const std::string& value) {
        return SetColumnText(*ctx_->store, "items", column, id_, value);
    }
    HRESULT PutInt(const char* column, std::int64_t value) {
        return Call([&]() -> HRESULT {
            // The column name is pasted into the statement through Update. Only the value and the
            // id are bound.
            Row(Update(column)).Int(1, value).Int(2, id_).Step();
            return S_OK;
        });
    }
    HRESULT PutDate(const char* column, DATE value) {
        return Call([&]() -> HRESULT {
            Row(Update(column)).Real(1, value).Int(2, id_).Step();
            return S_OK;
        });
    }

private:
    // Shared by PutInt and PutDate, which differ only in how they bind ?1.
    sqlite3_stmt* Update(const char* column) {
        return ctx_->store->Prepare(std::string("UPDATE items SET ") + column + " = ?1 WHERE id = ?2");
    }
    HRESULT Formatted(const char* column, IDispatch** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        return Call([&] { return NewFormattedText(ctx_, id_, column, out); });
    }

    SharedContext ctx_;
    std::int64_t id_;
};

class Mail : public MessageBase<IGWMessage> {
public:
    Mail(SharedContext ctx, std::int64_t id) : MessageBase("message", {IID_IGWMessage}, std::move(ctx), id) {}
};

class Appointment : public MessageBase<IGWAppointment> {
public:
    Appointment(SharedContext ctx, std::int64_t id)
        : MessageBase("appointment", {IID_IGWMessage, IID_IGWAppointment}, std::move(ctx), id) {}
    HRESULT get_Place(BSTR* place) override { return GetText("place", place); }
    HRESULT put_Place(BSTR place) override { return PutText("place", InText(place)); }
    HRESULT get_StartDate(DATE* date) override { return GetDate("start", date); }
    HRESULT put_StartDate(DATE date) override { return PutDate("start", date); }
    // The end date lives in the column "end_".
    HRESULT get_EndDate(DATE* date) override { return GetDate("end_", date); }
    HRESULT put_EndDate(DATE date) override { return PutDate("end_", date); }
    HRESULT get_AlarmDate(DATE* date) override { return GetDate("alarm", date); }
    HRESULT put_AlarmDate(DATE date) override { return PutDate("alarm", date); }
};

class Task : public MessageBase<IGWTask> {
public:
    Task(SharedContext ctx, std::int64_t id) : MessageBase("task", {IID_IGWMessage, IID_IGWTask}, std::move(ctx), id) {}
    HRESULT get_StartDate(DATE* date) override { return GetDate("start", date); }
    HRESULT put_StartDate(DATE date) override { return PutDate("start", date); }
    HRESULT get_DueDate(DATE* date) override { return GetDate("due", date); }
    HRESULT put_DueDate(DATE date) override { return PutDate("due", date); }
    HRESULT get_Completed(VARIANT_BOOL* flag) override { return GetFlag("completed", flag); }
    HRESULT put_Completed(VARIANT_BOOL flag) override { return PutInt("completed", flag ? 1 : 0); }
    HRESULT get_TaskPriority(BSTR* letter) override { return GetText("task_priority", letter); }
    HRESULT get_TaskPriorityNumber(LONG* number) override { return GetInt("task_priority_number", number); }
    HRESULT put_TaskPriorityNumber(LONG number) override { return PutInt("task_priority_number", number); }
};

class Note : public MessageBase<IGWNote> {
public:
    Note(SharedContext ctx, std::int64_t id) : MessageBase("note", {IID_IGWMessage, IID_IGWNote}, std::move(ctx), id) {}
    // A note's date is read from the same "start" column that appointments and tasks use.
    HRESULT get_NoteDate(DATE* date) override { return GetDate("start", date); }
    HRESULT get_NoteFlag(SHORT* flag) override { return GetShort("note_flag", flag); }
};

// rfind with position 0 only tests a match at the start.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

class Messages : public IdCollection<IGWMessages> {
public:
    Messages(SharedContext ctx, std::int64_t folder)
        : IdCollection("messages", {IID_DIGWMessages, IID_IGWMessages}, ctx, FolderItems(*ctx->store, folder),
                       NewMessage, Faults().extraCount),
          folder_(folder) {}

    HRESULT Add(VARIANT className, VARIANT boxType, VARIANT sourceKey, IDispatch** message) override {
        if (!message) return E_POINTER;
        *message = nullptr;
        return Call([&]() -> HRESULT {
            std::string cls, key;
            LONG box = 0;
            HRESULT hr = ArgText(className, &cls);
            // Short-circuit evaluation returns the first conversion that fails. The box type must
            // be index-like, and the source key may be empty or null.
            if (com::Failed(hr) || com::Failed(hr = com::IndexOf(boxType, &box)) ||
                com::Failed(hr = OptionalArgText(sourceKey, &key)))
                return hr;
            // For example, "GW.MESSAGE.MAIL" is accepted and any class without that prefix is
            // rejected.
            if (!StartsWith(cls, "GW.MESSAGE.")) return com::E_INVALIDARG;
            if (TakeFault(Faults().failMessageAdd)) return com::E_FAIL;
            Db& db = *ctx()->store;
            Row insert(db.Prepare("INSERT INTO items(folder, num, class, box_type, priority, private, read, source_key)"
                                  " VALUES(?1, ?2, ?3, ?4, 2, 0, 0, ?5)"));
            insert.Int(1, folder_).Int(2, db.NextNum("items", "folder", folder_)).Text(3, cls).Int(4, box);
            // An empty key leaves ?5 unbound, so SQLite stores NULL in source_key.
            if (!key.empty()) insert.Text(5, key);
            insert.Step();
            std::int64_t id = db.LastId();
            ids().push_back(id);
            // Runs after the row is inserted and its id recorded, but before the object is built.
            AfterAdd();
            return NewMessage(ctx(), id, message);
        });
    }

private:
    static std::vector<std::int64_t> FolderItems(Db& db, std::int64_t folder) {
        return db.Ids("items", "folder", folder);
    }
    std::int64_t folder_;
};

class MessageList : public IdCollection<IGWMessageList> {
public:
    MessageList(SharedContext ctx, std::vector<std::int64_t> ids)
        : IdCollection("messagelist", {IID_IGWMessageList}, std::move(ctx), std::move(ids), NewMessage) {}
};

}  // namespace

HRESULT NewMessage(const SharedContext& ctx, std::int64_t id, IDispatch** out) {
    // This first query only decides the kind. Each accessor re-reads its own column later.
    Row r(ctx->store->Prepare("SELECT class FROM items WHERE id = ?1"));
    r.Int(1, id);
    if (!r.Step()) return GW_E_NOT_FOUND;
    // A damaged row fails here, rather than handing out texts shifted by it.
    if (!ctx->store->RowKeepsItsColumns("items", id)) return GW_E_STORE;
    std::string cls = r.ColBlob(0);
    // Prefixes are tested in order: "GW.MESSAGE.APPOINTMENT…" gives Appointment. Any class that
    // matches none of the three, including "GW.MESSAGE.MAIL", falls through to Mail.
    if (StartsWith(cls, "GW.MESSAGE.APPOINTMENT")) return Make<Appointment>(out, ctx, id);
    if (StartsWith(cls, "GW.MESSAGE.TASK")) return Make<Task>(out, ctx, id);
    if (StartsWith(cls, "GW.MESSAGE.NOTE")) return Make<Note>(out, ctx, id);
    return Make<Mail>(out, ctx, id);
}

HRESULT NewMessages(const SharedContext& ctx, std::int64_t folder, IDispatch** out) {
    return Make<Messages>(out, ctx, folder);
}

// The ids are taken by value and moved into the list, which owns them from then on.
HRESULT NewMessageList(const SharedContext& ctx, std::vector<std::int64_t> ids, IDispatch** out) {
    return Make<MessageList>(out, ctx, std::move(ids));
}

}  // namespace gw
