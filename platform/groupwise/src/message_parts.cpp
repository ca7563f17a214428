// Formatted texts, recipients and attachments of an item.
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>

#include "objects.h"

namespace gw {
namespace {

// Holds a column name and forwards plain-text reads and writes to that column of the item row, one
// query per call.
class FormattedText : public Automation<IGWFormattedText> {
public:
    FormattedText(SharedContext ctx, std::int64_t item, const char* column)
        : Automation("formattedtext", {IID_IGWFormattedText}), ctx_(std::move(ctx)), item_(item), column_(column) {}

    HRESULT get_PlainText(BSTR* text) override { return ColumnText(*ctx_->store, "items", column_, item_, text); }
    HRESULT put_PlainText(BSTR text) override {
        return SetColumnText(*ctx_->store, "items", column_, item_, InText(text));
    }

private:
    SharedContext ctx_;
    std::int64_t item_;
    const char* column_;  // "subject" or "body"
};

// Keeps its own copies of the three values, so later changes to the row are not seen through it.
class Recipient : public Automation<DIGWRecipient> {
public:
    Recipient(std::string name, std::string email, LONG target)
        : Automation("recipient", {IID_DIGWRecipient}), name_(std::move(name)), email_(std::move(email)),
          target_(target) {}
    HRESULT get_DisplayName(BSTR* name) override { return Call([&] { return OutText(name_, name); }); }
    HRESULT get_EMailAddress(BSTR* address) override { return Call([&] { return OutText(email_, address); }); }
    // Returns the target kept at construction, with no store access.
    HRESULT get_TargetType(LONG* type) override {
        if (!type) return E_POINTER;
        *type = target_;
        return S_OK;
    }

private:
    std::string name_, email_;
    LONG target_;
};

HRESULT MakeRecipient(const SharedContext& ctx, std::int64_t id, IDispatch** out) {
    // The row is read before the integrity check, so a missing id gives GW_E_NOT_FOUND and a
    // damaged row gives GW_E_STORE.
    Row r(ctx->store->Prepare("SELECT display, email, target FROM recipients WHERE id = ?1"));
    r.Int(1, id);
    if (!r.Step()) return GW_E_NOT_FOUND;
    if (!ctx->store->RowKeepsItsColumns("recipients", id)) return GW_E_STORE;
    return Make<Recipient>(out, r.ColBlob(0), r.ColBlob(1), static_cast<LONG>(r.ColInt(2)));
}

// "Name <address>" gives both; a text without angle brackets is the name.
void SplitAddress(const std::string& text, std::string* name, std::string* email) {
    // The last '<' and last '>' are used. "Name <box>" gives name "Name" and email "box".
    size_t open = text.rfind('<');
    size_t close = text.rfind('>');
    // With no bracket pair, or with '>' before '<', the whole text becomes the name and the email
    // is empty. Only trailing spaces are trimmed from a split name.
    if (open == std::string::npos || close == std::string::npos || close < open) {
        *name = text;
        email->clear();
        return;
    }
    *email = text.substr(open + 1, close - open - 1);
    *name = text.substr(0, open);
    while (!name->empty() && name->back() == ' ') name->pop_back();
}

class Recipients : public IdCollection<IGWRecipients> {
public:
    Recipients(SharedContext ctx, std::int64_t item)
        : IdCollection("recipients", {IID_IGWRecipients}, ctx, ctx->store->Ids("recipients", "item", item),
                       MakeRecipient),
          item_(item) {}

