/*
 * Runs logon and logoff of the EWS session. WorkmailLogon drops the previous session and reads the
 * switches into gWm. It copies the reading or writing side's settings into a fresh gEws and opens
 * the curl session, with an impersonation token in token mode. It then checks the server with a
 * GetFolder of the root, lists the folders and picks the contacts, calendar and task folders. Each
 * step reads globals set by the one before. WorkmailLogoff empties the table, item keys, mail
 * bundle and token, then closes the session.
 */
#include "ews_logon.h"

#include "codec_options.h"
#include "debug_copies.h"
#include "ews_folders.h"
#include "ews_session.h"
#include "impersonation_token.h"
#include "item_keys.h"
#include "mail_writer.h"
#include "soap_request.h"
#include "target_folders.h"
#include "velcore.h"
#include "workmail_settings.h"

#include <fstream>
#include <strings.h>

namespace {

// The %s takes gRootFolderName; the answer gives the root's FolderId and the server's version.
constexpr char kGetFolderBody[] =
    "<FolderShape>\n<t:BaseShape>Default</t:BaseShape>\n</FolderShape>\n<FolderIds>\n"
    "<t:DistinguishedFolderId Id=\"%s\">#Delegate</t:DistinguishedFolderId>\n</FolderIds>\n";

// TLS version names of /SSLVER as libcurl values: 1 TLS 1.0 or later, 2
// TLS 1.2 or later.
bool ApplySslVersion() {
    // Values other than 1, 2 and 3 leave the choice to libcurl with 0; /SSLVER 3 fails the logon.
    switch (gWm.sslVersion) {
        case 1:
            com_Log("Forcing TLS version 1");
            gEws.tls.sslVersion = CURL_SSLVERSION_TLSv1;
            return true;
        case 2:
            com_Log("Forcing TLS version 2");
            gEws.tls.sslVersion = CURL_SSLVERSION_TLSv1_2;
            return true;
        case 3:
            com_Log("forcing SSL version 3");
            com_Log("VL Error: SSL version 3 is not offered by this system; remove /SSLVER 3");
            return false;
        default: gEws.tls.sslVersion = 0; return true;
    }
}

// Proxy fields "host=", "port=", "protocol=", "user=", "password=".
void ApplyProxy() {
    std::string text = gWm.proxy;
    if (text.empty()) return;
    // A text without any '=' is taken as the host alone.
    if (text.find('=') == std::string::npos) text = "host=" + text;
    auto field = [&](const char* name) -> std::string {
        const std::string key = std::string(name) + "=";
        const size_t at = text.find(key);
        if (at == std::string::npos) return {};
        const size_t start = at + key.size();
        // A field ends at the next ';', or at the end of the text: with "host=h;port=8080" the
        // host is h and the port 8080.
        return text.substr(start, text.find(';', start) - start);
    };
    gEws.proxy.host = field("host");
    // The port is replaced only when given, so the EwsSettings default otherwise stays.
    if (const std::string port = field("port"); !port.empty()) gEws.proxy.port = port;
    gEws.proxy.protocol = field("protocol");
    for (char& c : gEws.proxy.protocol) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    gEws.proxy.user = field("user");
    gEws.proxy.password = field("password");
}

// Settings of the side the logon is for.
void ApplySide(int Reader) {
    // The reading side always uses the reading role; the writing side uses its own only when the
    // first entry, which becomes roleId, is set.
    const std::string* role = gWm.roleRead;
    if (!Reader) {
        if (!gWm.roleWrite[0].empty()) role = gWm.roleWrite;
        // Without a writing auth switch, the writer uses EWS_AUTH_ANY and lets libcurl choose.
        gEws.authMethod = gWm.authWriteGiven ? gWm.authWrite : EWS_AUTH_ANY;
        gEws.delegateAdmin = gWm.delegateWrite[0];
        gEws.delegatePassword = gWm.delegateWrite[1];
    } else {
        gEws.authMethod = gWm.authRead;
        gEws.delegateAdmin = gWm.delegateRead[0];
        gEws.delegatePassword = gWm.delegateRead[1];
    }
    // Delegation is on when an admin is named; token mode is on when a role id is set.
    gEws.delegateMode = !gEws.delegateAdmin.empty();
    gEws.roleId = role[0];
    gEws.organizationId = role[1];
    gEws.accessKeyId = role[2];
    gEws.secretKey = role[3];
    gEws.tokenMode = !gEws.roleId.empty();
    gEws.tokenAttempts = gWm.postAttempts;
    gEws.tokenWaitSeconds = gWm.postWaitSeconds;
    // The archive switch differs by side: the source when reading, the target when writing.
    gEws.archive = Reader ? gWm.archiveSource : gWm.archiveTarget;
    gEws.publicFolders = gWm.publicFolders;
    gEws.noExpect = gWm.noExpect;
    gEws.tls.caBundle = gWm.caBundle;
    gEws.tls.cipherList = gWm.cipherList;
    gEws.curlDebug = gWm.curlDebug;
    gEws.xcurlDebug = gWm.xcurlDebug;
}

// The contacts, calendar and task folders: the panel's Misc field for the
// logon's kind, else the switches, else the first listed folder of the class.
void ChooseItemFolders(const char* Misc, int AdrType) {
    if (Misc && Misc[0]) {
        std::string& named = AdrType == ADRTYPE_CALENDAR ? gWm.calendarFolder
                             : AdrType == ADRTYPE_TASKS  ? gWm.taskFolder
                                                         : gWm.contactsFolder;
        // Misc names a folder only for an AdrType above 0: calendar and tasks use their own
        // fields, any other type the contacts field.
        if (AdrType > 0) named = Misc;
    }
    struct {
        std::string* name;
        int folderClass;
        const char* label;
    } kinds[] = {{&gWm.contactsFolder, FCLASS_CONTACTS, "Contacts folder"},
                 {&gWm.calendarFolder, FCLASS_CALENDAR, "Calendar folder"},
                 {&gWm.taskFolder, FCLASS_TASKS, "task folder"}};
    for (auto& k : kinds) {
        // A kind still unnamed takes the first folder of its class, in table order, that has a
        // path, that is, one reachable from the root.
        if (k.name->empty())
            for (const EwsFolder& f : gFolderTable)
                if (f.folderClass == k.folderClass && !f.path.empty()) {
                    *k.name = f.path;
                    break;
                }
        // The name is logged as chosen and only then converted by FolderNameToDelim.
        com_Log("%s: %s", k.label, k.name->c_str());
        *k.name = FolderNameToDelim(*k.name);
    }
}

// The server check: GetFolder of the root gives its id and the server's
// major version. LOGON_OK or the failure's result.
int CheckServer() {
    char body[512];
    std::snprintf(body, sizeof body, kGetFolderBody, gRootFolderName.c_str());
    const std::string answer = gWorkDir + "response.xml";
    if (!SoapRequest("GetFolder", "", body, answer, "", 0, "")) {
        std::remove(answer.c_str());
        // No HTTP status means the server was not reached (LOGON_BAD_DATABASE); 401 means bad
        // credentials (LOGON_NOT_DONE).
        if (gHTTPResponse == 0) {
            com_Log("VL Error: invalid server name");
            return LOGON_BAD_DATABASE;
        }
        if (gHTTPResponse == 401) {
            com_Log("VL Error: invalid user name or password");
            return LOGON_NOT_DONE;
        }
        com_Log("VL Error: HTTP Response=%ld", gHTTPResponse);
        return LOGON_SYSTEM_FAILURE;
    }
    std::ifstream in(answer, std::ios::binary);
    std::string line;
    gRootFolderId.clear();
    gEws.serverMajorVersion = 0;
    while (std::getline(in, line)) {
        // Only the first FolderId line gives the root id.
        if (line.rfind("<t:FolderId ", 0) == 0 && gRootFolderId.empty())
            gRootFolderId = LineAttribute(line, "Id");
        if (line.find("ServerVersionInfo") != std::string::npos) {
            const std::string major = LineAttribute(line, "MajorVersion");
            if (!major.empty()) gEws.serverMajorVersion = std::atoi(major.c_str());
        }
    }
    in.close();
    std::remove(answer.c_str());
    com_Log("WorkMail EWS server version: %d", gEws.serverMajorVersion);
    // No version in the answer means it did not come from an EWS server.
    if (gEws.serverMajorVersion == 0) {
        com_Log("VL Error: cannot find EWS server");
        return LOGON_SYSTEM_FAILURE;
    }
    // Above version 14 the newer forms are switched on; otherwise the switch value set in
    // WorkmailLogon stays.
    if (gEws.serverMajorVersion > 14) gEws.newerForms = true;
    return LOGON_OK;
}

}  // namespace

