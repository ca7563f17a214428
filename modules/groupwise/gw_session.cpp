/*
 * Starts and ends the GroupWise session that other readers and writers share through Session().
 * StartGW splits a "user for owner" database field, settles trusted and multi-login mode, starts
 * COM, creates the session object and logs in. It then optionally proxies to the owner and opens
 * the account, the owner address, the root folder (of the archive when asked), the trash unless
 * docLib is set, and the other folders; each failure goes through Fail with its own code and
 * STARTGW value. StopGW releases the folder and archive interfaces before the account and the
 * session, ends COM if this code started it, and clears the cached session data.
 */
#include "gw_session.h"

#include "gw_address_books.h"
#include "gw_app_key.h"
#include "gw_settings.h"
#include "gw_text.h"
#include "velcore.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// At most 1152 lines of the name list are kept, each read up to 248 bytes; any further lines are
// read and dropped.
constexpr size_t kNameListLines = 1152;
constexpr size_t kNameListLineMax = 248;
// The owner's name and address are each cut to this many bytes.
constexpr size_t kOwnerTextMax = 508;
constexpr int kArchiveApiMajor = 2;  // API major version of the 5.5 client
constexpr const char* kPostOfficeVariable = "VELMORA_GW_POSTOFFICE";

// The extended error is logged as information only: the failure's own
// "VL Error:" line is what the job names as its cause.
void Fail(int code, com::HRESULT status, const std::string& text) {
    com_Log("%s", text.c_str());
    com_SetExtendedError(code, static_cast<int>(status), text.c_str());
    // extendedErrorSet records that an extended error has already been given in this session.
    Session().extendedErrorSet = true;
}

std::string ProgramDir() {
    char dir[1024] = "";
    com_GetGlobal(GLOBAL_EXEDIR, dir, sizeof dir);
    return dir;
}

// Trusted mode holds when the Password field carried the credentials or the
// key file gives them.
bool TrustedCredentialsFound() {
    GwSettings& s = Settings();
    // Credentials already carried by the Password field win over the key file, which is then never
    // opened.
    if (s.trustedFromPassword && !s.trustedApp.empty() && !s.appKey.empty()) return true;
    std::string path = s.appKeyPath;
    // Without a configured path, the key file is looked for under kAppKeyFile in the program's
    // directory.
    if (path.empty()) {
        const std::string exeDir = ProgramDir();
        com_Log("ExeDir=%s|", exeDir.c_str());
        path = exeDir + kAppKeyFile;
    }
    com_Log("Attempting to open trusted mode key file %s", path.c_str());
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        com_Log("VL Error: Cannot open trusted app key file %s, error=%d\n", path.c_str(), errno);
        return false;
    }
    TrustedCredentials credentials;
    const bool read = ReadAppKeyFile(file, &credentials);
    std::fclose(file);
    if (!read) {
        com_Log("VL Error: Trusted app key file %s holds no key", path.c_str());
        return false;
    }
    // The file's credentials are stored in the settings, so the login uses them.
    s.trustedApp = credentials.name;
    s.appKey = credentials.key;
    return true;
}

void ReadNameList() {
    const std::string path = ProgramDir() + kNameListFile;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        com_Log("VL Warning: Cannot open hello.txt (%s)", path.c_str());
        return;
    }
    auto& list = Session().nameList;
    while (auto line = ReadTextLine(file, kNameListLineMax))
        if (list.size() < kNameListLines) list.push_back(*line);
    std::fclose(file);
}

bool CreateSession(bool multi) {
    GwSession& g = Session();
    // The session is created through the multi-session interface when multi-login is on, otherwise
    // through the plain one; the same pointer slot holds either.
    const com::HRESULT hr = gw::CoCreateInstance(gw::CLSID_GroupWiseSession, nullptr, 0,
                                                 multi ? gw::IID_IGWMultiSession : gw::IID_IGWSession,
                                                 reinterpret_cast<void**>(&g.session.p));
    g.multiSession = multi;
    // A failed HRESULT and a null session both count as GroupWise not found.
    return !com::Failed(hr) && g.session;
}

struct LoginArgs {
    com::Variant user, password, commandLine, reserved;
    // Prompt mode 0 is passed to both Login and MultiLogin; user and password stay empty variants
    // unless StartGW sets them.
    I2Arg promptMode{0};
};

