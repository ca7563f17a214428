// Profiles as this process holds them, and their files.
//
// A profile file is JSON: its name, a generation (a random text given at
// creation, so that a writer never replaces a profile that was deleted and
// made again under its name), its services with their sections and the
// global section. Sections keep no password.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mapi/mapi_codes.h"
#include "value.h"

namespace mapi {

struct ServiceRecord {
    std::string uid;  // 16 bytes
    std::string name;
    std::string displayName;
    PropMap section;
};

struct ProfileData {
    std::string name;        // as created
    std::string generation;  // empty: a profile of this process only (a store-file logon)
    std::vector<ServiceRecord> services;
    PropMap global;
    // Uids of password stores opened with their password in this process;
    // never written.
    std::set<std::string> unlockedStores;

    ServiceRecord* FindService(const std::string& uid);
};

namespace profiles {

// Every call takes the profile name as the caller gave it: a name that
// cannot be a file name answers MAPI_E_INVALID_PARAMETER.
HRESULT Load(const std::string& name, std::shared_ptr<ProfileData>* out);  // MAPI_E_NOT_FOUND, MAPI_E_CORRUPT_DATA
HRESULT Create(const std::string& name);                                  // MAPI_E_NO_ACCESS when it exists
HRESULT Delete(const std::string& name);                                  // MAPI_E_NOT_FOUND
HRESULT Copy(const std::string& from, const std::string& to);
// Writes the profile's services and global values into its file when the
// file still holds its generation (what other processes wrote meanwhile
// stays); a deleted profile lives on in memory only.
HRESULT Save(const ProfileData& profile);
// The names of every profile file that reads.
std::vector<std::string> Names();

// The default profile, kept in the registry store.
std::string DefaultName();
HRESULT SetDefault(const std::string& name);

}  // namespace profiles
}  // namespace mapi
