/*
 * Answers IMAPITable calls over any RowSource. Restrict copies the caller's restriction into a
 * Condition tree and SortTable keeps one sort key; both clear built_, and the next View call
 * filters every source row with Matches, stable-sorts the survivors and moves the cursor back to
 * row 0. SeekRow and QueryRows move that cursor through the view, and QueryRows reads only the
 * current columns of each row it returns.
 */
#include "table.h"

#include <algorithm>
#include <map>
#include <optional>

#include "mapi/mapi_alloc.h"
#include "mapi/mapi_tags.h"
#include "faults.h"
#include "guard.h"
#include "tag_array.h"

namespace mapi {

Value MemoryRows::Get(size_t row, ULONG propId) {
    const PropMap& props = rows_.at(row);
    auto it = props.find(propId);
    return it == props.end() ? Value::Missing(MAPI_E_NOT_FOUND) : it->second;
}

std::vector<ULONG> MemoryRows::AllTags() {
    // Keyed by property id, so the first type seen for an id wins and tags come out in id order: a
    // string 0x0037 in row 0 and a binary 0x0037 in row 1 yield one string tag.
    std::map<ULONG, ULONG> types;
    for (const PropMap& row : rows_)
        for (const auto& [id, v] : row) types.emplace(id, v.type);
    std::vector<ULONG> tags;
    for (const auto& [id, type] : types) tags.push_back(PROP_TAG(type, id));
    return tags;
}

namespace {

// A restriction copied out of the caller's records.
struct Condition {
    ULONG rt = RES_AND;
    ULONG op = 0;   // relop, or fuzzy level
    ULONG tag = 0;
    Value value;
    std::vector<Condition> all;
};

// Only AND, property and content restrictions are taken; any other kind, at any depth, makes the
// whole copy fail with MAPI_E_TOO_COMPLEX.
HRESULT CopyRestriction(const SRestriction& r, Condition* out) {
    out->rt = r.rt;
    switch (r.rt) {
    case RES_AND:
        for (ULONG k = 0; k < r.res.resAnd.cRes; ++k) {
            out->all.emplace_back();
            HRESULT hr = CopyRestriction(r.res.resAnd.lpRes[k], &out->all.back());
            if (Failed(hr)) return hr;
        }
        return S_OK;
    case RES_PROPERTY:
    case RES_CONTENT: {
        const SPropValue* v = r.rt == RES_PROPERTY ? r.res.resProperty.lpProp : r.res.resContent.lpProp;
        if (!v) return MAPI_E_INVALID_PARAMETER;
        out->op = r.rt == RES_PROPERTY ? r.res.resProperty.relop : r.res.resContent.ulFuzzyLevel;
        out->tag = r.rt == RES_PROPERTY ? r.res.resProperty.ulPropTag : r.res.resContent.ulPropTag;
        out->value = FromPropValue(*v);
        if (!out->value.present()) return MAPI_E_INVALID_PARAMETER;
        // Relational operators above RELOP_NE are refused here, so Matches treats any op it does
        // not name as RELOP_NE.
        if (r.rt == RES_PROPERTY && out->op > RELOP_NE) return MAPI_E_INVALID_PARAMETER;
        return S_OK;
    }
    default:
        return MAPI_E_TOO_COMPLEX;
    }
}

std::string FoldCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

bool TextMatches(std::string text, std::string pattern, ULONG fuzzy) {
    if (fuzzy & FL_IGNORECASE) {
        text = FoldCase(std::move(text));
        pattern = FoldCase(std::move(pattern));
    }
    // The low word picks the match kind and FL_IGNORECASE lies outside it; any other low value,
    // FL_FULLSTRING included, asks for equality.
    switch (fuzzy & 0xFFFF) {
    case FL_SUBSTRING: return text.find(pattern) != std::string::npos;
    case FL_PREFIX: return text.compare(0, pattern.size(), pattern) == 0;
    default: return text == pattern;
    }
}

bool Matches(const Condition& c, RowSource& rows, size_t row) {
    if (c.rt == RES_AND)
        return std::all_of(c.all.begin(), c.all.end(),
                           [&](const Condition& sub) { return Matches(sub, rows, row); });
    // The row's value is converted to the restriction value's type; a row whose value is missing
    // after that matches no property or content condition.
    Value v = Coerce(rows.Get(row, PROP_ID(c.tag)), c.value.type);
    if (!v.present()) return false;
    if (c.rt == RES_CONTENT) return TextMatches(v.s, c.value.s, c.op);
    int order = CompareValues(v, c.value);
    switch (c.op) {
    case RELOP_LT: return order < 0;
    case RELOP_LE: return order <= 0;
    case RELOP_GT: return order > 0;
    case RELOP_GE: return order >= 0;
    case RELOP_EQ: return order == 0;
    default: return order != 0;
    }
}

class Table final : public IMAPITable {
public:
    Table(std::shared_ptr<RowSource> source, std::vector<ULONG> columns)
        : source_(std::move(source)), columns_(std::move(columns)) {}

