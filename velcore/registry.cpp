// The registry services over the shared store in platform/sys.
#include "velcore.h"

#include "registry_store.h"
#include "text_util.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

using sys::RegistryRoot;
using sys::RegistryValue;

namespace {

// Only these three roots are served; any other value makes every read and write fail.
std::optional<RegistryRoot> RootOf(int root) {
    if (root == HKEY_CURRENT_USER) return RegistryRoot::CurrentUser;
    if (root == HKEY_LOCAL_MACHINE) return RegistryRoot::LocalMachine;
    if (root == HKEY_USERS) return RegistryRoot::Users;
    return std::nullopt;
}

// A null key fails; a null value name is passed on as the empty name.
std::optional<RegistryValue> Read(int root, const char* key, const char* name) {
    const auto r = RootOf(root);
    if (!r || !key) return std::nullopt;
    return sys::RegistryRead(*r, key, name ? name : "");
}

}  // namespace

// Only a string value is returned; any other kind gives 0 and leaves Out untouched.
VELCORE_API int com_GetRegString(int Root, const char* Key, const char* Name, char* Out,
                                 size_t OutCap) {
    const auto value = Read(Root, Key, Name);
    if (!value || value->kind != RegistryValue::Kind::String) return 0;
    velcore::CopyOut(value->text, Out, OutCap);
    return 1;
}

// A numeric value is taken as it is; a string must hold a whole decimal number: "42" and "-7" give
// 42 and -7, while "", "12a" and "0x10" give 0 with Out unchanged.
VELCORE_API int com_GetRegDword(int Root, const char* Key, const char* Name, int* Out) {
    const auto value = Read(Root, Key, Name);
    if (!value) return 0;
    long number = static_cast<long>(value->number);
    if (value->kind == RegistryValue::Kind::String) {
        char* end = nullptr;
        number = std::strtol(value->text.c_str(), &end, 10);
        if (value->text.empty() || *end != '\0') return 0;
    }
    if (Out) *Out = static_cast<int>(number);
    return 1;
}

// Tries the keys in order; the first holding a string under Name wins and its 1-based position is
// returned, so 0 means none did.
VELCORE_API int com_GetMultiRegValue(int Root, const char* const* Keys, int KeyCount, const char* Name,
                                     char* Out, size_t OutCap) {
    for (int k = 0; Keys && k < KeyCount; ++k) {
        const auto value = Read(Root, Keys[k], Name);
        if (!value || value->kind != RegistryValue::Kind::String) continue;
        velcore::CopyOut(value->text, Out, OutCap);
        return k + 1;
    }
    return 0;
}

// Any kind is returned as text: a string as it is, a number in decimal, so 255 becomes "255".
VELCORE_API int com_GetRegValue(int Root, const char* Key, const char* Name, char* Out,
                                size_t OutCap) {
    const auto value = Read(Root, Key, Name);
    if (!value) return 0;
    velcore::CopyOut(value->kind == RegistryValue::Kind::String ? value->text
                                                                : std::to_string(value->number),
                     Out, OutCap);
    return 1;
}

// A Key starting with DELETE_KEY_ deletes the key named by the rest, ignoring Name and Text. Text
// "dword:" plus hex digits is written as a number: "dword:ff" writes 255; other Text, null as
// empty, is written as a string.
VELCORE_API int com_SetRegValue(int Root, const char* Key, const char* Name, const char* Text) {
    const auto root = RootOf(Root);
    if (!root || !Key) return 0;
    constexpr std::string_view kDelete = "DELETE_KEY_";
    if (std::strncmp(Key, kDelete.data(), kDelete.size()) == 0)
        return sys::RegistryDeleteKey(*root, Key + kDelete.size()) ? 1 : 0;
    RegistryValue value;
    value.text = Text ? Text : "";
    constexpr std::string_view kDword = "dword:";
    if (value.text.compare(0, kDword.size(), kDword) == 0) {
        const std::string digits = value.text.substr(kDword.size());
        char* end = nullptr;
        const unsigned long number = std::strtoul(digits.c_str(), &end, 16);
        // The first-digit check rejects what strtoul would accept before the digits, such as a
        // space or a sign in "dword:-1"; values over 32 bits fail too.
        if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0])) || *end != '\0' ||
            number > 0xFFFFFFFFul)
            return 0;
        value.kind = RegistryValue::Kind::Dword;
        value.number = static_cast<uint32_t>(number);
        value.text.clear();
    }
    return sys::RegistryWrite(*root, Key, Name ? Name : "", value) ? 1 : 0;
}
