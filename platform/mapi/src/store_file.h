// Provider selection: a store file is read by the SQLite store provider, or,
// when its first bytes are "!BDN", by the read-only provider over personal
// folders files. Callers that open stores by path go through here.
#pragma once

#include <memory>
#include <string>

#include "mapi/mapi_interfaces.h"

namespace mapi {

class StoreFile {
public:
    // errorText (when given) says why a file that exists is not a store.
    static HRESULT Open(const std::string& path, std::unique_ptr<StoreFile>* out, std::string* errorText = nullptr);
    virtual ~StoreFile() = default;

    virtual const std::string& uid() const = 0;
    virtual std::string DisplayName() = 0;
    virtual bool HasPassword() = 0;
    // Never logs or keeps the password.
    virtual bool PasswordMatches(const std::string& password) = 0;
    virtual IMsgStore* NewStore() = 0;
};

}  // namespace mapi