    HRESULT SetColumns(const SPropTagArray* tags, ULONG) override {
        if (!tags || (tags->cValues && !tags->aulPropTag)) return MAPI_E_INVALID_PARAMETER;
        columns_.assign(tags->aulPropTag, tags->aulPropTag + tags->cValues);
        return S_OK;
    }

    HRESULT QueryColumns(ULONG flags, SPropTagArray** out) override {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            std::vector<ULONG> all = (flags & TBL_ALL_COLUMNS) ? source_->AllTags() : std::vector<ULONG>();
            return NewTagArray(all.empty() ? columns_ : all, out);
        });
    }

    HRESULT GetRowCount(ULONG, ULONG* count) override {
        if (!count) return MAPI_E_INVALID_PARAMETER;
        return Guard([&] { *count = static_cast<ULONG>(View().size()); });
    }

    HRESULT Restrict(const SRestriction* r, ULONG) override {
        std::optional<Condition> copy;
        if (r) {
            copy.emplace();
            HRESULT hr = CopyRestriction(*r, &*copy);
            if (Failed(hr)) return hr;
        }
        // restriction_ is replaced only after the copy succeeded, so a refused restriction leaves
        // the previous one in force.
        restriction_ = std::move(copy);
        built_ = false;
        return S_OK;
    }

    HRESULT SortTable(const SSortOrderSet* s, ULONG) override {
        if (!s || (s->cSorts && !s->aSort)) return MAPI_E_INVALID_PARAMETER;
        // One sort key at most and no categories; a set with no keys removes the sort.
        if (s->cSorts > 1 || s->cCategories) return MAPI_E_TOO_COMPLEX;
        sort_.reset();
        if (s->cSorts == 1) sort_ = s->aSort[0];
        built_ = false;
        return S_OK;
    }

    HRESULT SeekRow(ULONG origin, LONG count, LONG* sought) override {
        return Guard([&] {
            auto size = static_cast<std::int64_t>(View().size());
            std::int64_t from = origin == BOOKMARK_BEGINNING ? 0
                              : origin == BOOKMARK_END      ? size
                                                            : static_cast<std::int64_t>(cursor_);
            // The target is clamped to the view: with 10 rows, cursor 8 and count 5 the cursor
            // stops at 10 and sought reports 2.
            std::int64_t to = std::clamp<std::int64_t>(from + count, 0, size);
            if (sought) *sought = static_cast<LONG>(to - from);
            cursor_ = static_cast<size_t>(to);
        });
    }

