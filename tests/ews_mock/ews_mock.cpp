/*
 * A TLS mock of an EWS server and its impersonation-token endpoint, driven by a JSON seed.
 * ParseSeed fills a Seed with credentials, canned answers, scripted faults and a mailbox;
 * EwsMock::Start binds an httplib SSLServer on loopback and routes /EWS/Exchange.asmx to Impl::Ews
 * and / to Impl::Token. Each request holds one mutex for its whole handling: it is authenticated
 * and checked, its call number per operation picks a seeded Fault, the answer is taken from the
 * seeded answers or the mailbox, and the fault then bends how it is sent. Every request is
 * recorded, and Requests, MailboxJson and DumpJson read that record and the mailbox back for
 * assertions.
 */
#include "ews_mock.h"

#include "peer_process.h"
#include "sigv4_verify.h"
#include "soap_check.h"

#include <cjson/cJSON.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <arpa/inet.h>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

namespace ewsmock {
namespace {

constexpr char kXmlType[] = "text/xml; charset=utf-8";
constexpr char kJsonType[] = "application/x-amz-json-1.1";
constexpr char kBusyText[] = "The server cannot service this request right now. Try again later.";
// The name and '=' of the session cookie; sizeof minus one gives its length without the
// terminator.
constexpr char kSessionCookie[] = "ews-session=";
// A token request is verified only when X-Amz-Target carries exactly this value; any other target
// gets a 403.
constexpr char kTokenTarget[] = "WorkMailService.AssumeImpersonationRole";

// A SOAP fault; with a back-off, its detail asks for that wait as a busy
// server's does.
std::string SoapFault(const std::string& code, const std::string& text, int backOffMs = 0) {
    // The detail is added only when backOffMs is positive. For example, a back-off of 500 yields a
    // Value named BackOffMilliseconds with the text 500.
    const std::string detail =
        backOffMs <= 0 ? ""
                       : std::string("<detail><e:ResponseCode xmlns:e=\"") + kErrorsNs + "\">" + code +
                             "</e:ResponseCode><t:MessageXml xmlns:t=\"" + kTypesNs +
                             "\"><t:Value Name=\"BackOffMilliseconds\">" + std::to_string(backOffMs) +
                             "</t:Value></t:MessageXml></detail>";
    // The code is prefixed with a:, which is bound to the types namespace, giving for example
    // a:ErrorServerBusy; text goes in unescaped.
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"") + kSoapNs +
           "\"><s:Body><s:Fault><faultcode xmlns:a=\"" + kTypesNs + "\">a:" + code +
           "</faultcode><faultstring xml:lang=\"en-US\">" + text + "</faultstring>" + detail +
           "</s:Fault></s:Body></s:Envelope>";
}

// A minimal answer with a single response message. It is used when nothing else produced an
// answer, and with error set (ErrorItemNotFound) for the "error" fault.
std::string ResponseShell(const std::string& op, bool error) {
    const std::string status = error ? "<m:MessageText>The item was not found.</m:MessageText>"
                                       "<m:ResponseCode>ErrorItemNotFound</m:ResponseCode>"
                                     : "<m:ResponseCode>NoError</m:ResponseCode>";
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"") + kSoapNs +
           "\"><s:Body><m:" + op + "Response xmlns:m=\"" + kMessagesNs + "\" xmlns:t=\"" + kTypesNs +
           "\"><m:ResponseMessages><m:" + op + "ResponseMessage ResponseClass=\"" +
           (error ? "Error" : "Success") + "\">" + status + "</m:" + op +
           "ResponseMessage></m:ResponseMessages></m:" + op + "Response></s:Body></s:Envelope>";
}

