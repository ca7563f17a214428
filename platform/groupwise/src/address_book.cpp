// Address books: the system book of the post office and the account's own.
#include "objects.h"

namespace gw {
namespace {

// A book, entry or field lives in the file of its book: the post office
// (system book) or the account's store.
SharedContext InPostOffice(const SharedContext& ctx) {
    // Copying leaves the caller's context untouched; only store is redirected, so every Entries,
    // Fields and GroupMembers made under a system book read and write the post-office file.
    auto moved = std::make_shared<Context>(*ctx);
    moved->store = ctx->postOffice;
    return moved;
}

class Field : public Automation<IGWField> {
public:
    Field(std::string name, std::string value)
        : Automation("field", {IID_IGWField}), name_(std::move(name)), value_(std::move(value)) {}
    HRESULT get_Name(BSTR* name) override { return Call([&] { return OutText(name_, name); }); }
    HRESULT get_Value(VARIANT* value) override {
        if (!value) return E_POINTER;
        // The caller's VARIANT is cleared before the read, so on failure it is left empty; on
        // success it always holds a BSTR, whatever the field's declared type.
        com::VariantClear(value);
        return Call([&]() -> HRESULT {
            BSTR text = nullptr;
            HRESULT hr = OutText(value_, &text);
            if (com::Failed(hr)) return hr;
            value->vt = com::VT_BSTR;
            value->bstrVal = text;
            return S_OK;
        });
    }

private:
    std::string name_, value_;
};

HRESULT MakeField(const SharedContext& ctx, std::int64_t id, IDispatch** out) {
    // Read once: the Field keeps its own strings for name and value, so later writes to the row
    // are not seen through it. A missing row gives GW_E_NOT_FOUND.
    Row r(ctx->store->Prepare("SELECT name, value FROM fields WHERE id = ?1"));
    r.Int(1, id);
    if (!r.Step()) return GW_E_NOT_FOUND;
    return Make<Field>(out, r.ColBlob(0), r.ColBlob(1));
}

class Fields : public Automation<IGWFields> {
public:
    // ids_ is a snapshot taken at construction. Count and positional Item work from it, and Add
    // refreshes it.
    Fields(SharedContext ctx, std::int64_t entry, std::int64_t book)
        : Automation("fields", {IID_IGWFields}), ctx_(std::move(ctx)), entry_(entry), book_(book),
          ids_(ctx_->store->Ids("fields", "entry", entry)) {}

    HRESULT get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(ids_.size());
        return S_OK;
    }

    HRESULT Item(VARIANT index, VARIANT type, IDispatch** field) override {
        if (!field) return E_POINTER;
        *field = nullptr;
        return Call([&]() -> HRESULT {
            // A non-string index is a position checked by CheckIndex against the snapshot; a
            // string index is a field name looked up in the store.
            if (index.vt != com::VT_BSTR) {
                size_t at = 0;
                HRESULT hr = CheckIndex(index, ids_.size(), &at);
                return com::Failed(hr) ? hr : MakeField(ctx_, ids_[at], field);
            }
            LONG kind = 0;
            HRESULT hr = com::IndexOf(type, &kind);
            if (com::Failed(hr)) return hr;
            // On the name path the item countdown is taken only after type parses, so a bad type
            // does not advance it.
            if (TakeCountdown(Faults().failItemAt)) return com::E_FAIL;
            // If several rows share a name, the one with the lowest num is returned.
            Row r(ctx_->store->Prepare("SELECT id FROM fields WHERE entry = ?1 AND name = ?2 ORDER BY num LIMIT 1"));
            r.Int(1, entry_).Text(2, InText(index.bstrVal));
            if (!r.Step()) return com::DISP_E_MEMBERNOTFOUND;
            std::int64_t id = r.ColInt(0);
            return MakeField(ctx_, id, field);
        });
    }

