#include "user_access.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <cerrno>

namespace sys {
namespace {

// The entry of `acl` for user `uid`, or null.
acl_entry_t FindUserEntry(acl_t acl, uid_t uid) {
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) != 0 || tag != ACL_USER) continue;
        auto* qualifier = static_cast<uid_t*>(acl_get_qualifier(entry));
        const bool match = qualifier && *qualifier == uid;
        acl_free(qualifier);
        if (match) return entry;
    }
    return nullptr;
}

bool HasUserEntries(acl_t acl) {
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) == 0 && (tag == ACL_USER || tag == ACL_GROUP)) return true;
    }
    return false;
}

// Sets (permissions > 0) or removes (0) the entry of `uid` in the list of
// `type` on `path`.
int SetUserEntry(const std::string& path, acl_type_t type, uid_t uid, unsigned permissions) {
    acl_t acl = acl_get_file(path.c_str(), type);
    if (!acl) return errno;
    // A directory without a default list starts one from its access list,
    // since a default list needs the owner, group and other entries too.
    if (type == ACL_TYPE_DEFAULT && acl_entries(acl) == 0) {
        acl_free(acl);
        if (permissions == 0) return 0;
        acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
        if (!acl) return errno;
    }
    int result = 0;
    acl_entry_t entry = FindUserEntry(acl, uid);
    if (permissions == 0) {
        if (entry && acl_delete_entry(acl, entry) != 0) result = errno;
    } else {
        acl_permset_t set;
        if ((!entry && (acl_create_entry(&acl, &entry) != 0 || acl_set_tag_type(entry, ACL_USER) != 0 ||
                        acl_set_qualifier(entry, &uid) != 0)) ||
            acl_get_permset(entry, &set) != 0 || acl_clear_perms(set) != 0 ||
            ((permissions & kAccessRead) && acl_add_perm(set, ACL_READ) != 0) ||
            ((permissions & kAccessWrite) && acl_add_perm(set, ACL_WRITE) != 0) ||
            ((permissions & kAccessSearch) && acl_add_perm(set, ACL_EXECUTE) != 0))
            result = errno;
    }
    if (result == 0) {
        if (type == ACL_TYPE_DEFAULT && !HasUserEntries(acl)) {
            if (acl_delete_def_file(path.c_str()) != 0) result = errno;
        } else if (acl_calc_mask(&acl) != 0 || acl_set_file(path.c_str(), type, acl) != 0) {
            result = errno;
        }
    }
    acl_free(acl);
    return result;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int GrantUserAccess(const std::string& path, uid_t uid, unsigned permissions, bool inherited) {
    if (permissions == 0) return EINVAL;
    if (const int error = SetUserEntry(path, ACL_TYPE_ACCESS, uid, permissions)) return error;
    return inherited && IsDirectory(path) ? SetUserEntry(path, ACL_TYPE_DEFAULT, uid, permissions) : 0;
}

int RevokeUserAccess(const std::string& path, uid_t uid) {
    const int error = SetUserEntry(path, ACL_TYPE_ACCESS, uid, 0);
    if (!IsDirectory(path)) return error;
    const int defaultError = SetUserEntry(path, ACL_TYPE_DEFAULT, uid, 0);
    return error ? error : defaultError;
}

}  // namespace sys
