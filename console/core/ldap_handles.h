// Owners of what libldap hands out, each released with libldap's own release
// call, so every return path of a directory read lets go of its connection,
// answers, values and controls.
#pragma once

#include <ldap.h>

#include <memory>

namespace ldap_handles {

struct UnbindConnection {
    void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
struct FreeMessage {
    void operator()(LDAPMessage* message) const { ldap_msgfree(message); }
};
struct FreeValues {
    void operator()(berval** values) const { ldap_value_free_len(values); }
};
struct FreeControl {
    void operator()(LDAPControl* control) const { ldap_control_free(control); }
};
struct FreeControls {
    void operator()(LDAPControl** controls) const { ldap_controls_free(controls); }
};
struct FreeText {
    void operator()(char* text) const { ldap_memfree(text); }
};

using Connection = std::unique_ptr<LDAP, UnbindConnection>;
using Message = std::unique_ptr<LDAPMessage, FreeMessage>;
using Values = std::unique_ptr<berval*, FreeValues>;
using Control = std::unique_ptr<LDAPControl, FreeControl>;
using Controls = std::unique_ptr<LDAPControl*, FreeControls>;
using Text = std::unique_ptr<char, FreeText>;

// The paged-results cookie the server hands back with each page; empty
// before the first page and after the last.
class Cookie {
public:
    Cookie() = default;
    Cookie(const Cookie&) = delete;
    Cookie& operator=(const Cookie&) = delete;
    ~Cookie() { Clear(); }

    berval* get() { return &value_; }
    bool empty() const { return value_.bv_len == 0; }
    void Clear() {
        ber_memfree(value_.bv_val);
        value_ = {0, nullptr};
    }

private:
    berval value_{0, nullptr};
};

}  // namespace ldap_handles