    HRESULT Add(VARIANT address, VARIANT targetType, IDispatch** recipient) override {
        if (!recipient) return E_POINTER;
        *recipient = nullptr;
        return Call([&]() -> HRESULT {
            std::string text, name, email;
            LONG target = 0;
            HRESULT hr = ArgText(address, &text);
            if (com::Failed(hr) || com::Failed(hr = com::IndexOf(targetType, &target))) return hr;
            // The target type must be 0, 1 or 2. It is checked before anything is inserted.
            if (target < 0 || target > 2) return com::E_INVALIDARG;
            SplitAddress(text, &name, &email);
            Db& db = *ctx()->store;
            Row(db.Prepare("INSERT INTO recipients(item, num, display, email, target) VALUES(?1, ?2, ?3, ?4, ?5)"))
                .Int(1, item_)
                .Int(2, db.NextNum("recipients", "item", item_))
                .Text(3, name)
                .Text(4, email)
                .Int(5, target)
                .Step();
            // The id is recorded for this collection. The returned Recipient is built from the
            // split values, not re-read from the row.
            ids().push_back(db.LastId());
            return Make<Recipient>(recipient, name, email, target);
        });
    }

private:
    std::int64_t item_;
};

class Attachment : public Automation<IGWAttachment> {
public:
    // When faulty is true, every member except the file name's outer checks returns
    // GW_E_CLIENT_FAULT instead of reading the row.
    Attachment(SharedContext ctx, std::int64_t id, bool faulty)
        : Automation("attachment", {IID_IGWAttachment}), ctx_(std::move(ctx)), id_(id), faulty_(faulty) {}

    HRESULT get_DisplayName(BSTR* name) override { return TextOf("display_name", name); }
    HRESULT get_FileName(BSTR* name) override { return TextOf("file_name", name); }

    HRESULT get_ObjType(LONG* type) override {
        if (faulty_) return GW_E_CLIENT_FAULT;
        return ColumnInt(*ctx_->store, "attachments", "obj_type", id_, type);
    }

    HRESULT Save(BSTR path) override {
        if (faulty_) return GW_E_CLIENT_FAULT;
        return Call([&]() -> HRESULT {
            std::string file = InText(path);
            // An empty path is rejected before the fault knob or the store is touched.
            if (file.empty()) return com::E_INVALIDARG;
            // The save fault is reported as a write fault before any data is read.
            if (TakeFault(Faults().failAttachmentSave)) return com::STG_E_WRITEFAULT;
            Row r(Select("data"));
            if (!r.Step()) return GW_E_NOT_FOUND;
            return WriteWholeFile(file, r.ColBlob(0));
        });
    }

    HRESULT get_Message(IDispatch** message) override {
        if (!message) return E_POINTER;
        *message = nullptr;
        if (faulty_) return GW_E_CLIENT_FAULT;
        return Call([&]() -> HRESULT {
            Row r(Select("obj_type, message"));
            if (!r.Step()) return GW_E_NOT_FOUND;
            // Only attachments of the embedded-message type that have a message id yield an item.
            // Everything else reports member-not-found.
            if (r.ColInt(0) != egwEmbeddedMessage || r.ColIsNull(1)) return com::DISP_E_MEMBERNOTFOUND;
            std::int64_t item = r.ColInt(1);
            return NewMessage(ctx_, item, message);
        });
    }

private:
    sqlite3_stmt* Select(const char* columns) {
        sqlite3_stmt* st = ctx_->store->Prepare(std::string("SELECT ") + columns + " FROM attachments WHERE id = ?1");
        sqlite3_bind_int64(st, 1, id_);
        return st;
    }
    HRESULT TextOf(const char* column, BSTR* out) {
        if (faulty_) {
            // A faulty attachment still clears a non-null out pointer.
            if (out) *out = nullptr;
            return GW_E_CLIENT_FAULT;
        }
        return ColumnText(*ctx_->store, "attachments", column, id_, out);
    }

