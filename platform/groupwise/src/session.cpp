/*
 * Creates a session object and logs users on to their mailboxes. CoCreateInstance checks that the
 * component library is initialised and checks the class and interface. It then finds the
 * post-office directory, opens the post-office file, and hands out a Session that holds that file.
 * Login checks the argument kinds and the password, or falls back to the post office's default
 * user. OpenAccount then opens that user's mailbox file into a new Context shared by every object
 * of the account. The id that logs on is remembered, and Proxy later requires it and a matching
 * grant in the proxies table.
 */
#include "objects.h"

namespace gw {
namespace {

// The reported major version can be overridden by the apiMajor knob when it is non-zero. The minor
// version never changes.
constexpr LONG kApiMajor = 2, kApiMinor = 0;

// A text or an empty VARIANT; anything else is the wrong kind.
HRESULT OptionalText(const VARIANT& v, std::string* utf8, bool* given) {
    *given = v.vt != com::VT_EMPTY;
    // Only VT_EMPTY counts as left out. A VT_NULL or any other kind is passed to ArgText as given.
    if (!*given) return S_OK;
    return ArgText(v, utf8);
}

class Session : public Automation<IGWSession> {
public:
    Session(std::string dir, std::shared_ptr<Db> postOffice)
        : Automation("session", {IID_IGWSession, IID_IGWMultiSession}),
          dir_(std::move(dir)), postOffice_(std::move(postOffice)) {}

    HRESULT get_APIVersion(LONG* major, LONG* minor) override {
        if (!major || !minor) return E_POINTER;
        *major = Faults().apiMajor ? Faults().apiMajor : kApiMajor;
        *minor = kApiMinor;
        return S_OK;
    }

    HRESULT Login(VARIANT user, VARIANT commandLine, VARIANT password, VARIANT promptMode, VARIANT reserved,
                  IDispatch** account) override {
        if (!account) return E_POINTER;
        *account = nullptr;
        return Call([&]() -> HRESULT {
            std::string userId, secret, line;
            bool hasUser = false, hasPassword = false, hasLine = false;
            HRESULT hr;
            // The arguments are checked in the order user, password, command line, and the first
            // failure is returned as is.
            if (com::Failed(hr = OptionalText(user, &userId, &hasUser))) return hr;
            if (com::Failed(hr = OptionalText(password, &secret, &hasPassword))) return hr;
            if (com::Failed(hr = OptionalText(commandLine, &line, &hasLine))) return hr;
            // A prompt mode must be a 16-bit integer or left out, and a reserved argument empty or
            // null. Their values are otherwise ignored.
            if (promptMode.vt != com::VT_I2 && promptMode.vt != com::VT_EMPTY) return com::DISP_E_TYPEMISMATCH;
            if (reserved.vt != com::VT_EMPTY && reserved.vt != com::VT_NULL) return com::DISP_E_TYPEMISMATCH;
            // This knob refuses every logon before any lookup, including one as the default user.
            if (Faults().refusePassword) return GW_E_LOGIN_REFUSED;
            // With no user given, no password is checked. The post office's default_user setting
            // decides the account, and an empty setting refuses the logon.
            if (!hasUser) {
                // The user the client itself logs on with.
                userId = postOffice_->Info("default_user");
                if (userId.empty()) return GW_E_LOGIN_REFUSED;
            } else if (!CheckPassword(userId, secret)) {
                return GW_E_LOGIN_REFUSED;
            }
            return OpenAccount(userId, account);
        });
    }

    HRESULT MultiLogin(VARIANT user, VARIANT commandLine, VARIANT password, VARIANT promptMode, VARIANT reserved,
                       IDispatch** account) override {
        if (!account) return E_POINTER;
        *account = nullptr;
        // While this knob is set, every MultiLogin fails, but Login on the same session still
        // works.
        if (Faults().multiLoginFails) return com::DISP_E_EXCEPTION;
        return Login(user, commandLine, password, promptMode, reserved, account);
    }

