/*
 * Implements profile administration over profile data held in memory and persisted through
 * profiles::. ProfAdmin lists, creates, deletes, copies and selects profiles by name.
 * AdminServices loads one profile into a ServiceAdmin, which adds and configures services and
 * opens ProfSect views on a service's section or the global one. Each edit is made in memory and
 * then saved. ConfigureMsgService and ProfSect::SetProps also keep a copy of the section they
 * wrote, which GetLastProfileSection hands back.
 */
#include "prof_admin.h"

#include <cstring>

#include "entry_id.h"
#include "faults.h"
#include "mapi/mapi_alloc.h"
#include "memory_props.h"
#include "services.h"
#include "table.h"

namespace mapi {
namespace {

// The global section is keyed by the 16 bytes of pbGlobalProfileSectionGuid, in the same form
// UidOf produces from a caller's MAPIUID, so the two compare as plain strings.
const std::string kGlobalSection(reinterpret_cast<const char*>(pbGlobalProfileSectionGuid.ab), 16);

// The last section written through this module, with the names of its profile and service. written
// stays false until the first write.
struct SectionRecord {
    bool written = false;
    std::string profile;
    std::string service;
    PropMap values;
};

// There are two function-local statics, one for service sections and one for the global section.
// They are shared by every profile and admin object in the process, and each write replaces the
// previous one.
SectionRecord& LastSection(bool global) {
    static SectionRecord service, globalSection;
    return global ? globalSection : service;
}

// A null service selects the global slot and leaves the service name empty. values is taken by
// value so callers can pass a masked copy.
void Record(const ProfileData& profile, const ServiceRecord* service, PropMap values) {
    SectionRecord& r = LastSection(service == nullptr);
    r.written = true;
    r.profile = profile.name;
    r.service = service ? service->name : std::string();
    r.values = std::move(values);
}

// Reads exactly 16 bytes, so uid must not be null.
std::string UidOf(const MAPIUID* uid) { return std::string(reinterpret_cast<const char*>(uid->ab), 16); }

// A service's section, or the global one, of a profile held in memory.
class ProfSect final : public MemoryProps<IProfSect> {
public:
    ProfSect(std::shared_ptr<ProfileData> profile, std::string uid, bool writable)
        : profile_(std::move(profile)), uid_(std::move(uid)), writable_(writable) {}

    // The new section is built on a copy, so an invalid type in any value leaves the section as it
    // was. The old and new PST password tags are dropped silently. Only after every value passes
    // is the section replaced, recorded and saved.
    HRESULT SetProps(ULONG count, const SPropValue* values, SPropProblemArray** problems) override {
        if (problems) *problems = nullptr;
        if (count && !values) return MAPI_E_INVALID_PARAMETER;
        if (!writable_) return MAPI_E_NO_ACCESS;
        return Guarded([&] {
            PropMap* section = Section();
            if (!section) return MAPI_E_NOT_FOUND;
            PropMap changed = *section;
            for (ULONG k = 0; k < count; ++k) {
                ULONG id = PROP_ID(values[k].ulPropTag);
                if (id == PROP_ID(PR_PST_PW_SZ_OLD) || id == PROP_ID(PR_PST_PW_SZ_NEW)) continue;  // never kept
                Value v = FromPropValue(values[k]);
                if (!v.present() || !IsSectionType(v.type)) return MAPI_E_INVALID_TYPE;
                changed[id] = std::move(v);
            }
            *section = std::move(changed);
            // For the global section uid_ names no service, so FindService yields null and Record
            // files the copy under the global slot.
            Record(*profile_, profile_->FindService(uid_), *section);
            return profiles::Save(*profile_);
        });
    }