    SharedContext ctx_;
    std::int64_t id_;
    bool faulty_;
};

HRESULT MakeAttachment(const SharedContext& ctx, std::int64_t id, IDispatch** out) {
    // A damaged row fails here, as an item's does.
    if (!ctx->store->RowKeepsItsColumns("attachments", id)) return GW_E_STORE;
    // The countdown knob is spent once per attachment object made here and decides whether that
    // object is faulty.
    return Make<Attachment>(out, ctx, id, TakeCountdown(Faults().attachmentFaultAt));
}

// A file's bytes, read whole (attachments are added at once).
HRESULT ReadFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    // If the open failed without setting errno, ENOENT is reported instead.
    if (!in) return com::FromErrno(errno ? errno : ENOENT);
    std::ostringstream text;
    text << in.rdbuf();
    // Only bad() counts as a read failure. Reaching the end of the file is normal.
    if (in.bad()) return com::STG_E_READFAULT;
    *bytes = text.str();
    return S_OK;
}

// The modification time of a file as a local automation date, as the
// attachment keeps it; false when the file has none to give.
bool FileDate(const std::string& path, DATE* date) {
    struct stat st {};
    std::tm local{};
    // A failed stat or local-time conversion returns false, and the attachment's date is then
    // stored as NULL.
    if (::stat(path.c_str(), &st) != 0 || !localtime_r(&st.st_mtime, &local)) return false;
    // tm_year counts from 1900 and tm_mon from 0, hence the two adjustments.
    return com::CivilToDate({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                             local.tm_sec},
                            date);
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    // For example, "/tmp/a/b.txt" gives "b.txt", a path without a slash is returned whole, and a
    // trailing slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Attachments : public IdCollection<DIGWAttachments> {
public:
    Attachments(SharedContext ctx, std::int64_t item)
        : IdCollection("attachments", {IID_DIGWAttachments}, ctx, ctx->store->Ids("attachments", "item", item),
                       MakeAttachment),
          item_(item) {}

    HRESULT Add(VARIANT path, VARIANT reserved, VARIANT displayName, IDispatch** attachment) override {
        if (!attachment) return E_POINTER;
        *attachment = nullptr;
        return Call([&]() -> HRESULT {
            std::string file, name;
            HRESULT hr = ArgText(path, &file);
            if (com::Failed(hr)) return hr;
            if (reserved.vt != com::VT_EMPTY && reserved.vt != com::VT_NULL) return com::DISP_E_TYPEMISMATCH;
            // Only VT_EMPTY falls back to the file's base name. A null display name is passed to
            // ArgText.
            if (displayName.vt == com::VT_EMPTY) name = BaseName(file);
            else if (com::Failed(hr = ArgText(displayName, &name))) return hr;
            std::string bytes;
            // The whole file is read before the insert, so an unreadable file adds no row.
            if (com::Failed(hr = ReadFile(file, &bytes))) return hr;
            DATE date = 0;
            const bool dated = FileDate(file, &date);
            Db& db = *ctx()->store;
            Row row(db.Prepare("INSERT INTO attachments(item, num, display_name, file_name, obj_type, data, file_date)"
                               " VALUES(?1, ?2, ?3, ?3, 1, ?4, ?5)"));
            row.Int(1, item_).Int(2, db.NextNum("attachments", "item", item_)).Text(3, name).Blob(4, bytes);
            if (dated) row.Real(5, date);
            else row.Null(5);
            row.Step();
            std::int64_t id = db.LastId();
            ids().push_back(id);
            // Built directly rather than through MakeAttachment, so a new attachment is never
            // faulty and does not spend the countdown knob.
            return Make<Attachment>(attachment, ctx(), id, false);
        });
    }

private:
    std::int64_t item_;
};

}  // namespace

HRESULT NewFormattedText(const SharedContext& ctx, std::int64_t item, const char* column, IDispatch** out) {
    return Make<FormattedText>(out, ctx, item, column);
}
HRESULT NewRecipients(const SharedContext& ctx, std::int64_t item, IDispatch** out) {
    return Make<Recipients>(out, ctx, item);
}
HRESULT NewAttachments(const SharedContext& ctx, std::int64_t item, IDispatch** out) {
    return Make<Attachments>(out, ctx, item);
}

}  // namespace gw
