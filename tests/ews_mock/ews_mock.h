// A mock EWS server and WorkMail token endpoint over HTTPS, for the module's
// tests (on a thread of the test) and for end-to-end runs (the ews-mock
// program). Every request is checked with libxml2 and recorded; fault scripts
// pick the answer to a given call of an operation.
#pragma once

#include "mock_mailbox.h"
#include "test_pki.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class SSLServer;
}

namespace ewsmock {

// Name of the token operation in fault scripts and records.
inline constexpr char kTokenOperation[] = "AssumeImpersonationRole";

struct Fault {
    std::string operation;  // an EWS operation, or kTokenOperation
    int call = 1;           // the n-th call of that operation (from 1)
    // "busy": a server-busy SOAP fault (HTTP 500); "status": HTTP `status`
    // with `body` (empty: none); "error": HTTP 200 whose response message has
    // ResponseClass "Error"; "drop": the connection closes after `bytes` bytes
    // of the answer; "reset": after `bytes` bytes the connection breaks (the
    // client fails to receive); "split": the answer goes out in pieces cut at `offsets`;
    // "delay": the answer comes after `delayMs`; "body": HTTP 200 with `body`
    // as it stands; "refuse" (CreateItem): the items at `items` (from 1) get
    // error response messages with `code`, the others are stored; "kill":
    // the request is carried out, then the client process is killed
    // (SIGKILL) before it gets the answer; "close": the request is carried
    // out, then the connection closes before any byte of the answer;
    // "acted": the request is carried out, then answered as "status" is;
    // "messages": the request is carried out, and its response messages at
    // `items` (from 1) are answered with an error with `code`, or left out
    // when `code` is "omit".
    std::string kind;
    int status = 0;
    std::string body;
    size_t bytes = 0;
    std::vector<size_t> offsets;
    int delayMs = 0;
    int backOffMs = 0;       // "busy": the BackOffMilliseconds its detail asks for (0: none)
    std::string retryAfter;  // "status", "acted": a Retry-After header (empty: none)
    std::vector<int> items;
    std::string code = "ErrorQuotaExceeded";
};

struct Seed {
    std::string user;  // Basic authentication
    std::string password;
    std::string accessKeyId;  // token requests are signed with these
    std::string secretKey;
    std::string token = "mock-token";  // issued tokens are this text and a number
    int expiresIn = 3600;
    std::map<std::string, std::string> answers;  // operation -> answer XML
    MockMailbox mailbox;  // answers the mailbox operations not seeded above
    std::vector<Fault> faults;
};

// The JSON seed: {"user", "password", "accessKeyId", "secretKey", "token",
// "expiresIn", "answers": {op: xml}, "faults": [{"operation", "call", "kind",
// "status", "body", "bytes", "offsets", "delayMs", "backOffMs", "retryAfter", "items", "code"}],
// "mailbox": {"majorVersion", "pageCap",
// "folders": [{"id", "parent", "name", "class"}], "items": [{"id", "folder",
// "mime" or "mimeFile" (a path), "isRead", "categories": [..], "flag", "verb",
// "sent", "meetingRequest", "element" and "properties" (an item other than a
// message: its element name and content), "named": {"set/name": value} (its
// named extended properties), "attachments": [{"name",
// "content"}] (its file attachments)}]}}. False, with the reason, when a mimeFile cannot be read.
bool ParseSeed(const std::string& json, Seed* seed, std::string* error);

struct RecordedRequest {
    std::string operation;  // EWS operation, kTokenOperation, or empty when unknown
    std::string host;
    std::multimap<std::string, std::string> headers;
    std::string body;
    int status = 0;          // what the mock answered
    std::string problem;     // why a request was refused, if it was
};

class EwsMock {
public:
    EwsMock(Seed seed, TestPki pki);
    ~EwsMock();
    // Listens on 127.0.0.1 on a free port, on a thread of its own.
    bool Start();
    void Stop();
    int port() const { return port_; }

    std::vector<RecordedRequest> Requests() const;
    // The requests as JSON: [{"operation", "host", "status", "problem", "body",
    // "authorization": "basic"|"bearer"|"aws4"|"none", "cookie": bool}].
    std::string DumpJson() const;
    // The mailbox as it stands, created items among them, as JSON:
    // {"items": [{"id", "folder", "mime", "isRead", "element", "properties",
    // "named": {"set/name": value}, "attachments": [{"name", "size",
    // "contentId"}]}], "folders": [{"id", "parent", "name"}]}.
    std::string MailboxJson() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace ewsmock