    // Tags that are not present are simply ignored by erase. Unlike SetProps, a deletion does not
    // update the recorded last section.
    HRESULT DeleteProps(const SPropTagArray* tags, SPropProblemArray** problems) override {
        if (problems) *problems = nullptr;
        if (!tags || (tags->cValues && !tags->aulPropTag)) return MAPI_E_INVALID_PARAMETER;
        if (!writable_) return MAPI_E_NO_ACCESS;
        return Guarded([&] {
            PropMap* section = Section();
            if (!section) return MAPI_E_NOT_FOUND;
            for (ULONG k = 0; k < tags->cValues; ++k) section->erase(PROP_ID(tags->aulPropTag[k]));
            return profiles::Save(*profile_);
        });
    }

private:
    // A section that can no longer be found reads as empty rather than failing.
    PropMap Props() override {
        PropMap* section = Section();
        return section ? *section : PropMap();
    }

    // The section is resolved on every call rather than cached, because CreateMsgService appends
    // to the shared services vector and can move the records.
    PropMap* Section() {
        if (uid_ == kGlobalSection) return &profile_->global;
        ServiceRecord* s = profile_->FindService(uid_);
        return s ? &s->section : nullptr;
    }

    // Shared with the ServiceAdmin that opened this section, so edits through either object are
    // seen by both.
    std::shared_ptr<ProfileData> profile_;
    std::string uid_;
    // Set from MAPI_MODIFY at open time; without it SetProps and DeleteProps return
    // MAPI_E_NO_ACCESS.
    bool writable_;
};

class ServiceAdmin final : public IMsgServiceAdmin {
public:
    explicit ServiceAdmin(std::shared_ptr<ProfileData> profile) : profile_(std::move(profile)) {}

    // Builds one row per service, in profile order, holding its name, uid and display name; the
    // row values are copies taken at this call.
    HRESULT GetMsgServiceTable(ULONG, IMAPITable** table) override {
        if (!table) return MAPI_E_INVALID_PARAMETER;
        *table = nullptr;
        if (TakeFault(Faults().failServiceTable)) return MAPI_E_CALL_FAILED;
        return Guarded([&] {
            std::vector<PropMap> rows;
            for (const ServiceRecord& s : profile_->services) {
                PropMap row;
                row[PROP_ID(PR_SERVICE_NAME_A)] = Value::Text(s.name);
                row[PROP_ID(PR_SERVICE_UID)] = Value::Binary(s.uid);
                row[PROP_ID(PR_DISPLAY_NAME_A)] = Value::Text(s.displayName);
                rows.push_back(std::move(row));
            }
            *table = NewTable(std::make_shared<MemoryRows>(std::move(rows)),
                              {PR_SERVICE_NAME_A, PR_SERVICE_UID, PR_DISPLAY_NAME_A});
            return S_OK;
        });
    }

    // The new service gets a fresh random uid and is appended, then the profile is saved. If
    // saving fails, the append is undone so memory matches the file. The deniedCreateService flag
    // is checked only after a successful save, so the service remains even when E_ACCESSDENIED is
    // returned.
    HRESULT CreateMsgService(const char* service, const char* displayName, ULONG, ULONG) override {
        if (!service) return MAPI_E_INVALID_PARAMETER;
        if (TakeFault(Faults().failCreateService)) return MAPI_E_CALL_FAILED;
        if (!IsKnownService(service)) return MAPI_E_NOT_FOUND;
        return Guarded([&] {
            ServiceRecord s;
            s.uid = RandomUid();
            s.name = service;
            s.displayName = displayName ? displayName : "";
            profile_->services.push_back(std::move(s));
            HRESULT hr = profiles::Save(*profile_);
            if (Failed(hr)) {
                profile_->services.pop_back();
                return hr;
            }
            return TakeFault(Faults().deniedCreateService) ? E_ACCESSDENIED : S_OK;
        });
    }