// The answer of `op` with its response messages at `positions` (from 1)
// left out when `code` is "omit", else answered with an error with `code`.
std::string AlterMessages(const std::string& answer, const std::string& op, const std::vector<int>& positions,
                          const std::string& code) {
    // Each message is expected to open with its name followed by a space and attributes, as
    // ResponseClass always follows.
    const std::string open = "<m:" + op + "ResponseMessage ", close = "</m:" + op + "ResponseMessage>";
    std::string out;
    size_t from = 0;
    int position = 0;
    // Text between messages is copied unchanged, and each message is kept unless its 1-based
    // position is listed. With three messages and positions {2}, "omit" keeps messages 1 and 3,
    // while any other code puts an Error message with that code in place of message 2. Listing a
    // position twice has the same effect as listing it once.
    for (size_t at = answer.find(open); at != std::string::npos; at = answer.find(open, from)) {
        const size_t end = answer.find(close, at);
        // A message without its closing tag ends the scan, and the return line copies the rest
        // from that message onwards as it was.
        if (end == std::string::npos) break;
        out += answer.substr(from, at - from);
        from = end + close.size();
        if (std::count(positions.begin(), positions.end(), ++position) == 0) out += answer.substr(at, from - at);
        else if (code != "omit")
            out += open + "ResponseClass=\"Error\"><m:MessageText>The request failed.</m:MessageText>"
                   "<m:ResponseCode>" + code + "</m:ResponseCode><m:DescriptiveLinkKey>0</m:DescriptiveLinkKey>" +
                   close;
    }
    return out + answer.substr(from);
}

// The result is empty when the member is missing or is not a string.
std::string JsonText(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) ? item->valuestring : "";
}

// The fallback is used when the member is missing or is not a number; valueint is cJSON's integer
// form of the value.
int JsonInt(const cJSON* object, const char* name, int fallback) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsNumber(item) ? item->valueint : fallback;
}

// The descriptor of the accepted connection from `remotePort` to `localPort`
// on loopback, or -1.
int ConnectionSocket(int remotePort, int localPort) {
    // Finds the raw socket that httplib holds for a request by scanning this process's descriptors
    // under /proc. A socket is chosen when its IPv4 peer port is the client's port and its own
    // port is the server's; the first match wins.
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return -1;
    int found = -1;
    while (dirent* entry = readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        struct stat st {};
        // Non-numeric entries such as "." parse as 0, so the fd <= 2 test skips them along with
        // the standard streams.
        if (fd <= 2 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        sockaddr_in peer{}, local{};
        socklen_t peerSize = sizeof peer, localSize = sizeof local;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
            peer.sin_family == AF_INET && ntohs(peer.sin_port) == remotePort &&
            ntohs(local.sin_port) == localPort) {
            found = fd;
            break;
        }
    }
    closedir(fds);
    return found;
}

// A TLS application-data record of garbage: the client's decryption fails,
// as when a connection breaks in the middle of an answer.
constexpr char kBrokenRecord[] = "\x17\x03\x03\x00\x20garbage-garbage-garbage-garbage!";

// The JSON text of `root`, which is freed; `fallback` when it cannot be printed.
std::string PrintedJson(cJSON* root, const char* fallback) {
    // Both the printed text and the tree are freed here, so the caller must not use root
    // afterwards.
    char* text = cJSON_Print(root);
    std::string out = text ? text : fallback;
    cJSON_free(text);
    cJSON_Delete(root);
    return out;
}

