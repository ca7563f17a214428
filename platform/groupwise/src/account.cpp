/*
 * Serves the account object and its owner address. Each account holds a shared Context: its store
 * is the mailbox file, or an archive file when the archive flag is set, and its postOffice answers
 * user rows. The folder, trash, query, address-book and library getters pass that context to
 * factories and run inside Call. Every getter nulls its out-pointer before any work, so a failure
 * hands back nothing. GetArchiveAccount copies the context, marks it archive and swaps in the
 * archive's store, so objects made from that account read the archive while still sharing the post
 * office.
 */
#include <sys/stat.h>

#include "objects.h"

namespace gw {
namespace {

// The folders.type value that get_Cabinet passes to FolderOfType; get_MailBox passes
// egwFolderMailbox instead.
constexpr LONG kCabinetType = 2;

class Account : public Automation<IGWAccount> {
public:
    // The kind name depends on whether the context reads an archive, and is fixed for the object's
    // life.
    explicit Account(SharedContext ctx)
        : Automation(ctx->archive ? "archiveaccount" : "account", {IID_IGWAccount}), ctx_(std::move(ctx)) {}

    HRESULT QueryInterface(const IID& iid, void** out) override {
        // Only a request for IID_IGWAccount with a non-null out takes a count from the knobs:
        // archiveaccount for an archive context, account otherwise. Any other interface goes
        // straight to the base.
        if (out && iid == IID_IGWAccount &&
            TakeFault(ctx_->archive ? Faults().failArchiveAccount : Faults().failAccount)) {
            *out = nullptr;
            return com::E_NOINTERFACE;
        }
        return Automation::QueryInterface(iid, out);
    }

    HRESULT get_Owner(IDispatch** address) override {
        if (!address) return E_POINTER;
        *address = nullptr;
        return Call([&]() -> HRESULT {
            // The owner comes from the users row of the post office, not from the mailbox file; a
            // missing user row gives DISP_E_MEMBERNOTFOUND.
            Row r(ctx_->postOffice->Prepare("SELECT display, email FROM users WHERE id = ?1"));
            r.Text(1, ctx_->userId);
            if (!r.Step()) return com::DISP_E_MEMBERNOTFOUND;
            return NewAddress(r.ColBlob(0), r.ColBlob(1), address);
        });
    }

    HRESULT get_RootFolder(IDispatch** folder) override {
        if (!folder) return E_POINTER;
        *folder = nullptr;
        // The rootfolder knob is taken before Call, so each faulted read uses up one count without
        // touching the store.
        if (TakeFault(Faults().failRootFolder)) return com::E_FAIL;
        return Call([&]() -> HRESULT {
            std::int64_t root = RootFolderId(*ctx_->store);
            // A zero id from RootFolderId is treated as no root and reported as a missing member.
            return root ? NewFolder(ctx_, root, folder) : com::DISP_E_MEMBERNOTFOUND;
        });
    }

    HRESULT get_Cabinet(IDispatch** folder) override { return FolderOfType(kCabinetType, folder); }
    HRESULT get_MailBox(IDispatch** folder) override { return FolderOfType(egwFolderMailbox, folder); }

    HRESULT get_AllFolders(IDispatch** folders) override {
        if (!folders) return E_POINTER;
        *folders = nullptr;
        return Call([&] { return NewAllFolders(ctx_, folders); });
    }

    HRESULT get_Trash(IDispatch** trash) override {
        if (!trash) return E_POINTER;
        *trash = nullptr;
        return Call([&] { return NewTrash(ctx_, trash); });
    }

