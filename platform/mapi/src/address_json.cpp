/*
 * Converts address containers to and from cJSON trees. AddressBookToJson builds a new array with
 * one object per container: a display name and an entries array with four text members per entry.
 * The caller owns the returned tree. AddressBookFromJson reverses this, filling the output vector
 * and stopping at the first bad member with a message in error.
 */
#include "mapi/mapi_address_json.h"

namespace mapi {
namespace {

// A member that must be a text when present; absent ones stay as they are.
bool ReadText(const cJSON* object, const char* name, bool required, std::string* out, std::string* error) {
    // A member that is present but not a string falls through to the error, even when it is
    // optional.
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(object, name);
    if (cJSON_IsString(v)) {
        *out = v->valuestring;
        return true;
    }
    // Only an absent optional member succeeds without writing out, so out keeps whatever the
    // caller's struct already held.
    if (!v && !required) return true;
    *error = std::string("\"") + name + "\" must be a text";
    return false;
}

}  // namespace

cJSON* AddressBookToJson(const std::vector<AddressContainer>& containers) {
    cJSON* list = cJSON_CreateArray();
    for (const AddressContainer& container : containers) {
        cJSON* c = cJSON_CreateObject();
        cJSON_AddItemToArray(list, c);
        cJSON_AddStringToObject(c, "display_name", container.displayName.c_str());
        cJSON* entries = cJSON_AddArrayToObject(c, "entries");
        for (const AddressEntry& entry : container.entries) {
            cJSON* e = cJSON_CreateObject();
            cJSON_AddItemToArray(entries, e);
            cJSON_AddStringToObject(e, "display_name", entry.displayName.c_str());
            cJSON_AddStringToObject(e, "smtp_address", entry.smtpAddress.c_str());
            cJSON_AddStringToObject(e, "email_address", entry.emailAddress.c_str());
            cJSON_AddStringToObject(e, "addrtype", entry.addrType.c_str());
        }
    }
    return list;
}

bool AddressBookFromJson(const cJSON* list, std::vector<AddressContainer>* containers, std::string* error) {
    // The vector is cleared first. On failure it holds the containers read before the bad one, not
    // the caller's old contents.
    containers->clear();
    if (!cJSON_IsArray(list)) {
        *error = "an address book is a list of containers";
        return false;
    }
    const cJSON* c = nullptr;
    cJSON_ArrayForEach(c, list) {
        AddressContainer container;
        if (!ReadText(c, "display_name", true, &container.displayName, error)) return false;
        const cJSON* e = nullptr;
        // A container without an entries member runs no iterations, because cJSON_ArrayForEach
        // over null visits nothing, so it reads as an empty container.
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(c, "entries")) {
            AddressEntry entry;
            if (!ReadText(e, "display_name", true, &entry.displayName, error) ||
                !ReadText(e, "smtp_address", false, &entry.smtpAddress, error) ||
                !ReadText(e, "email_address", false, &entry.emailAddress, error) ||
                !ReadText(e, "addrtype", false, &entry.addrType, error))
                return false;
            container.entries.push_back(std::move(entry));
        }
        containers->push_back(std::move(container));
    }
    return true;
}

}  // namespace mapi