// A missing or non-object mailbox is not an error and leaves the defaults in place. majorVersion
// keeps its prior value when absent, and a negative pageCap becomes 0.
bool ParseMailbox(const cJSON* json, MockMailbox* mailbox, std::string* error) {
    if (!cJSON_IsObject(json)) return true;
    mailbox->majorVersion = JsonInt(json, "majorVersion", mailbox->majorVersion);
    mailbox->pageCap = static_cast<size_t>(std::max(0, JsonInt(json, "pageCap", 0)));
    const cJSON* folders = cJSON_GetObjectItemCaseSensitive(json, "folders");
    for (const cJSON* f = folders ? folders->child : nullptr; f; f = f->next) {
        MockFolder folder{JsonText(f, "id"), JsonText(f, "parent"), JsonText(f, "name"), JsonText(f, "class")};
        // A folder without a class is treated as a mail folder.
        if (folder.folderClass.empty()) folder.folderClass = "IPF.Note";
        mailbox->folders.push_back(folder);
    }
    const cJSON* items = cJSON_GetObjectItemCaseSensitive(json, "items");
    for (const cJSON* i = items ? items->child : nullptr; i; i = i->next) {
        MockItem item;
        item.id = JsonText(i, "id");
        item.folderId = JsonText(i, "folder");
        item.mime = JsonText(i, "mime");
        // A mimeFile replaces any inline mime with the file's bytes. A file that cannot be opened
        // fails the whole seed with the path in error.
        if (const std::string path = JsonText(i, "mimeFile"); !path.empty()) {
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                *error = "cannot read " + path;
                return false;
            }
            item.mime.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // isRead is true unless the seed says false explicitly, so a missing or non-boolean value
        // counts as read.
        item.isRead = !cJSON_IsFalse(cJSON_GetObjectItemCaseSensitive(i, "isRead"));
        const cJSON* categories = cJSON_GetObjectItemCaseSensitive(i, "categories");
        for (const cJSON* c = categories ? categories->child : nullptr; c; c = c->next)
            if (cJSON_IsString(c)) item.categories.push_back(c->valuestring);
        item.flagStatus = JsonInt(i, "flag", 0);
        item.lastVerb = JsonInt(i, "verb", 0);
        item.sent = JsonText(i, "sent");
        item.meetingRequest = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(i, "meetingRequest"));
        item.element = JsonText(i, "element");
        item.properties = JsonText(i, "properties");
        const cJSON* named = cJSON_GetObjectItemCaseSensitive(i, "named");
        for (const cJSON* p = named ? named->child : nullptr; p; p = p->next)
            if (cJSON_IsString(p)) item.named[p->string] = p->valuestring;
        const cJSON* attachments = cJSON_GetObjectItemCaseSensitive(i, "attachments");
        // Attachment ids are the item id plus -a1, -a2 and so on in seed order; the content id
        // starts empty.
        for (const cJSON* a = attachments ? attachments->child : nullptr; a; a = a->next)
            item.attachments.push_back({item.id + "-a" + std::to_string(item.attachments.size() + 1),
                                        JsonText(a, "name"), JsonText(a, "content"), ""});
        mailbox->items.push_back(item);
    }
    return true;
}

}  // namespace

// The top-level fields are parsed first and the mailbox last, so on a mailbox failure the seed is
// partly filled. root is freed on every path.
bool ParseSeed(const std::string& json, Seed* seed, std::string* error) {
    cJSON* root = cJSON_ParseWithLength(json.data(), json.size());
    if (!cJSON_IsObject(root)) {
        cJSON_Delete(root);
        *error = "the seed is not a JSON object";
        return false;
    }
    seed->user = JsonText(root, "user");
    seed->password = JsonText(root, "password");
    seed->accessKeyId = JsonText(root, "accessKeyId");
    seed->secretKey = JsonText(root, "secretKey");
    // An empty or missing token keeps the seed's default, just as a missing expiresIn does.
    if (const std::string token = JsonText(root, "token"); !token.empty()) seed->token = token;
    seed->expiresIn = JsonInt(root, "expiresIn", seed->expiresIn);
    const cJSON* answers = cJSON_GetObjectItemCaseSensitive(root, "answers");
    for (const cJSON* a = answers ? answers->child : nullptr; a; a = a->next)
        if (cJSON_IsString(a)) seed->answers[a->string] = a->valuestring;
    const cJSON* faults = cJSON_GetObjectItemCaseSensitive(root, "faults");
    for (const cJSON* f = faults ? faults->child : nullptr; f; f = f->next) {
        Fault fault;
        fault.operation = JsonText(f, "operation");
        // A fault without a call number applies to the first call of its operation.
        fault.call = JsonInt(f, "call", 1);
        fault.kind = JsonText(f, "kind");
        fault.status = JsonInt(f, "status", 0);
        fault.body = JsonText(f, "body");
        fault.bytes = static_cast<size_t>(std::max(0, JsonInt(f, "bytes", 0)));
        fault.delayMs = JsonInt(f, "delayMs", 0);
        fault.backOffMs = JsonInt(f, "backOffMs", 0);
        fault.retryAfter = JsonText(f, "retryAfter");
        if (const std::string code = JsonText(f, "code"); !code.empty()) fault.code = code;
        const cJSON* refused = cJSON_GetObjectItemCaseSensitive(f, "items");
        for (const cJSON* i = refused ? refused->child : nullptr; i; i = i->next)
            if (cJSON_IsNumber(i)) fault.items.push_back(i->valueint);
        const cJSON* offsets = cJSON_GetObjectItemCaseSensitive(f, "offsets");
        for (const cJSON* o = offsets ? offsets->child : nullptr; o; o = o->next)
            if (cJSON_IsNumber(o) && o->valueint > 0) fault.offsets.push_back(static_cast<size_t>(o->valueint));
        seed->faults.push_back(fault);
    }
    const bool mailboxRead = ParseMailbox(cJSON_GetObjectItemCaseSensitive(root, "mailbox"), &seed->mailbox, error);
    cJSON_Delete(root);
    return mailboxRead;
}