    // ConfigureService changes the record in place; the copy taken before lets a failed save
    // restore it. An extended error leaves its text in errorText_ and the service name in
    // errorComponent_ for GetLastError.
    HRESULT ConfigureMsgService(const MAPIUID* uid, ULONG, ULONG, ULONG count, const SPropValue* values) override {
        if (!uid || (count && !values)) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            ServiceRecord* s = profile_->FindService(UidOf(uid));
            if (!s) return MAPI_E_NOT_FOUND;
            ServiceRecord before = *s;
            HRESULT hr = ConfigureService(*profile_, *s, count, values, &errorText_);
            if (hr == MAPI_E_EXTENDED_ERROR) errorComponent_ = s->name;
            if (Failed(hr)) return hr;
            hr = profiles::Save(*profile_);
            if (Failed(hr)) {
                *s = std::move(before);
                return hr;
            }
            // In the recorded copy, each PST password tag passed in shows as "*****", whatever the
            // section holds. This keeps the caller's password out of the last-section record.
            PropMap shown = s->section;
            for (ULONG k = 0; k < count; ++k) {
                ULONG id = PROP_ID(values[k].ulPropTag);
                if (id == PROP_ID(PR_PST_PW_SZ_OLD) || id == PROP_ID(PR_PST_PW_SZ_NEW)) {
                    Value masked;
                    masked.type = PT_STRING8;
                    masked.s = "*****";
                    shown[id] = masked;
                }
            }
            Record(*profile_, s, std::move(shown));
            return S_OK;
        });
    }

    // Only checks that the uid names the global section or an existing service; ProfSect resolves
    // the section again on each access.
    HRESULT OpenProfileSection(const MAPIUID* uid, const IID*, ULONG flags, IProfSect** out) override {
        if (!uid || !out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        std::string id = UidOf(uid);
        if (id != kGlobalSection && !profile_->FindService(id)) return MAPI_E_NOT_FOUND;
        return Guarded([&] {
            *out = new ProfSect(profile_, id, (flags & MAPI_MODIFY) != 0);
            return S_OK;
        });
    }

    // Returns S_OK with a null *out when no extended error text is stored. Otherwise both strings
    // are allocated with MAPIAllocateMore onto the one MAPIERROR block, so a single MAPIFreeBuffer
    // releases everything, including on the failure path here.
    HRESULT GetLastError(HRESULT, ULONG, MAPIERROR** out) override {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        if (errorText_.empty()) return S_OK;
        MAPIERROR* e = nullptr;
        HRESULT hr = MAPIAllocateBuffer(sizeof(MAPIERROR), reinterpret_cast<void**>(&e));
        if (Failed(hr)) return hr;
        // Zeroes the fields that the two copies below do not fill.
        std::memset(e, 0, sizeof *e);
        hr = CopyText(errorText_, e, &e->lpszError);
        if (Succeeded(hr)) hr = CopyText(errorComponent_, e, &e->lpszComponent);
        if (Failed(hr)) {
            MAPIFreeBuffer(e);
            return hr;
        }
        *out = e;
        return S_OK;
    }

private:
    // Copies the text with its terminator into memory linked to base, so it is freed together with
    // base.
    static HRESULT CopyText(const std::string& text, void* base, char** out) {
        HRESULT hr = MAPIAllocateMore(static_cast<ULONG>(text.size() + 1), base, reinterpret_cast<void**>(out));
        if (Succeeded(hr)) std::memcpy(*out, text.c_str(), text.size() + 1);
        return hr;
    }

    std::shared_ptr<ProfileData> profile_;
    std::string errorText_;
    std::string errorComponent_;
};

class ProfAdmin final : public IProfAdmin {
public:
    // Each profile name becomes a row whose PR_DEFAULT_PROFILE is true only when the name equals
    // the stored default exactly. This comparison is case-sensitive.
    HRESULT GetProfileTable(ULONG, IMAPITable** table) override {
        if (!table) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            std::string fallback = profiles::DefaultName();
            std::vector<PropMap> rows;
            for (const std::string& name : profiles::Names()) {
                PropMap row;
                row[PROP_ID(PR_DISPLAY_NAME_A)] = Value::Text(name);
                row[PROP_ID(PR_DEFAULT_PROFILE)] = Value::Long(name == fallback, PT_BOOLEAN);
                rows.push_back(std::move(row));
            }
            *table = NewTable(std::make_shared<MemoryRows>(std::move(rows)), {PR_DISPLAY_NAME_A, PR_DEFAULT_PROFILE});
            return S_OK;
        });
    }

    HRESULT CreateProfile(const char* name, const char*, ULONG, ULONG) override {
        if (!name) return MAPI_E_INVALID_PARAMETER;
        if (TakeFault(Faults().failCreateProfile)) return MAPI_E_CALL_FAILED;
        return Guarded([&] {
            HRESULT hr = profiles::Create(name);
            // The deniedCreateProfile flag is applied only after creation succeeded, so the
            // profile file exists even when E_ACCESSDENIED is returned.
            if (Succeeded(hr) && TakeFault(Faults().deniedCreateProfile)) return E_ACCESSDENIED;
            return hr;
        });
    }

    HRESULT DeleteProfile(const char* name, ULONG) override {
        if (!name) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] { return profiles::Delete(name); });
    }

    HRESULT CopyProfile(const char* from, const char*, const char* to, ULONG, ULONG) override {
        if (!from || !to) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] { return profiles::Copy(from, to); });
    }

    // A null or empty name clears the default. Otherwise the profile must load, and the stored
    // default is the name recorded inside its file, not the caller's spelling.
    HRESULT SetDefaultProfile(const char* name, ULONG) override {
        return Guarded([&] {
            if (!name || !*name) return profiles::SetDefault("");
            std::shared_ptr<ProfileData> p;
            HRESULT hr = profiles::Load(name, &p);
            return Failed(hr) ? hr : profiles::SetDefault(p->name);
        });
    }

    HRESULT AdminServices(const char* name, const char*, ULONG, ULONG, IMsgServiceAdmin** out) override {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        if (TakeFault(Faults().failAdminServices)) return MAPI_E_CALL_FAILED;
        return Guarded([&] {
            std::shared_ptr<ProfileData> p;
            // A null or empty name opens the profile named as the default in the registry.
            HRESULT hr = profiles::Load(name && *name ? name : profiles::DefaultName(), &p);
            if (Failed(hr)) return hr;
            *out = NewServiceAdmin(std::move(p));
            return S_OK;
        });
    }
};

}  // namespace

