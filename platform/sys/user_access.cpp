/*
 * Edits POSIX access control lists through libacl to let one numeric user into a path and to take
 * that back. Grant and revoke both go through SetUserEntry, first for the access list and then,
 * for a directory, for the default list that new entries inherit. DropLeftoverUserAccess strips
 * named-user entries only when OnlyNamedUsersWithin approves the list, and DropInheritedAccess
 * deletes the default list. Each public function returns 0 or an errno value.
 */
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
        // acl_get_qualifier returns an allocated copy, which is freed on every pass whether or not
        // it matches.
        auto* qualifier = static_cast<uid_t*>(acl_get_qualifier(entry));
        const bool match = qualifier && *qualifier == uid;
        acl_free(qualifier);
        if (match) return entry;
    }
    return nullptr;
}

// Named groups count too, so a default list is kept while any named user or group remains in it.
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
        // Removing from a default list that does not exist leaves nothing to do.
        if (permissions == 0) return 0;
        acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
        if (!acl) return errno;
    }
    int result = 0;
    acl_entry_t entry = FindUserEntry(acl, uid);
    if (permissions == 0) {
        // An absent entry is not an error, which makes a repeated revoke return 0.
        if (entry && acl_delete_entry(acl, entry) != 0) result = errno;
    } else {
        acl_permset_t set;
        // The permset is cleared before bits are added, so a grant replaces earlier rights:
        // kAccessRead | kAccessWrite (6) yields rw- even over an entry that was rwx.
        if ((!entry && (acl_create_entry(&acl, &entry) != 0 || acl_set_tag_type(entry, ACL_USER) != 0 ||
                        acl_set_qualifier(entry, &uid) != 0)) ||
            acl_get_permset(entry, &set) != 0 || acl_clear_perms(set) != 0 ||
            ((permissions & kAccessRead) && acl_add_perm(set, ACL_READ) != 0) ||
            ((permissions & kAccessWrite) && acl_add_perm(set, ACL_WRITE) != 0) ||
            ((permissions & kAccessSearch) && acl_add_perm(set, ACL_EXECUTE) != 0))
            result = errno;
    }
    if (result == 0) {
        // A default list left without named entries is deleted, not stored as a bare copy of the
        // mode bits.
        if (type == ACL_TYPE_DEFAULT && !HasUserEntries(acl)) {
            if (acl_delete_def_file(path.c_str()) != 0) result = errno;
        } else if (acl_calc_mask(&acl) != 0 || acl_set_file(path.c_str(), type, acl) != 0) {
            result = errno;
        }
    }
    acl_free(acl);
    return result;
}

unsigned PermissionsOf(acl_entry_t entry) {
    acl_permset_t set;
    // An unreadable permset counts as holding every bit, so the checks below reject it.
    if (acl_get_permset(entry, &set) != 0) return kAccessRead | kAccessWrite | kAccessSearch;
    return (acl_get_perm(set, ACL_READ) == 1 ? kAccessRead : 0) |
           (acl_get_perm(set, ACL_WRITE) == 1 ? kAccessWrite : 0) |
           (acl_get_perm(set, ACL_EXECUTE) == 1 ? kAccessSearch : 0);
}

// True when `acl` lets in no one but the owner and named users holding at
// most `permissions`.
bool OnlyNamedUsersWithin(acl_t acl, unsigned permissions) {
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) != 0) return false;
        switch (tag) {
            case ACL_USER_OBJ:
            case ACL_MASK:
                break;
            case ACL_USER:
                // Any bit outside the limit refuses the list: an rwx entry (7) against kAccessRead
                // | kAccessWrite (6) gives 7 & ~6 = 1.
                if (PermissionsOf(entry) & ~permissions) return false;
                break;
            case ACL_GROUP_OBJ:
            case ACL_OTHER:
                if (PermissionsOf(entry) != 0) return false;
                break;
            default:
                return false;
        }
    }
    return true;
}

// The first named-user entry of `acl`, or null.
acl_entry_t FirstUserEntry(acl_t acl) {
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) == 0 && tag == ACL_USER) return entry;
    }
    return nullptr;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int GrantUserAccess(const std::string& path, uid_t uid, unsigned permissions, bool inherited) {
    // A value of zero would make SetUserEntry remove the entry, so a grant of nothing is refused.
    if (permissions == 0) return EINVAL;
    if (const int error = SetUserEntry(path, ACL_TYPE_ACCESS, uid, permissions)) return error;
    return inherited && IsDirectory(path) ? SetUserEntry(path, ACL_TYPE_DEFAULT, uid, permissions) : 0;
}

int RevokeUserAccess(const std::string& path, uid_t uid) {
    const int error = SetUserEntry(path, ACL_TYPE_ACCESS, uid, 0);
    if (!IsDirectory(path)) return error;
    const int defaultError = SetUserEntry(path, ACL_TYPE_DEFAULT, uid, 0);
    // The default list is cleaned even when the access list failed, and the access error is the
    // one reported.
    return error ? error : defaultError;
}

int DropLeftoverUserAccess(const std::string& path, unsigned permissions) {
    acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (!acl) return errno;
    int result = 0;
    if (!OnlyNamedUsersWithin(acl, permissions)) {
        result = EACCES;
    } else {
        // Deleting restarts the walk, since it may not go on past a deleted entry.
        for (acl_entry_t entry; result == 0 && (entry = FirstUserEntry(acl));)
            if (acl_delete_entry(acl, entry) != 0) result = errno;
        // After the removals only the owner, group, other and mask entries remain; the mask is
        // recomputed before the list is written back.
        if (result == 0 && (acl_calc_mask(&acl) != 0 || acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl) != 0))
            result = errno;
    }
    acl_free(acl);
    return result;
}

int DropInheritedAccess(const std::string& path) {
    return acl_delete_def_file(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace sys