// All fields after pki are touched only under mutex, by handlers running on the server thread.
// calls counts requests per operation that got past authentication and the schema check; sessions
// and tokens are the credentials this mock has handed out.
struct EwsMock::Impl {
    Seed seed;
    TestPki pki;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<RecordedRequest> requests;
    std::map<std::string, int> calls;
    std::set<std::string> sessions;
    std::set<std::string> tokens;
    int issued = 0;
    int requestIds = 0;
    int port = 0;

    // Only the first fault for an operation and call number counts; later duplicates are never
    // used.
    const Fault* FaultFor(const std::string& op, int call) const {
        for (const Fault& f : seed.faults)
            if (f.operation == op && f.call == call) return &f;
        return nullptr;
    }

    // A Bearer header decides on its own: an unknown token is rejected even when a valid cookie is
    // also sent. Otherwise a known session cookie is accepted. Failing both, Basic credentials
    // that match open a new session (s1, s2, ...) and set its cookie. An empty seed user turns
    // Basic off.
    bool Authenticated(const httplib::Request& req, httplib::Response& res) {
        const std::string authz = req.get_header_value("Authorization");
        if (authz.rfind("Bearer ", 0) == 0) return tokens.count(authz.substr(7)) > 0;
        const std::string cookie = req.get_header_value("Cookie");
        if (const size_t at = cookie.find(kSessionCookie); at != std::string::npos) {
            // The id runs to the next ';', or to the end of the header when there is none.
            const size_t start = at + sizeof kSessionCookie - 1;
            if (sessions.count(cookie.substr(start, cookie.find(';', start) - start))) return true;
        }
        if (authz.rfind("Basic ", 0) == 0 && !seed.user.empty() &&
            DecodeBase64(authz.substr(6)) == seed.user + ":" + seed.password) {
            const std::string id = "s" + std::to_string(sessions.size() + 1);
            sessions.insert(id);
            res.set_header("Set-Cookie", std::string(kSessionCookie) + id + "; Path=/; Secure; HttpOnly");
            return true;
        }
        return false;
    }

    // Sends `answer` as the fault asks (or plainly without one).
    static void Answer(httplib::Response& res, const std::string& answer, const Fault* fault,
                       const char* type, int socket) {
        res.status = 200;
        if (fault && fault->kind == "delay")
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        if (fault && fault->kind == "drop") {
            const size_t keep = std::min(fault->bytes, answer.size());
            res.set_content_provider(answer.size(), type,
                                     [answer, keep](size_t, size_t, httplib::DataSink& sink) {
                                         if (keep) sink.write(answer.data(), keep);
                                         return false;
                                     });
            return;
        }
        if (fault && fault->kind == "reset") {
            const size_t keep = std::min(fault->bytes, answer.size());
            res.set_content_provider(answer.size(), type,
                                     [answer, keep, socket](size_t, size_t, httplib::DataSink& sink) {
                                         if (keep) sink.write(answer.data(), keep);
                                         if (socket >= 0)
                                             send(socket, kBrokenRecord, sizeof kBrokenRecord - 1,
                                                  MSG_NOSIGNAL);
                                         return false;
                                     });
            return;
        }
        if (fault && fault->kind == "split") {
            // The answer's length is added as the last cut, so the final chunk reaches the end.
            // For cuts {10, 50} on 100 bytes, the chunks are 0–10, 10–50 and 50–100, with 20 ms
            // before each after the first. The cuts are taken in the order given, so they need to
            // be ascending.
            std::vector<size_t> cuts = fault->offsets;
            cuts.push_back(answer.size());
            res.set_content_provider(
                answer.size(), type, [answer, cuts](size_t offset, size_t, httplib::DataSink& sink) {
                    size_t end = answer.size();
                    for (size_t cut : cuts)
                        if (cut > offset) {
                            end = std::min(cut, answer.size());
                            break;
                        }
                    if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    return sink.write(answer.data() + offset, end - offset);
                });
            return;
        }
        res.set_content(answer, type);
    }