    HRESULT Add(VARIANT name, VARIANT type, VARIANT value, IDispatch** field) override {
        if (!field) return E_POINTER;
        *field = nullptr;
        return Call([&]() -> HRESULT {
            std::string fieldName, text;
            LONG kind = 0;
            HRESULT hr = ArgText(name, &fieldName);
            if (com::Failed(hr) || com::Failed(hr = com::IndexOf(type, &kind)) ||
                com::Failed(hr = ArgText(value, &text)))
                return hr;
            // The named add knob is checked before the definition check, so a faulted Add of an
            // unknown name gives E_FAIL, not GW_E_NOT_FOUND.
            if (TakeNamedFault(Faults().failFieldAdd, fieldName)) return com::E_FAIL;
            if (!Known(fieldName)) return GW_E_NOT_FOUND;
            Db& db = *ctx_->store;
            // The delete and the insert share one transaction, so a failure between them rolls
            // back and keeps the old value. Add thus replaces any field of the same name, and the
            // new row takes the next num, so it sorts last.
            Db::Transaction tx(db);
            Row(db.Prepare("DELETE FROM fields WHERE entry = ?1 AND name = ?2"))
                .Int(1, entry_)
                .Text(2, fieldName)
                .Step();
            Row(db.Prepare("INSERT INTO fields(entry, num, name, value) VALUES(?1, ?2, ?3, ?4)"))
                .Int(1, entry_)
                .Int(2, db.NextNum("fields", "entry", entry_))
                .Text(3, fieldName)
                .Text(4, text)
                .Step();
            tx.Commit();
            // The snapshot is reread after commit, so Count and positional Item see the replaced
            // field at its new, last position.
            ids_ = db.Ids("fields", "entry", entry_);
            return Make<Field>(field, fieldName, text);
        });
    }

private:
    // A book without field definitions takes any field.
    bool Known(const std::string& fieldName) {
        Row r(ctx_->store->Prepare(
            "SELECT COUNT(*), SUM(name = ?2) FROM field_defs WHERE book = ?1"));
        r.Int(1, book_).Text(2, fieldName).Step();
        // Example: a book with no definitions gives COUNT 0, so any name passes; a book with three
        // definitions, none named X, gives SUM 0, so X is refused.
        return r.ColInt(0) == 0 || r.ColInt(1) > 0;
    }

    SharedContext ctx_;
    std::int64_t entry_, book_;
    std::vector<std::int64_t> ids_;
};

HRESULT MakeEntry(const SharedContext& ctx, std::int64_t id, IDispatch** out);

class Entry : public Automation<IGWAddressBookEntry> {
public:
    Entry(SharedContext ctx, std::int64_t id)
        : Automation("entry", {IID_IGWAddressBookEntry}), ctx_(std::move(ctx)), id_(id) {}

    HRESULT get_DisplayName(BSTR* name) override { return ColumnText(*ctx_->store, "entries", "display", id_, name); }
    HRESULT get_EMailAddress(BSTR* address) override {
        return ColumnText(*ctx_->store, "entries", "email", id_, address);
    }
    HRESULT get_EntryType(LONG* type) override { return ColumnInt(*ctx_->store, "entries", "type", id_, type); }
    HRESULT get_SourceKey(BSTR* key) override { return ColumnText(*ctx_->store, "entries", "source_key", id_, key); }
    HRESULT put_SourceKey(BSTR key) override { return PutSourceKey(*ctx_->store, "entries", id_, key); }

    HRESULT get_Fields(IDispatch** fields) override {
        if (!fields) return E_POINTER;
        *fields = nullptr;
        LONG book = 0;
        // The entry's book is read first so Fields can check names against that book's
        // definitions; a missing entry fails here, before Call.
        HRESULT hr = ColumnInt(*ctx_->store, "entries", "book", id_, &book);
        return com::Failed(hr) ? hr : Call([&] { return Make<Fields>(fields, ctx_, id_, book); });
    }

    HRESULT get_GroupMembers(IDispatch** members) override;

    HRESULT Delete() override {
        return Call([&]() -> HRESULT {
            Db& db = *ctx_->store;
            // The fields, the group links in both directions and the entry row go in one
            // transaction, so a failed step leaves the entry whole. Links where the entry is the
            // group and links where it is a member are both removed.
            Db::Transaction tx(db);
            Row(db.Prepare("DELETE FROM fields WHERE entry = ?1")).Int(1, id_).Step();
            Row(db.Prepare("DELETE FROM members WHERE grp = ?1 OR member = ?1")).Int(1, id_).Step();
            Row(db.Prepare("DELETE FROM entries WHERE id = ?1")).Int(1, id_).Step();
            tx.Commit();
            return S_OK;
        });
    }

