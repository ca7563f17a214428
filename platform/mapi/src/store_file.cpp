/*
 * Opens a store file by path and hides which provider reads it behind StoreFile. StoreFile::Open
 * asks pst::IsPstFile first and wraps a pst::PstFile in PersonalFoldersFile; any other path goes
 * to StoreDb::Open and is wrapped in SqlStoreFile. Each wrapper shares its opened file with the
 * IMsgStore objects that its NewStore makes.
 */
#include "store_file.h"

#include "password_check.h"
#include "pst/pst_store.h"
#include "store.h"
#include "store_db.h"

namespace mapi {
namespace {

class SqlStoreFile final : public StoreFile {
public:
    explicit SqlStoreFile(std::shared_ptr<StoreDb> db) : db_(std::move(db)) {}
    const std::string& uid() const override { return db_->uid(); }
    std::string DisplayName() override { return db_->DisplayName(); }
    // A store counts as password-protected when its salted check value is non-empty.
    bool HasPassword() override { return !db_->PasswordCheck().empty(); }
    bool PasswordMatches(const std::string& password) override {
        return mapi::PasswordMatches(db_->PasswordCheck(), password);
    }
    IMsgStore* NewStore() override { return mapi::NewStore(db_); }

private:
    std::shared_ptr<StoreDb> db_;
};

class PersonalFoldersFile final : public StoreFile {
public:
    explicit PersonalFoldersFile(std::shared_ptr<pst::PstFile> file) : file_(std::move(file)) {}
    const std::string& uid() const override { return file_->uid(); }
    std::string DisplayName() override { return file_->DisplayName(); }
    // A checksum of 0 means the personal folders file has no password.
    bool HasPassword() override { return file_->PasswordChecksum() != 0; }
    bool PasswordMatches(const std::string& password) override { return pst::PasswordMatches(*file_, password); }
    IMsgStore* NewStore() override { return pst::NewPstStore(file_); }

private:
    std::shared_ptr<pst::PstFile> file_;
};

}  // namespace

// Only the personal folders branch fills errorText; a failing StoreDb::Open returns its HRESULT
// and leaves errorText untouched.
HRESULT StoreFile::Open(const std::string& path, std::unique_ptr<StoreFile>* out, std::string* errorText) {
    std::string why;
    if (pst::IsPstFile(path)) {
        std::shared_ptr<pst::PstFile> file;
        HRESULT hr = pst::PstFile::Open(path, &file, &why);
        if (Failed(hr)) {
            if (errorText) *errorText = why;
            return hr;
        }
        *out = std::make_unique<PersonalFoldersFile>(std::move(file));
        return S_OK;
    }
    std::shared_ptr<StoreDb> db;
    HRESULT hr = StoreDb::Open(path, &db);
    if (Failed(hr)) return hr;
    *out = std::make_unique<SqlStoreFile>(std::move(db));
    return S_OK;
}

}  // namespace mapi