    // The lock is held for the whole request, delays included, so requests are handled one at a
    // time. Unauthenticated or malformed requests are recorded and answered before the call
    // counter moves, so they never use up a scripted fault.
    void Ews(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex);
        RecordedRequest record{{}, req.get_header_value("Host"), {req.headers.begin(), req.headers.end()}, req.body, 0, {}};
        res.set_header("X-amzn-request-id", "mock-request-" + std::to_string(++requestIds));
        if (!Authenticated(req, res)) {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"ews\"");
            record.status = 401;
            record.problem = "not authenticated";
            requests.push_back(record);
            return;
        }
        const SoapRequestInfo info = CheckSoapRequest(req.body);
        record.operation = info.operation;
        if (!info.problem.empty()) {
            res.status = 500;
            res.set_content(SoapFault("ErrorSchemaValidation", info.problem), kXmlType);
            record.status = 500;
            record.problem = info.problem;
            requests.push_back(record);
            return;
        }
        const Fault* fault = FaultFor(info.operation, ++calls[info.operation]);
        const auto seeded = seed.answers.find(info.operation);
        // A fault that takes the place of the answer leaves the mailbox as it was.
        const bool replaced = fault && (fault->kind == "busy" || fault->kind == "status" ||
                                        fault->kind == "body" || fault->kind == "error");
        std::string answer;
        // A canned answer for the operation wins over the mailbox. A "refuse" fault on CreateItem
        // lets the mailbox answer with the listed positions refused. Otherwise the mailbox answers
        // unless the fault replaces the answer.
        if (seeded != seed.answers.end()) answer = CompactAnswer(seeded->second);
        else if (fault && fault->kind == "refuse" && info.operation == "CreateItem")
            answer = CreateItemAnswer(seed.mailbox, req.body, {fault->items, fault->code});
        else if (!replaced) answer = MailboxAnswer(seed.mailbox, info.operation, req.body);
        // If nothing produced an answer, a Success shell is sent.
        if (answer.empty()) answer = ResponseShell(info.operation, false);
        if (fault && fault->kind == "messages") answer = AlterMessages(answer, info.operation, fault->items, fault->code);
        // The client process is killed, but the answer is still prepared; a failure to kill is
        // only noted in the record.
        if (fault && fault->kind == "kill") {
            const pid_t client = LoopbackClient(req.remote_port, port);
            if (client <= 0 || kill(client, SIGKILL) != 0) record.problem = "the client could not be killed";
        }
        if (fault && fault->kind == "close") {
            // No byte of the answer: the client cannot tell this from a
            // connection that died before the request arrived.
            shutdown(ConnectionSocket(req.remote_port, port), SHUT_RDWR);
        } else if (fault && fault->kind == "busy") {
            res.status = 500;
            res.set_content(SoapFault("ErrorServerBusy", kBusyText, fault->backOffMs), kXmlType);
        } else if (fault && (fault->kind == "status" || fault->kind == "acted")) {
            res.status = fault->status;
            if (!fault->retryAfter.empty()) res.set_header("Retry-After", fault->retryAfter);
            if (!fault->body.empty()) res.set_content(fault->body, kXmlType);
        } else if (fault && fault->kind == "body") {
            res.set_content(fault->body, kXmlType);
        } else {
            // "error" left the mailbox untouched and answers 200 with an ErrorItemNotFound
            // message; other kinds, or no fault, go through Answer.
            if (fault && fault->kind == "error") answer = ResponseShell(info.operation, true);
            Answer(res, answer, fault, kXmlType, ConnectionSocket(req.remote_port, port));
        }
        record.status = res.status;
        requests.push_back(record);
    }

    // The request must be signed with the seed's key pair for the workmail service, target the
    // impersonation action, and carry a JSON body with non-empty ImpersonationRoleId and
    // OrganizationId; otherwise it gets a 403 with the reason, and no fault call is counted.
    void Token(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex);
        RecordedRequest record{kTokenOperation, req.get_header_value("Host"), {req.headers.begin(), req.headers.end()}, req.body, 0, {}};
        res.set_header("X-amzn-RequestId", "mock-request-" + std::to_string(++requestIds));
        SignedRequest signedRequest{req.method, req.path, {req.headers.begin(), req.headers.end()}, req.body};
        std::string problem = req.get_header_value("X-Amz-Target") == kTokenTarget
                                  ? VerifySigV4(signedRequest, seed.accessKeyId, seed.secretKey, "workmail")
                                  : "unknown target";
        cJSON* body = problem.empty() ? cJSON_ParseWithLength(req.body.data(), req.body.size()) : nullptr;
        if (problem.empty() && (!body || JsonText(body, "ImpersonationRoleId").empty() ||
                                JsonText(body, "OrganizationId").empty()))
            problem = "the body is not the JSON of the request";
        cJSON_Delete(body);
        if (!problem.empty()) {
            res.status = 403;
            res.set_content("{\"message\":\"" + problem + "\"}", kJsonType);
            record.status = 403;
            record.problem = problem;
            requests.push_back(record);
            return;
        }
        const Fault* fault = FaultFor(kTokenOperation, ++calls[kTokenOperation]);
        if (fault && (fault->kind == "status" || fault->kind == "body")) {
            // A "body" fault is sent with status 200; neither kind issues a token.
            res.status = fault->kind == "status" ? fault->status : 200;
            res.set_content(fault->body, kJsonType);
        } else {
            // Tokens are numbered across the run: with seed token "t", the first two calls yield
            // "t-1" and "t-2". Nothing shown removes a token from the set, whatever ExpiresIn
            // says.
            const std::string token = seed.token + "-" + std::to_string(++issued);
            tokens.insert(token);
            Answer(res, "{\"Token\":\"" + token + "\",\"ExpiresIn\":" + std::to_string(seed.expiresIn) + "}",
                   fault, kJsonType, ConnectionSocket(req.remote_port, port));
        }
        record.status = res.status;
        requests.push_back(record);
    }
};

