// User-list files: one user a line, "address;logon;name". The directory and
// the user-list modules write them; entity matching reads them back.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

// The most bytes a field keeps.
inline constexpr size_t kUserFieldCap = 511;

struct UserRecord {
    std::string address;
    std::string logon;
    std::string name;

    bool operator==(const UserRecord&) const = default;
};

// Appends the users of the list to `users`. A line is read whole and loses
// only its line end; the first line without its second ';' ends the list.
// The name is the rest of the line after the second ';'. Each field keeps at
// most kUserFieldCap bytes, cut before a UTF-8 character that would not fit.
void ReadUserList(std::istream& in, std::vector<UserRecord>& users);
// As above from the file at path; false when it cannot be opened.
bool ReadUserList(const std::string& path, std::vector<UserRecord>& users);