// Also used by sessions; each admin holds its own reference on the shared profile data.
IMsgServiceAdmin* NewServiceAdmin(std::shared_ptr<ProfileData> profile) { return new ServiceAdmin(std::move(profile)); }

HRESULT MAPIAdminProfiles(ULONG, IProfAdmin** out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    if (TakeFault(Faults().failAdminProfiles)) return MAPI_E_CALL_FAILED;
    return Guarded([&] {
        *out = new ProfAdmin();
        return S_OK;
    });
}

// Copies the last recorded section of the chosen kind into record, with property values allocated
// by AnswerProps. Returns MAPI_E_NOT_FOUND until such a section has been written.
HRESULT GetLastProfileSection(bool global, ProfileSectionRecord* record) {
    if (!record) return MAPI_E_INVALID_PARAMETER;
    const SectionRecord& r = LastSection(global);
    if (!r.written) return MAPI_E_NOT_FOUND;
    return Guarded([&] {
        std::vector<ULONG> tags;
        // Tags are rebuilt from each stored value's type and id, so the answer keeps the types
        // exactly as they were written.
        for (const auto& [id, v] : r.values) tags.push_back(PROP_TAG(v.type, id));
        ULONG count = 0;
        SPropValue* values = nullptr;
        HRESULT hr = AnswerProps(
            tags, [&](ULONG id) { return r.values.at(id); }, &count, &values);
        if (Failed(hr)) return hr;
        record->profile = r.profile;
        record->service = r.service;
        record->cValues = count;
        record->lpProps = values;
        return S_OK;
    });
}

}  // namespace mapi