std::string EwsUrlOf(const char* Database) {
    if (strncasecmp(Database, "http", 4) == 0) return Database;
    return std::string("https://") + Database + "/EWS/Exchange.asmx";
}

int WorkmailLogon(const char* UserId, const char* Password, const char* Database, const char* Misc,
                  int CheckValue, int Reader, int AdrType, StatusMsgProc StatusMsg) {
    gWriteAttendees = 0;
    // The previous session's state is dropped before anything of this logon is set.
    WorkmailLogoff(0);
    ParseWorkmailSwitches();
    // Only the reading side with a nonzero CheckValue asks for upcoming items only.
    gWm.upcomingOnly = Reader && CheckValue;
    TakeLocalZone();
    // gEws is reset before ApplySide and ApplyProxy fill it, so nothing of an earlier logon
    // carries over.
    gEws = EwsSettings{};
    ApplySide(Reader);
    ApplyProxy();
    gEws.newerForms = gWm.newerForms;
    if (!ApplySslVersion()) return LOGON_SYSTEM_FAILURE;
    gStatusMsg = StatusMsg;
    gOrigEWSUser = UserId ? UserId : "";
    gEws.password = Password ? Password : "";
    // In delegate mode, requests name the logon user's mailbox.
    SetDelegateMailbox(gEws.delegateMode ? gOrigEWSUser : "");
    gEwsUrl = EwsUrlOf(Database ? Database : "");
    char workDir[1024] = "";
    com_GetGlobal(GLOBAL_WORKDIR, workDir, sizeof workDir);
    gWorkDir = workDir;
    // Runs after gOrigEWSUser is set, since the debug folder may be named after the user.
    PrepareDebugFolder(gOrigEWSUser);
    if (!OpenEwsSession()) {
        com_Log("VL Error: Error in curl init");
        return LOGON_SYSTEM_FAILURE;
    }
    if (gEws.tokenMode) GetImpersonationToken();
    // The bearer header is added only when a token was obtained; otherwise the list has no
    // Authorization line.
    if (!gHeaderList) gHeaderList = BuildHeaderList(gEws.tokenMode && !gToken.empty() ? "Authorization: Bearer " + gToken : "");
    if (!gHeaderList) return LOGON_SYSTEM_FAILURE;
    gRootFolderName = gEws.archive ? "archivemsgfolderroot" : "msgfolderroot";
    // The public folders root takes precedence over the archive root.
    if (gWm.publicFolders) gRootFolderName = "publicfoldersroot";
    // CheckServer must come before ListFolders, because it sets gRootFolderId, from which the
    // folder paths are built.
    if (const int checked = CheckServer(); checked != LOGON_OK) return checked;
    if (const int listed = ListFolders(Reader != 0); listed != 0) return listed;
    if (!gEws.tokenMode) {
        // From here on the requests ride on the server's session cookies.
        gEws.authMethod = EWS_AUTH_NONE;
        curl_slist_free_all(gHeaderList);
        // An Authorization header with no value makes libcurl send none, so later requests rely on
        // the cookies alone.
        gHeaderList = BuildHeaderList("Authorization:");
        if (!gHeaderList) return LOGON_SYSTEM_FAILURE;
    }
    // Runs after the listing, since the default folders come from the table.
    ChooseItemFolders(Misc, AdrType);
    return LOGON_OK;
}

void WorkmailLogoff(int UI_Shutdown) {
    gFolderTable.clear();
    ForgetItemKeys();
    DropMailBundle();
    WM_DEBUG("in EWS logoff, UT_Shutdown=%d", UI_Shutdown);
    ForgetImpersonationToken();
    // The curl session is closed last, after the state built on it.
    CloseEwsSession();
}