// The mock owns its own copies of the seed and the PKI; the server does not exist until Start.
EwsMock::EwsMock(Seed seed, TestPki pki) : impl_(std::make_unique<Impl>()) {
    impl_->seed = std::move(seed);
    impl_->pki = std::move(pki);
}

EwsMock::~EwsMock() { Stop(); }

// The routes capture the Impl pointer, which lives as long as the mock, and Stop ends the server
// before the Impl goes away. Start returns false if the certificate or key cannot be loaded or no
// port can be bound.
bool EwsMock::Start() {
    impl_->server = std::make_unique<httplib::SSLServer>(impl_->pki.serverCert.c_str(),
                                                         impl_->pki.serverKey.c_str());
    if (!impl_->server->is_valid()) return false;
    Impl* impl = impl_.get();
    impl_->server->Post("/EWS/Exchange.asmx",
                        [impl](const httplib::Request& q, httplib::Response& s) { impl->Ews(q, s); });
    impl_->server->Post("/", [impl](const httplib::Request& q, httplib::Response& s) { impl->Token(q, s); });
    port_ = impl_->server->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    impl_->port = port_;
    impl_->thread = std::thread([impl] { impl->server->listen_after_bind(); });
    // It waits up to 500 times 2 ms, about one second, for the listener thread to come up.
    for (int i = 0; i < 500 && !impl_->server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return impl_->server->is_running();
}

// Resetting the server makes a second call, such as the destructor's after an explicit Stop,
// return early.
void EwsMock::Stop() {
    if (!impl_ || !impl_->server) return;
    impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->server.reset();
}

// The caller gets a copy taken under the lock, so it does not change as later requests arrive.
std::vector<RecordedRequest> EwsMock::Requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests;
}