com::HRESULT LogIn(LoginArgs& a, com::IDispatch** account) {
    GwSettings& s = Settings();
    GwSession& g = Session();
    // The argument order differs from the struct: the command line comes before the password.
    if (!s.multiLogin) return g.session->Login(a.user.v, a.commandLine.v, a.password.v, a.promptMode.v,
                                               a.reserved.v, account);
    com::HRESULT hr = g.session->MultiLogin(a.user.v, a.commandLine.v, a.password.v, a.promptMode.v,
                                            a.reserved.v, account);
    // Only DISP_E_EXCEPTION from MultiLogin triggers the fallback, and it turns multi-login off
    // for the rest of the run; any other failure is returned as it is.
    if (hr == com::DISP_E_EXCEPTION) {
        GW_DEBUG("debug: VL Info: MultiLogin failed, trying Login");
        s.multiLogin = false;
        hr = g.session->Login(a.user.v, a.commandLine.v, a.password.v, a.promptMode.v, a.reserved.v,
                              account);
        com_Log("Login ret=%lu", static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
    }
    return hr;
}

// Gives the HRESULT as an unsigned 32-bit code for messages, so failures print as large positive
// numbers rather than negative ones.
unsigned long Code(com::HRESULT hr) { return static_cast<std::uint32_t>(hr); }

int OpenRootFolder() {
    GwSettings& s = Settings();
    GwSession& g = Session();
    Ref<com::IDispatch> root;
    // The archive account is opened and stored before the root folder is looked up through
    // FolderAccount.
    if (s.useArchive) {
        com::Bstr defaultPath;
        std::string path = s.archivePath;
        // With no configured archive path, the account's default archive path is asked for and
        // logged.
        if (path.empty()) {
            g.account->get_DefaultPathToArchive(&defaultPath.p);
            path = com::Utf16ToUtf8(com::View(defaultPath.p));
            com_Log("Default archive path: %s", path.c_str());
        }
        const TextArg pathArg(path);
        Ref<com::IDispatch> archive;
        const com::HRESULT hr = g.account->GetArchiveAccount(pathArg.v, &archive.p);
        if (com::Failed(hr) || !archive) {
            Fail(605, hr, "VL Error: Unable to locate archive: " + std::to_string(Code(hr)));
            return STARTGW_NO_ARCHIVE;
        }
        if (com::Failed(com::Query(archive.p, gw::IID_IGWAccount, &g.archiveAccount.p))) {
            // This failure carries code 606 and status 0, as there is no HRESULT to report.
            Fail(606, 0, "VL Error: Unable to get archive interface");
            return STARTGW_NO_ARCHIVE_ACCOUNT;
        }
    }
    const com::HRESULT hr = OpenAs(gw::IID_IGWFolder, &g.root.p,
                                   [&](com::IDispatch** o) { return g.FolderAccount()->get_RootFolder(o); });
    if (com::Failed(hr)) {
        Fail(607, hr, "VL Error: Unable to find GW root folder");
        return STARTGW_NO_ROOT;
    }
    return STARTGW_OK;
}

void OpenTrash() {
    GwSession& g = Session();
    if (com::Failed(OpenAs(gw::IID_IGWTrash, &g.trash.p,
                           [&](com::IDispatch** o) { return g.FolderAccount()->get_Trash(o); })))
        return;
    g.trashName = ReadText([&](com::BSTR* t) { return g.trash->get_Name(t); });
    Ref<gw::IGWTrashEntries> entries;
    com::LONG count = 0;
    // The trash is kept only if its entries and their count can be read; otherwise it is released
    // and its name cleared, so later code sees no trash.
    if (com::Failed(OpenAs(gw::IID_IGWTrashEntries, &entries.p,
                           [&](com::IDispatch** o) { return g.trash->get_TrashEntries(o); })) ||
        com::Failed(entries->get_Count(&count))) {
        com::SafeRelease(g.trash.p);
        g.trashName.clear();
        return;
    }
    // trashCount holds the entry count read at start-up.
    g.trashCount = count;
}

// The post office is found through the environment, not the logon fields
// (the database field holds the user): the failure says which variable.
std::string PostOfficeHint() {
    // The hint tells an unset or empty variable apart from one that names a directory holding no
    // post office.
    const char* named = std::getenv(kPostOfficeVariable);
    if (!named || !*named)
        return std::string("the environment variable ") + kPostOfficeVariable +
               " is not set; set it to the post-office directory";
    return std::string("the environment variable ") + kPostOfficeVariable + " names " + named +
           ", which holds no post office";
}

// A refused login in words: the number alone tells a user nothing. A path
// in the database field is the likely mistake, as the post office is no field.
std::string LoginRefusedText(com::HRESULT hr, const std::string& user) {
    std::string text = "VL Error: Unable to Login: error=" + std::to_string(Code(hr));
    // Only GW_E_LOGIN_REFUSED gets the explanation; any other code is reported by its number
    // alone.
    if (hr != gw::GW_E_LOGIN_REFUSED) return text;
    text += ": the post office refused the user id \"" + user + "\" or its password";
    // A '/' in the user id, as in "po/ann", points to a path typed into the database field, so the
    // extra hint is added.
    if (user.find('/') != std::string::npos)
        text += std::string("; the database field (\"GroupWise User:\") holds a user id such as ann, not a path: "
                            "the post office is the directory the environment variable ") +
                kPostOfficeVariable + " names";
    return text;
}

}  // namespace