    HRESULT QueryRows(LONG count, ULONG, SRowSet** rows) override {
        if (!rows || count < 0) return MAPI_E_INVALID_PARAMETER;
        *rows = nullptr;
        // failQueryRows from faults.h, when taken, fails the call before the view is read.
        if (TakeFault(Faults().failQueryRows)) return MAPI_E_CALL_FAILED;
        return Guard([&] {
            const std::vector<size_t>& view = View();
            // View may rebuild and reset the cursor to 0, and every other move keeps it within the
            // view, so this subtraction stays non-negative.
            size_t n = std::min<size_t>(static_cast<size_t>(count), view.size() - cursor_);
            SRowSet* set = nullptr;
            HRESULT hr = MAPIAllocateBuffer(sizeof(SRowSet), reinterpret_cast<void**>(&set));
            if (Failed(hr)) throw DbError{hr};
            set->cRows = 0;
            // At least one SRow is allocated, under the set so one free releases both, even when
            // no rows remain.
            hr = MAPIAllocateMore(static_cast<ULONG>(sizeof(SRow) * (n ? n : 1)), set,
                                  reinterpret_cast<void**>(&set->aRow));
            // cRows also counts the row whose FillRow failed, so FreeProws releases its partly
            // built buffer; FillRow nulls lpProps first for that case.
            for (size_t k = 0; Succeeded(hr) && k < n; ++k, ++set->cRows)
                hr = FillRow(view[cursor_ + k], &set->aRow[k]);
            if (Failed(hr)) {
                FreeProws(set);
                throw DbError{hr};
            }
            // The cursor moves only after every row was filled.
            cursor_ += n;
            *rows = set;
        });
    }

private:
    // Lets a body that returns nothing run under Guarded, answering S_OK when it returns normally.
    template <typename F>
    HRESULT Guard(F&& f) {
        return Guarded([&] {
            f();
            return S_OK;
        });
    }

    HRESULT FillRow(size_t row, SRow* out) {
        out->ulAdrEntryPad = 0;
        out->cValues = static_cast<ULONG>(columns_.size());
        out->lpProps = nullptr;
        void* buf = nullptr;
        // Each row's values sit in a buffer of their own, sized for at least one entry when there
        // are no columns.
        HRESULT hr = MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * (columns_.empty() ? 1 : columns_.size())), &buf);
        if (Failed(hr)) return hr;
        out->lpProps = static_cast<SPropValue*>(buf);
        for (size_t c = 0; Succeeded(hr) && c < columns_.size(); ++c)
            hr = ToPropValue(source_->Get(row, PROP_ID(columns_[c])), columns_[c], buf, &out->lpProps[c]);
        return hr;
    }

    const std::vector<size_t>& View() {
        if (built_) return view_;
        view_.clear();
        size_t total = source_->RowCount();
        for (size_t row = 0; row < total; ++row)
            if (!restriction_ || Matches(*restriction_, *source_, row)) view_.push_back(row);
        if (sort_) {
            // Fetch each key once rather than once per comparison.
            std::vector<std::pair<Value, size_t>> keyed;
            keyed.reserve(view_.size());
            for (size_t row : view_)
                keyed.emplace_back(Coerce(source_->Get(row, PROP_ID(sort_->ulPropTag)),
                                          PROP_TYPE(sort_->ulPropTag)), row);
            bool descending = sort_->ulOrder == TABLE_SORT_DESCEND;
            // stable_sort keeps source order among equal keys: keys 3, 1, 3 on rows 0, 1, 2 sort
            // ascending to rows 1, 0, 2 and descending to rows 0, 2, 1.
            std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
                int order = CompareValues(a.first, b.first);
                return descending ? order > 0 : order < 0;
            });
            for (size_t k = 0; k < keyed.size(); ++k) view_[k] = keyed[k].second;
        }
        built_ = true;
        cursor_ = 0;
        return view_;
    }

    std::shared_ptr<RowSource> source_;
    std::vector<ULONG> columns_;
    std::optional<Condition> restriction_;
    std::optional<SSortOrder> sort_;
    std::vector<size_t> view_;
    bool built_ = false;
    size_t cursor_ = 0;
};

}  // namespace

IMAPITable* NewTable(std::shared_ptr<RowSource> source, std::vector<ULONG> defaultColumns) {
    return new Table(std::move(source), std::move(defaultColumns));
}

}  // namespace mapi
