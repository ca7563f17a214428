// The read-only store provider over personal folders files: a message store
// whose folders, messages, recipients and attachments are read through
// libpff. Every write answers MAPI_E_NO_ACCESS.
#pragma once

#include <memory>
#include <string>

#include "mapi/mapi_interfaces.h"
#include "pst_file.h"

namespace mapi::pst {

IMsgStore* NewPstStore(std::shared_ptr<PstFile> file);

// True when the password matches the file's (a file without one takes any).
bool PasswordMatches(const PstFile& file, const std::string& password);

}  // namespace mapi::pst