    const SharedContext& ctx() const { return ctx_; }
    std::int64_t id() const { return id_; }

private:
    SharedContext ctx_;
    std::int64_t id_;
};

HRESULT MakeEntry(const SharedContext& ctx, std::int64_t id, IDispatch** out) { return Make<Entry>(out, ctx, id); }

std::vector<std::int64_t> MemberIds(Db& db, std::int64_t group) {
    // Members come in num order, ties broken by row id, which matches the order Add appends them.
    Row r(db.Prepare("SELECT member FROM members WHERE grp = ?1 ORDER BY num, id"));
    r.Int(1, group);
    std::vector<std::int64_t> ids;
    while (r.Step()) ids.push_back(r.ColInt(0));
    return ids;
}

class GroupMembers : public IdCollection<IGWGroupMembers> {
public:
    GroupMembers(SharedContext ctx, std::int64_t group)
        : IdCollection("groupmembers", {IID_IGWGroupMembers}, ctx, MemberIds(*ctx->store, group), MakeEntry),
          group_(group) {}

    HRESULT Add(VARIANT member, VARIANT reserved) override {
        return Call([&]() -> HRESULT {
            // member must be a dispatch pointer to an Entry of this module from the same store
            // file. For example, a system-book entry added to a group in the account's own book
            // gives E_INVALIDARG; entries of other books in the same file are accepted.
            if (member.vt != com::VT_DISPATCH) return com::DISP_E_TYPEMISMATCH;
            if (reserved.vt != com::VT_EMPTY && reserved.vt != com::VT_NULL) return com::DISP_E_TYPEMISMATCH;
            auto* entry = dynamic_cast<Entry*>(member.pdispVal);
            if (!entry || entry->ctx()->store != ctx()->store) return com::E_INVALIDARG;
            if (TakeFault(Faults().failMemberAdd)) return com::E_FAIL;
            Db& db = *ctx()->store;
            // A single insert with no transaction; the member's id is appended to this
            // collection's list rather than reread, so Count grows at once.
            Row(db.Prepare("INSERT INTO members(grp, num, member) VALUES(?1, ?2, ?3)"))
                .Int(1, group_)
                .Int(2, db.NextNum("members", "grp", group_))
                .Int(3, entry->id())
                .Step();
            ids().push_back(entry->id());
            return S_OK;
        });
    }

private:
    std::int64_t group_;
};

HRESULT Entry::get_GroupMembers(IDispatch** members) {
    if (!members) return E_POINTER;
    *members = nullptr;
    LONG type = 0;
    HRESULT hr = get_EntryType(&type);
    if (com::Failed(hr)) return hr;
    // Only group entries have members; any other entry type gives DISP_E_MEMBERNOTFOUND.
    if (type != egwEntryGroup) return com::DISP_E_MEMBERNOTFOUND;
    return Call([&] { return Make<GroupMembers>(members, ctx_, id_); });
}

class Entries : public IdCollection<IGWAddressBookEntries> {
public:
    Entries(SharedContext ctx, std::int64_t book)
        : IdCollection("entries", {IID_IGWAddressBookEntries}, ctx, ctx->store->Ids("entries", "book", book),
                       MakeEntry),
          book_(book) {}

