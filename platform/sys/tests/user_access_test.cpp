/*
 * Grants a numeric uid access to an owner-only directory and to a file inside it, then reads the
 * lists back as text. It checks grant, inheritance, revoke and their error codes against what
 * user_access.h promises.
 */
#include "user_access.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <sys/acl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kJobUser = 65534;

// The list of `type` on `path` with numeric ids, one entry a line; empty
// when there is none.
std::string AclText(const fs::path& path, acl_type_t type) {
    acl_t acl = acl_get_file(path.c_str(), type);
    // Returns "?" when the list cannot be read, so a failed read never matches an empty-list
    // expectation.
    if (!acl) return "?";
    // Numeric ids let the searches match on uid digits, whatever the user database holds.
    char* text = acl_to_any_text(acl, nullptr, '\n', TEXT_NUMERIC_IDS);
    std::string result = text ? text : "?";
    acl_free(text);
    acl_free(acl);
    return result;
}

TEST(UserAccess, GrantReachesWhatIsMadeInsideAndRevokeTakesItAllBack) {
    const fs::path dir = fs::temp_directory_path() / ("user-access-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Owner-only mode, so the other entry reads "---" and any access for the uid comes from its
    // own entry.
    fs::permissions(dir, fs::perms::owner_all);
    const fs::path log = dir / "master.log";
    std::ofstream(log) << "line\n";
    fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_EQ(sys::GrantUserAccess(dir, kJobUser, sys::kAccessRead | sys::kAccessWrite | sys::kAccessSearch,
                                   true), 0);
    ASSERT_EQ(sys::GrantUserAccess(log, kJobUser, sys::kAccessRead | sys::kAccessWrite, false), 0);
    EXPECT_NE(AclText(dir, ACL_TYPE_ACCESS).find("user:65534:rwx"), std::string::npos);
    EXPECT_NE(AclText(dir, ACL_TYPE_DEFAULT).find("user:65534:rwx"), std::string::npos);
    EXPECT_NE(AclText(log, ACL_TYPE_ACCESS).find("user:65534:rw-"), std::string::npos);
    // Others stay out.
    EXPECT_NE(AclText(dir, ACL_TYPE_ACCESS).find("other::---"), std::string::npos);
    // A file made after the grant picks up the uid's entry from the directory's default list.
    std::ofstream(dir / "job.log") << "x";
    EXPECT_NE(AclText(dir / "job.log", ACL_TYPE_ACCESS).find("user:65534:rw"), std::string::npos);

    EXPECT_EQ(sys::RevokeUserAccess(dir, kJobUser), 0);
    EXPECT_EQ(sys::RevokeUserAccess(log, kJobUser), 0);
    EXPECT_EQ(AclText(dir, ACL_TYPE_ACCESS).find("65534"), std::string::npos);
    // Revoking the last named entry deletes the default list outright, so its text is empty.
    EXPECT_EQ(AclText(dir, ACL_TYPE_DEFAULT), "");
    EXPECT_EQ(AclText(log, ACL_TYPE_ACCESS).find("65534"), std::string::npos);
    EXPECT_EQ(fs::status(log).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Taking back twice, or from a missing path, is told apart.
    EXPECT_EQ(sys::RevokeUserAccess(dir, kJobUser), 0);
    // A repeated revoke finds no entry and succeeds; a missing path already fails when its list is
    // read.
    EXPECT_EQ(sys::RevokeUserAccess(dir / "missing", kJobUser), ENOENT);
    fs::remove_all(dir);
}

}  // namespace