GwSession& Session() {
    // These are function-local statics: one session and one names record per process, built on the
    // first call.
    static GwSession session;
    return session;
}

GwNamesFound& NamesFound() {
    static GwNamesFound found;
    return found;
}

int StartGW(const char* Password, const std::string& Database, int AdrType) {
    GwSettings& s = Settings();
    GwSession& g = Session();

    std::string user = Database, owner;
    // Database "ann for bob" gives user "ann" and owner "bob". Only the first marker found is
    // used, " for " being tried before " FOR ", and " For " is not matched; a split turns
    // multi-login off.
    for (const char* marker : {" for ", " FOR "}) {
        const size_t at = user.find(marker);
        if (at == std::string::npos) continue;
        owner = user.substr(at + std::strlen(marker));
        user.resize(at);
        s.multiLogin = false;
        break;
    }

    // When trusted credentials are found, multi-login is turned back on, even after an owner split
    // turned it off.
    if (s.trusted && TrustedCredentialsFound()) {
        s.multiLogin = true;
        com_Log("Running as trusted application");
    }

    // Folder and book names are stored unquoted before they are logged and used.
    s.sentItemsName = Unquoted(s.sentItemsName);
    s.mailboxName = Unquoted(s.mailboxName);
    s.calendarName = Unquoted(s.calendarName);
    s.bookName = Unquoted(s.bookName);
    com_Log("userid=%s, proxy=%s", user.c_str(), owner.c_str());
    com_Log("Use Archive: %d", s.useArchive ? 1 : 0);
    com_Log("Sent Items Folder: %s", s.sentItemsName.c_str());
    com_Log("MailBox Folder: %s", s.mailboxName.c_str());
    com_Log("Calendar Folder: %s", s.calendarName.c_str());
    com_Log("Address Book: %s", s.bookName.c_str());
    com_Log("%s", s.multiLogin ? "Multilogin enabled" : "MultiLogin NOT enabled");

    // comStarted records whether this call initialized COM, so StopGW uninitializes it only in
    // that case.
    g.comStarted = !com::Failed(com::CoInitialize(nullptr));
    if (!CreateSession(s.multiLogin)) {
        Fail(601, 0, "VL Error: Unable to find GroupWise on this system: " + PostOfficeHint());
        return STARTGW_NO_GROUPWISE;
    }
    com_Log("GroupWise located");

    LoginArgs args;
    // Without a user, the user and password arguments stay unset and Password is not used; a null
    // Password becomes an empty one.
    if (!user.empty()) {
        if (!args.user.SetText(com::Utf8ToUtf16(user)) ||
            !args.password.SetText(com::Utf8ToUtf16(Password ? Password : "")))
            throw std::bad_alloc();
    }
    if (!s.loginCommandLine.empty()) {
        if (!args.commandLine.SetText(com::Utf8ToUtf16(s.loginCommandLine))) throw std::bad_alloc();
        com_Log("login command line: %s", s.loginCommandLine.c_str());
    }

    com::LONG major = 0, minor = 0;
    // A failed version call leaves 0.0, which also switches archive access off.
    g.session->get_APIVersion(&major, &minor);
    com_Log("GW API version: %ld.%ld", static_cast<long>(major), static_cast<long>(minor));
    // Archive access needs API major version 2 or higher; below that, useArchive is switched off
    // and the run goes on without the archive.
    if (major < kArchiveApiMajor && s.useArchive) {
        com_Log("VL Warning: Version 5.5+ of GroupWise required for Archive access");
        s.useArchive = false;
    }

    Ref<com::IDispatch> loggedOn;
    com::HRESULT hr = LogIn(args, &loggedOn.p);
    if (com::Failed(hr) || !loggedOn) {
        Fail(602, hr, LoginRefusedText(hr, user));
        return STARTGW_LOGIN_REFUSED;
    }
    com_Log("Login successful");

    if (!owner.empty()) {
        com_Log("Proxy=%s", owner.c_str());
        com_Log("Attempting to proxy to %s", owner.c_str());
        const TextArg ownerArg(owner);
        Ref<com::IDispatch> proxied;
        hr = g.session->Proxy(ownerArg.v, &proxied.p);
        if (com::Failed(hr) || !proxied) {
            Fail(603, hr, "VL Error: Unable to proxy to account " + owner + ", error=" +
                              std::to_string(Code(hr)) +
                              (hr == gw::GW_E_PROXY_REFUSED ? ": " + owner + " grants " + user + " no proxy rights"
                                                            : std::string()));
            return STARTGW_LOGIN_REFUSED;
        }
        // From here on, loggedOn is the owner's account, so everything opened below belongs to the
        // owner.
        std::swap(loggedOn.p, proxied.p);
    }

    if (com::Failed(com::Query(loggedOn.p, gw::IID_IGWAccount, &g.account.p))) {
        Fail(604, 0, "VL Error: QueryInterface on root");
        return STARTGW_NO_ACCOUNT;
    }
    Ref<gw::IGWAddress> ownerAddress;
    // A missing owner address is not a failure: the name and email stay empty and are logged that
    // way.
    if (!com::Failed(OpenAs(gw::IID_IGWAddress, &ownerAddress.p,
                            [&](com::IDispatch** o) { return g.account->get_Owner(o); }))) {
        g.ownerName = CutUtf8(ReadText([&](com::BSTR* t) { return ownerAddress->get_DisplayName(t); }),
                              kOwnerTextMax);
        g.ownerEmail = CutUtf8(ReadText([&](com::BSTR* t) { return ownerAddress->get_EMailAddress(t); }),
                               kOwnerTextMax);
    }
    com_Log("Account owner name=%s, email=%s", g.ownerName.c_str(), g.ownerEmail.c_str());

    // Any nonzero answer from OpenRootFolder ends the start with that same code.
    if (const int failed = OpenRootFolder()) return failed;
    // The subfolder insertion and the trash are skipped for a document library; CreateFolderpaths
    // runs in either case.
    if (!s.docLib) InsertSubfolder(g.root.p);
    CreateFolderpaths();
    if (!s.docLib) OpenTrash();

    // AdrType 1 to 98 reads address-book folders and 100 reads task folders; 99 and any other
    // value read neither.
    if (AdrType >= 1 && AdrType <= 98) GetABFolders();
    if (AdrType == 100) GetTaskFolders();

    com_Log("Mailbox=%s, Sent=%s, Trash=%s, Calendar=%s", s.mailboxName.c_str(),
            s.sentItemsName.c_str(), g.trashName.c_str(), s.calendarName.c_str());

    if (s.pellis) ReadNameList();

    // A mailbox folder that cannot be opened turns inboxToMailbox off instead of failing the
    // start.
    if (s.inboxToMailbox &&
        com::Failed(OpenAs(gw::IID_IGWFolder, &g.mailboxFolder.p,
                           [&](com::IDispatch** o) { return g.account->get_MailBox(o); }))) {
        com_Log("VL Warning: Unable to obtain MailBox folder");
        s.inboxToMailbox = false;
    }
    return STARTGW_OK;
}