    HRESULT Add(VARIANT displayName, VARIANT address, VARIANT addressType, VARIANT kind, VARIANT sourceKey,
                IDispatch** entry) override {
        if (!entry) return E_POINTER;
        *entry = nullptr;
        return Call([&]() -> HRESULT {
            std::string name, email, type, key;
            LONG k = 0;
            HRESULT hr = ArgText(displayName, &name);
            if (com::Failed(hr) || com::Failed(hr = OptionalArgText(address, &email)) ||
                com::Failed(hr = OptionalArgText(addressType, &type)) || com::Failed(hr = com::IndexOf(kind, &k)) ||
                com::Failed(hr = OptionalArgText(sourceKey, &key)))
                return hr;
            // Only user and group kinds are accepted. Address, address type and source key are
            // optional, and all arguments are checked before the add knob is taken.
            if (k != egwEntryUser && k != egwEntryGroup) return com::E_INVALIDARG;
            if (TakeFault(Faults().failEntryAdd)) return com::E_FAIL;
            Db& db = *ctx()->store;
            Row insert(db.Prepare("INSERT INTO entries(book, num, display, email, address_type, type, source_key)"
                                  " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
            insert.Int(1, book_).Int(2, db.NextNum("entries", "book", book_)).Text(3, name).Text(4, email);
            insert.Text(5, type).Int(6, k);
            // Parameter 7 is bound only for a non-empty source key.
            if (!key.empty()) insert.Text(7, key);
            insert.Step();
            // LastId is read right after the insert, before anything else writes, so it names this
            // row; the id is appended so Count includes it without a reread.
            std::int64_t id = db.LastId();
            ids().push_back(id);
            AfterAdd();
            return MakeEntry(ctx(), id, entry);
        });
    }

private:
    std::int64_t book_;
};

class FieldDefinition : public Automation<IGWFieldDefinition> {
public:
    FieldDefinition(std::string name, LONG type)
        : Automation("fielddefinition", {IID_IGWFieldDefinition}), name_(std::move(name)), type_(type) {}
    HRESULT get_Name(BSTR* name) override { return Call([&] { return OutText(name_, name); }); }
    HRESULT get_FieldType(LONG* type) override {
        if (!type) return E_POINTER;
        *type = type_;
        return S_OK;
    }

private:
    std::string name_;
    LONG type_;
};

HRESULT MakeFieldDefinition(const SharedContext& ctx, std::int64_t id, IDispatch** out) {
    Row r(ctx->store->Prepare("SELECT name, type FROM field_defs WHERE id = ?1"));
    r.Int(1, id);
    if (!r.Step()) return GW_E_NOT_FOUND;
    // The stored type is narrowed to LONG for get_FieldType; a missing definition row gives
    // GW_E_NOT_FOUND.
    return Make<FieldDefinition>(out, r.ColBlob(0), static_cast<LONG>(r.ColInt(1)));
}

class FieldDefinitions : public IdCollection<IGWFieldDefinitions> {
public:
    FieldDefinitions(SharedContext ctx, std::int64_t book)
        : IdCollection("fielddefinitions", {IID_IGWFieldDefinitions}, ctx,
                       ctx->store->Ids("field_defs", "book", book), MakeFieldDefinition) {}
};

class AddressBook : public Automation<IGWCAddressBook> {
public:
    AddressBook(SharedContext ctx, std::int64_t id)
        : Automation("addressbook", {IID_IGWCAddressBook}), ctx_(std::move(ctx)), id_(id) {}

    HRESULT get_Name(BSTR* name) override { return ColumnText(*ctx_->store, "books", "name", id_, name); }
    HRESULT get_AddressBookType(LONG* type) override { return ColumnInt(*ctx_->store, "books", "type", id_, type); }
    HRESULT get_AddressBookSubType(LONG* subtype) override {
        return ColumnInt(*ctx_->store, "books", "subtype", id_, subtype);
    }
    HRESULT get_AddressBookEntries(IDispatch** entries) override {
        if (!entries) return E_POINTER;
        *entries = nullptr;
        return Call([&] { return Make<Entries>(entries, ctx_, id_); });
    }
    HRESULT get_FieldDefinitions(IDispatch** definitions) override {
        if (!definitions) return E_POINTER;
        *definitions = nullptr;
        return Call([&] { return Make<FieldDefinitions>(definitions, ctx_, id_); });
    }

private:
    SharedContext ctx_;
    std::int64_t id_;
};

// Ids below zero are books of the post office.
HRESULT MakeBook(const SharedContext& ctx, std::int64_t id, IDispatch** out) {
    // Example: id -5 opens book 5 of the post office through a context whose store is the
    // post-office file, while id 5 opens book 5 of the account's own store.
    if (id < 0) return Make<AddressBook>(out, InPostOffice(ctx), -id);
    return Make<AddressBook>(out, ctx, id);
}

std::vector<std::int64_t> BookIds(const Context& ctx) {
    std::vector<std::int64_t> ids;
    // System books come first and are negated, so both files' ids share one list without clashing;
    // only top-level books (parent 0) of each file are listed.
    for (std::int64_t id : ctx.postOffice->Ids("books", "parent", 0)) ids.push_back(-id);
    for (std::int64_t id : ctx.store->Ids("books", "parent", 0)) ids.push_back(id);
    return ids;
}

class AddressBooks : public IdCollection<IGWAddressBooks> {
public:
    explicit AddressBooks(SharedContext ctx)
        : IdCollection("addressbooks", {IID_IGWAddressBooks}, ctx, BookIds(*ctx), MakeBook) {}
};

}  // namespace

HRESULT NewAddressBooks(const SharedContext& ctx, IDispatch** out) { return Make<AddressBooks>(out, ctx); }

}  // namespace gw