    HRESULT get_DefaultPathToArchive(BSTR* path) override {
        if (!path) return E_POINTER;
        *path = nullptr;
        return Call([&]() -> HRESULT {
            Row r(ctx_->postOffice->Prepare("SELECT archive FROM users WHERE id = ?1"));
            r.Text(1, ctx_->userId);
            // An empty archive column means the user has no archive. Otherwise ArchiveDir keeps an
            // absolute path as it is and places a relative one inside the post-office directory
            // ctx_->dir.
            if (!r.Step() || r.ColBlob(0).empty()) return com::DISP_E_MEMBERNOTFOUND;
            return OutText(ArchiveDir(ctx_->dir, r.ColBlob(0)), path);
        });
    }

    HRESULT get_PathToHost(BSTR* path) override {
        if (!path) return E_POINTER;
        *path = nullptr;
        return Call([&] { return OutText(ctx_->dir, path); });
    }

    HRESULT GetArchiveAccount(VARIANT path, IDispatch** account) override {
        if (!account) return E_POINTER;
        *account = nullptr;
        return Call([&]() -> HRESULT {
            std::string dir;
            HRESULT hr = ArgText(path, &dir);
            if (com::Failed(hr)) return hr;
            // The archive knob is taken only after the path argument parses, so a bad argument
            // does not use up a count.
            if (TakeFault(Faults().failArchive)) return GW_E_NOT_FOUND;
            // Only an archive that exists opens; nothing is created here.
            struct stat st;
            std::string file = ArchiveFile(dir);
            // An empty path is refused outright, and any stat failure, not just a missing file,
            // also gives GW_E_NOT_FOUND.
            if (dir.empty() || ::stat(file.c_str(), &st) != 0) return GW_E_NOT_FOUND;
            // The copy keeps userId, dir and postOffice; only store and the archive flag change,
            // so the new account's QueryInterface draws on the archiveaccount knob.
            auto ctx = std::make_shared<Context>(*ctx_);
            ctx->archive = true;
            if (com::Failed(hr = Db::Open(file, false, &ctx->store))) return hr;
            return NewAccount(ctx, account);
        });
    }

    HRESULT CreateQuery(IDispatch** query) override {
        if (!query) return E_POINTER;
        *query = nullptr;
        return Call([&] { return NewQuery(ctx_, query); });
    }

    HRESULT get_AddressBooks(IDispatch** books) override {
        if (!books) return E_POINTER;
        *books = nullptr;
        return Call([&] { return NewAddressBooks(ctx_, books); });
    }

    HRESULT get_DocumentLibraries(IDispatch** libraries) override {
        if (!libraries) return E_POINTER;
        *libraries = nullptr;
        return Call([&] { return NewDocumentLibraries(ctx_, libraries); });
    }

private:
    HRESULT FolderOfType(LONG type, IDispatch** folder) {
        if (!folder) return E_POINTER;
        *folder = nullptr;
        return Call([&]() -> HRESULT {
            // Rows with parent 0 are skipped, which leaves out a root folder of the same type;
            // when several folders match, the one with the lowest id wins.
            Row r(ctx_->store->Prepare("SELECT id FROM folders WHERE type = ?1 AND parent != 0 ORDER BY id LIMIT 1"));
            r.Int(1, type);
            if (!r.Step()) return com::DISP_E_MEMBERNOTFOUND;
            return NewFolder(ctx_, r.ColInt(0), folder);
        });
    }

    SharedContext ctx_;
};

class Address : public Automation<IGWAddress> {
public:
    Address(std::string name, std::string email)
        : Automation("address", {IID_IGWAddress}), name_(std::move(name)), email_(std::move(email)) {}
    HRESULT get_DisplayName(BSTR* name) override { return Call([&] { return OutText(name_, name); }); }
    HRESULT get_EMailAddress(BSTR* address) override { return Call([&] { return OutText(email_, address); }); }

private:
    std::string name_, email_;
};

}  // namespace

HRESULT NewAccount(const SharedContext& ctx, IDispatch** out) { return Make<Account>(out, ctx); }

HRESULT NewAddress(const std::string& name, const std::string& email, IDispatch** out) {
    return Make<Address>(out, name, email);
}

}  // namespace gw