    HRESULT Proxy(VARIANT owner, IDispatch** account) override {
        if (!account) return E_POINTER;
        *account = nullptr;
        return Call([&]() -> HRESULT {
            std::string ownerId;
            HRESULT hr = ArgText(owner, &ownerId);
            if (com::Failed(hr)) return hr;
            // Proxy needs an earlier Login on this same session. The grant is looked up for the
            // user that logged on, not for any account opened by proxy.
            if (loggedOn_.empty()) return GW_E_NOT_LOGGED_IN;
            if (Faults().refuseProxy) return GW_E_PROXY_REFUSED;
            Row r(postOffice_->Prepare("SELECT 1 FROM proxies WHERE owner = ?1 AND grantee = ?2"));
            r.Text(1, ownerId).Text(2, loggedOn_);
            // Without a proxies row that names this owner and grantee, the proxy is refused. Both
            // columns use NOCASE collation.
            if (!r.Step()) return GW_E_PROXY_REFUSED;
            // logsOn is false, so loggedOn_ keeps the logged-on user, and later Proxy calls still
            // use that user's grants.
            return OpenAccount(ownerId, account, false);
        });
    }

private:
    bool CheckPassword(const std::string& userId, const std::string& password) {
        Row r(postOffice_->Prepare("SELECT salt, verifier FROM users WHERE id = ?1"));
        r.Text(1, userId);
        // An unknown user gives no row, so Step is false and the password is never hashed.
        return r.Step() && CheckVerifier(password, r.ColBlob(0), r.ColBlob(1));
    }

    HRESULT OpenAccount(const std::string& userId, IDispatch** account, bool logsOn = true) {
        std::string canonical;
        {
            // users.id uses NOCASE collation, so "ANN" finds the row stored as "ann". The stored
            // spelling becomes the canonical id used from here on.
            Row r(postOffice_->Prepare("SELECT id FROM users WHERE id = ?1"));
            r.Text(1, userId);
            if (!r.Step()) return GW_E_LOGIN_REFUSED;
            canonical = r.ColBlob(0);
        }
        auto ctx = std::make_shared<Context>();
        ctx->postOffice = postOffice_;
        ctx->dir = dir_;
        ctx->userId = canonical;
        // The mailbox is opened with create set to false. A missing file therefore ends the logon
        // with GW_E_NOT_FOUND instead of making an empty mailbox.
        HRESULT hr = Db::Open(MailboxFile(dir_, canonical), false, &ctx->store);
        if (com::Failed(hr)) return hr;
        // loggedOn_ changes only once the store has opened, so a failed logon keeps the earlier
        // user for Proxy.
        if (logsOn) loggedOn_ = canonical;
        return NewAccount(ctx, account);
    }

    std::string dir_;
    std::shared_ptr<Db> postOffice_;
    std::string loggedOn_;
};

}  // namespace

HRESULT CoCreateInstance(const com::CLSID& clsid, void*, unsigned long, const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!com::IsInitialized()) return com::CO_E_NOTINITIALIZED;
    // The checks run in order: initialisation, class, then interface. Each failure returns before
    // any file is touched.
    if (!(clsid == CLSID_GroupWiseSession)) return com::REGDB_E_CLASSNOTREG;
    if (!(iid == IID_IGWSession) && !(iid == IID_IGWMultiSession)) return com::E_NOINTERFACE;
    return Call([&]() -> HRESULT {
        std::string dir = PostOffice();
        if (dir.empty()) return com::REGDB_E_CLASSNOTREG;
        std::shared_ptr<Db> postOffice;
        // A missing directory setting and a post-office file that fails to open both read as an
        // unregistered class.
        if (com::Failed(Db::Open(PostOfficeFile(dir), false, &postOffice))) return com::REGDB_E_CLASSNOTREG;
        IDispatch* session = nullptr;
        HRESULT hr = Make<Session>(&session, dir, std::move(postOffice));
        if (com::Failed(hr)) return hr;
        // QueryInterface adds the caller's reference and Release drops the one Make handed out. If
        // QueryInterface fails, the session is dropped with that Release.
        hr = session->QueryInterface(iid, out);
        session->Release();
        return hr;
    });
}

}  // namespace gw
