// A store file in a private temporary directory, a session on it and its
// top of information store, for the stand-in's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mapi/mapi.h"

namespace mapi::testing {

// Owns one reference and gives it back.
template <typename T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : p_(p) {}
    ~Ref() { UlRelease(p_); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    T** put() {
        UlRelease(p_);
        p_ = nullptr;
        return &p_;
    }
    IUnknown** putUnknown() { return reinterpret_cast<IUnknown**>(put()); }

private:
    T* p_ = nullptr;
};

// Frees a MAPI buffer on scope exit.
struct BufferGuard {
    void* p;
    ~BufferGuard() { MAPIFreeBuffer(p); }
};

// Every row of a table with the given columns (and restriction), freed on
// scope exit.
class AllRows {
public:
    AllRows(IMAPITable* table, std::vector<ULONG> columns, const SRestriction* restriction = nullptr);
    ~AllRows() { FreeProws(rows_); }
    AllRows(const AllRows&) = delete;
    AllRows& operator=(const AllRows&) = delete;
    ULONG size() const { return rows_ ? rows_->cRows : 0; }
    const SPropValue& at(ULONG row, ULONG column) const { return rows_->aRow[row].lpProps[column]; }

private:
    SRowSet* rows_ = nullptr;
};

ULONG TableRows(IMAPITable* table);

FILETIME MakeTime(std::uint64_t ticks);
std::uint64_t Ticks(const FILETIME& ft);

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new store file in the test directory.
    std::string NewStorePath(const std::string& name, bool ansiOnly = false);
    // A session and store over a file, and its top of information store.
    void OpenStore(const std::string& path, Ref<IMsgStore>& store, Ref<IMAPIFolder>& top);

    // Saves a message with a subject and delivery time into a folder.
    void SaveMessage(IMAPIFolder* folder, const std::string& subject, std::uint64_t deliveryTicks);
    ULONG RowCount(IMAPIFolder* folder);
    std::string Subject(IMAPIProp* obj);

    std::string dir_;
    std::string path_;
    Ref<IMsgStore> store_;
    Ref<IMAPIFolder> top_;
};

SPropValue Text(ULONG tag, const char* s);
SPropValue Long(ULONG tag, LONG n);
SPropValue Time(ULONG tag, std::uint64_t ticks);

}  // namespace mapi::testing
