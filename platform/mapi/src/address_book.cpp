/*
 * Serves a read-only address book from an in-memory list of containers. AddrBook::OpenEntry turns
 * an entry id into a Container: an empty id gives the root, and an 8-byte "VLAB" id gives a
 * numbered container. The root's hierarchy table lists the containers, while a numbered
 * container's contents table lists its entries. Every object holds the same shared, immutable
 * vector, so it stays alive as long as any table's source object does.
 */
#include "address_book.h"

#include <cstring>
#include <memory>
#include <optional>

#include "memory_props.h"
#include "table.h"

namespace mapi {
namespace {

// Entry ids: "VLAB", then the container's number and, for an entry, the
// entry's number (4 bytes each, little-endian).
constexpr char kMagic[4] = {'V', 'L', 'A', 'B'};

// Encodes little-endian: 258 becomes the bytes 02 01 00 00.
std::string Number(std::uint32_t n) {
    std::string out;
    for (int k = 0; k < 4; ++k) out += static_cast<char>((n >> (8 * k)) & 0xFF);
    return out;
}

// Container ids are 8 bytes long; container 1 is "VLAB" followed by 01 00 00 00.
std::string ContainerId(size_t container) { return std::string(kMagic, 4) + Number(static_cast<std::uint32_t>(container)); }
// Entry ids are 12 bytes long. ParseContainerId accepts only 8, so opening an entry id answers
// MAPI_E_INVALID_ENTRYID.
std::string EntryId(size_t container, size_t entry) {
    return ContainerId(container) + Number(static_cast<std::uint32_t>(entry));
}

bool ParseContainerId(const BYTE* bytes, ULONG cb, size_t* container) {
    // A null pointer, a length other than 8 or a different prefix is rejected before any byte is
    // read.
    if (!bytes || cb != 8 || std::memcmp(bytes, kMagic, 4) != 0) return false;
    std::uint32_t n = 0;
    // Rebuilds the number in the same little-endian order that Number wrote it.
    for (int k = 0; k < 4; ++k) n |= static_cast<std::uint32_t>(bytes[4 + k]) << (8 * k);
    *container = n;
    return true;
}

using Containers = std::shared_ptr<const std::vector<AddressContainer>>;

// The root (no number) lists the containers; a container lists its entries.
class Container final : public MemoryProps<IABContainer> {
public:
    Container(Containers all, std::optional<size_t> number) : all_(std::move(all)), number_(number) {}

    HRESULT GetHierarchyTable(ULONG, IMAPITable** table) override {
        if (!table) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            std::vector<PropMap> rows;
            // Only the root lists containers; the hierarchy table of a numbered container comes
            // back empty.
            if (!number_)
                for (size_t c = 0; c < all_->size(); ++c) rows.push_back(ContainerProps(c));
            *table = NewTable(std::make_shared<MemoryRows>(std::move(rows)),
                              {PR_ENTRYID, PR_DISPLAY_NAME_A, PR_DISPLAY_TYPE, PR_OBJECT_TYPE});
            return S_OK;
        });
    }

    HRESULT GetContentsTable(ULONG, IMAPITable** table) override {
        if (!table) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            std::vector<PropMap> rows;
            // The root has no entries of its own, so its contents table is empty.
            if (number_) {
                // The number was range-checked in OpenEntry, so this index is within the vector.
                const auto& entries = (*all_)[*number_].entries;
                for (size_t e = 0; e < entries.size(); ++e) {
                    PropMap row;
                    row[PROP_ID(PR_ENTRYID)] = Value::Binary(EntryId(*number_, e));
                    row[PROP_ID(PR_DISPLAY_NAME_A)] = Value::Text(entries[e].displayName);
                    // Empty addresses are left out, so such rows hold no value in those columns.
                    if (!entries[e].smtpAddress.empty())
                        row[PROP_ID(PR_SMTP_ADDRESS_A)] = Value::Text(entries[e].smtpAddress);
                    if (!entries[e].emailAddress.empty())
                        row[PROP_ID(PR_EMAIL_ADDRESS_A)] = Value::Text(entries[e].emailAddress);
                    row[PROP_ID(PR_ADDRTYPE_A)] = Value::Text(entries[e].addrType);
                    row[PROP_ID(PR_DISPLAY_TYPE)] = Value::Long(DT_MAILUSER);
                    row[PROP_ID(PR_OBJECT_TYPE)] = Value::Long(MAPI_MAILUSER);
                    rows.push_back(std::move(row));
                }
            }
            *table = NewTable(std::make_shared<MemoryRows>(std::move(rows)),
                              {PR_ENTRYID, PR_DISPLAY_NAME_A, PR_SMTP_ADDRESS_A, PR_EMAIL_ADDRESS_A});
            return S_OK;
        });
    }

private:
    PropMap Props() override {
        if (number_) return ContainerProps(*number_);
        PropMap root;
        // The root's entry id is empty, which matches OpenEntry treating cb 0 as the root.
        root[PROP_ID(PR_ENTRYID)] = Value::Binary("");
        root[PROP_ID(PR_OBJECT_TYPE)] = Value::Long(MAPI_ABCONT);
        return root;
    }

    PropMap ContainerProps(size_t c) const {
        PropMap row;
        row[PROP_ID(PR_ENTRYID)] = Value::Binary(ContainerId(c));
        row[PROP_ID(PR_DISPLAY_NAME_A)] = Value::Text((*all_)[c].displayName);
        row[PROP_ID(PR_DISPLAY_TYPE)] = Value::Long(DT_GLOBAL);
        row[PROP_ID(PR_OBJECT_TYPE)] = Value::Long(MAPI_ABCONT);
        return row;
    }

    Containers all_;
    std::optional<size_t> number_;
};

class AddrBook final : public MemoryProps<IAddrBook> {
public:
    explicit AddrBook(Containers all) : all_(std::move(all)) {}

    HRESULT OpenEntry(ULONG cb, const BYTE* eid, const IID*, ULONG, ULONG* type, IUnknown** out) override {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        std::optional<size_t> number;
        // With cb 0 the root is opened, and eid is never read.
        if (cb != 0) {
            size_t c = 0;
            if (!ParseContainerId(eid, cb, &c)) return MAPI_E_INVALID_ENTRYID;
            // A well-formed id past the last container answers MAPI_E_NOT_FOUND rather than
            // MAPI_E_INVALID_ENTRYID.
            if (c >= all_->size()) return MAPI_E_NOT_FOUND;
            number = c;
        }
        return Guarded([&] {
            *out = new Container(all_, number);
            if (type) *type = MAPI_ABCONT;
            return S_OK;
        });
    }

private:
    // The address book object exposes no properties of its own; everything is reached through
    // OpenEntry.
    PropMap Props() override { return {}; }

    Containers all_;
};

}  // namespace

// The containers are moved into a const shared vector that no object changes afterwards.
IAddrBook* NewAddressBook(std::vector<AddressContainer> containers) {
    return new AddrBook(std::make_shared<const std::vector<AddressContainer>>(std::move(containers)));
}

}  // namespace mapi
