// The user-list reader on arbitrary bytes: it never reads outside the input,
// every field stays within its limit and holds no line end, and the matcher
// and the pair list take whatever it read.
#include "delimited_file.h"
#include "user_list.h"
#include "user_matcher.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<UserRecord> users;
    ReadUserList(in, users);
    for (const UserRecord& user : users)
        for (const std::string* field : {&user.address, &user.logon, &user.name})
            if (field->size() > kUserFieldCap || field->find('\n') != std::string::npos) std::abort();
    const auto matches = MatchUsers(users, users);
    for (size_t n = 0; n < users.size(); ++n) {
        if (matches[n] && *matches[n] > n) std::abort();  // a user matches itself at the latest
        const std::string field = DelimitedField(users[n].logon);
        if (field.size() < users[n].logon.size()) std::abort();
    }
    return 0;
}