// The mailbox as the requests have left it. Attachments are given by name, size and content id
// only, without their content.
std::string EwsMock::MailboxJson() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    cJSON* root = cJSON_CreateObject();
    cJSON* items = cJSON_AddArrayToObject(root, "items");
    for (const MockItem& i : impl_->seed.mailbox.items) {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "id", i.id.c_str());
        cJSON_AddStringToObject(item, "folder", i.folderId.c_str());
        cJSON_AddStringToObject(item, "mime", i.mime.c_str());
        cJSON_AddBoolToObject(item, "isRead", i.isRead);
        cJSON_AddStringToObject(item, "element", i.element.c_str());
        cJSON_AddStringToObject(item, "properties", i.properties.c_str());
        cJSON* named = cJSON_AddObjectToObject(item, "named");
        for (const auto& [name, value] : i.named) cJSON_AddStringToObject(named, name.c_str(), value.c_str());
        cJSON* attachments = cJSON_AddArrayToObject(item, "attachments");
        for (const MockAttachment& a : i.attachments) {
            cJSON* attachment = cJSON_CreateObject();
            cJSON_AddStringToObject(attachment, "name", a.name.c_str());
            cJSON_AddNumberToObject(attachment, "size", static_cast<double>(a.content.size()));
            cJSON_AddStringToObject(attachment, "contentId", a.contentId.c_str());
            cJSON_AddItemToArray(attachments, attachment);
        }
        cJSON_AddItemToArray(items, item);
    }
    cJSON* folders = cJSON_AddArrayToObject(root, "folders");
    for (const MockFolder& f : impl_->seed.mailbox.folders) {
        cJSON* folder = cJSON_CreateObject();
        cJSON_AddStringToObject(folder, "id", f.id.c_str());
        cJSON_AddStringToObject(folder, "parent", f.parentId.c_str());
        cJSON_AddStringToObject(folder, "name", f.name.c_str());
        // So that a dump seeds a mailbox whose folders keep their kind.
        cJSON_AddStringToObject(folder, "class", f.folderClass.c_str());
        cJSON_AddItemToArray(folders, folder);
    }
    return PrintedJson(root, "{}");
}

// The record is copied through Requests, so the JSON is built without holding the lock. Only the
// scheme of each Authorization header and whether a Cookie was sent are written, never their
// values.
std::string EwsMock::DumpJson() const {
    cJSON* list = cJSON_CreateArray();
    for (const RecordedRequest& r : Requests()) {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "operation", r.operation.c_str());
        cJSON_AddStringToObject(item, "host", r.host.c_str());
        cJSON_AddNumberToObject(item, "status", r.status);
        cJSON_AddStringToObject(item, "problem", r.problem.c_str());
        cJSON_AddStringToObject(item, "body", r.body.c_str());
        const auto authz = r.headers.find("Authorization");
        const std::string value = authz == r.headers.end() ? "" : authz->second;
        const char* kind = value.rfind("Basic ", 0) == 0              ? "basic"
                           : value.rfind("Bearer ", 0) == 0           ? "bearer"
                           : value.rfind("AWS4-HMAC-SHA256 ", 0) == 0 ? "aws4"
                                                                      : "none";
        cJSON_AddStringToObject(item, "authorization", kind);
        cJSON_AddBoolToObject(item, "cookie", r.headers.count("Cookie") > 0);
        cJSON_AddItemToArray(list, item);
    }
    return PrintedJson(list, "[]");
}

}  // namespace ewsmock