int StopGW() {
    GwSettings& s = Settings();
    GwSession& g = Session();
    char convertTo[32] = "";
    // The log shows com_GetGlobal's return value as ConvertTo, not the text it fills in.
    if (s.debug)
        com_Log("debug: in StopGW, type=%d, ConvertTo=%d", g.multiSession ? 2 : 1,
                com_GetGlobal(GLOBAL_CONVERTTO, convertTo, sizeof convertTo));
    // Folder and archive interfaces are released before the account and the session, and
    // CoUninitialize comes last, after every interface.
    com::SafeRelease(g.trash.p);
    com::SafeRelease(g.books.p);
    com::SafeRelease(g.targetFolder.p);
    com::SafeRelease(g.calendarMessages.p);
    com::SafeRelease(g.targetRoot.p);
    com::SafeRelease(g.mailboxFolder.p);
    com::SafeRelease(g.root.p);
    com::SafeRelease(g.archiveAccount.p);
    GW_DEBUG("debug: at Account2 release");
    com::SafeRelease(g.account.p);
    GW_DEBUG("debug: at session %d release", g.multiSession ? 2 : 1);
    com::SafeRelease(g.session.p);
    if (g.comStarted) {
        GW_DEBUG("debug: at CoUninitialize");
        com::CoUninitialize();
        g.comStarted = false;
    }
    // Cached session data is cleared so that a later StartGW begins empty; settings changed during
    // the run, such as multiLogin or useArchive, keep their values.
    g.targetKeys.clear();
    g.nameList.clear();
    g.trashName.clear();
    g.trashCount = 0;
    g.trashListed = false;
    g.ownerName.clear();
    g.ownerEmail.clear();
    GW_DEBUG("debug: end StopGW");
    return 0;
}
