#include "soap_request.h"

#include "ews_clock.h"
#include "ews_session.h"
#include "soap_envelope.h"
#include "soap_post.h"

#include "velcore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr int kBusyRetries = 3;
// The longest wait a busy server's answer can ask for before a retry.
constexpr int kLongestBusyWait = 300;
constexpr int kTooManyRequests = 429;
constexpr char kBackOffValue[] = "<t:Value Name=\"BackOffMilliseconds\">";

bool gLastAnswerBusy = false;
constexpr size_t kFaultLineMax = 1000;
constexpr size_t kDumpBytes = 2048;
constexpr size_t kEnvelopeCopyBlock = 4098;
constexpr char kBusyFault[] = "The server cannot service";

// The envelope around the body file, written to soap.xml. False when a file
// cannot be opened or a write fails.
bool WriteEnvelopeFile(const std::string& operation, const std::string& attributes,
                       const std::string& bodyPath, const std::string& envelopePath) {
    FILE* body = std::fopen(bodyPath.c_str(), "rb");
    if (!body) return false;
    FILE* out = std::fopen(envelopePath.c_str(), "wb");
    if (!out) {
        std::fclose(body);
        return false;
    }
    EnvelopeSink sink(out);
    EmitEnvelopeHead(sink, operation, attributes);
    char block[kEnvelopeCopyBlock];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, body)) > 0) sink.EmitText({block, n});
    const bool readOk = !std::ferror(body);
    EmitEnvelopeTail(sink, operation);
    std::fclose(body);
    const bool closed = std::fclose(out) == 0;
    return readOk && sink.ok() && closed;
}

// Whether the operation can change the mailbox: every one but the reads.
bool ChangesTheMailbox(const std::string& operation) {
    for (const char* read : {"Get", "Find", "Resolve", "Expand", "Sync", "ConvertId"})
        if (operation.rfind(read, 0) == 0) return false;
    return true;
}

bool IsBusy(const std::string& fault) {
    return strncasecmp(fault.c_str(), kBusyFault, sizeof kBusyFault - 1) == 0;
}

// The BackOffMilliseconds an ErrorServerBusy fault of the laid-out answer
// asks for; 0 without one.
long BackOffMilliseconds(const std::string& answerPath) {
    FILE* answer = std::fopen(answerPath.c_str(), "rb");
    if (!answer) return 0;
    long wait = 0;
    char line[kFaultLineMax + 1];
    while (std::fgets(line, sizeof line, answer))
        if (strncasecmp(line, kBackOffValue, sizeof kBackOffValue - 1) == 0) {
            if (std::fgets(line, sizeof line, answer)) wait = std::max(0L, std::strtol(line, nullptr, 10));
            break;
        }
    std::fclose(answer);
    return wait;
}

// The seconds to wait before the busy server is asked again the Retry-th
// time: what it asked for (a 429's Retry-After, the fault's
// BackOffMilliseconds), never less than Retry seconds nor more than
// kLongestBusyWait.
int BusyWait(int Retry, const std::string& answerPath) {
    curl_off_t retryAfter = 0;
    if (gHTTPResponse != kTooManyRequests || curl_easy_getinfo(gCurl, CURLINFO_RETRY_AFTER, &retryAfter) != CURLE_OK)
        retryAfter = 0;
    const long long asked = gHTTPResponse == kTooManyRequests ? retryAfter
                                                              : (BackOffMilliseconds(answerPath) + 999) / 1000;
    return static_cast<int>(std::clamp<long long>(asked, Retry, kLongestBusyWait));
}

}  // namespace

bool LastAnswerBusy() { return gLastAnswerBusy; }

std::string FaultText(const std::string& answerPath) {
    FILE* answer = std::fopen(answerPath.c_str(), "rb");
    if (!answer) return {};
    std::string fault;
    char line[kFaultLineMax + 1];
    while (std::fgets(line, sizeof line, answer)) {
        if (strncasecmp(line, "<faultstring", 12) != 0) continue;
        if (std::fgets(line, sizeof line, answer) && line[0] != '<') {
            line[std::strcspn(line, "\r\n")] = '\0';
            fault = line;
        }
        break;
    }
    std::fclose(answer);
    return fault;
}

int SoapRequest(const std::string& operation, const std::string& attributes, const char* body,
                const std::string& answerPath, const std::string& bodyPath, int /*unused*/,
                const std::string& subject) {
    const std::string envelopePath = gWorkDir + "soap.xml";
    std::string envelope;
    const bool inMemory = body != nullptr;
    if (inMemory) {
        EnvelopeSink sink(&envelope);
        EmitEnvelopeHead(sink, operation, attributes);
        sink.EmitText(WithDelegateMailbox(body));
        EmitEnvelopeTail(sink, operation);
        if (gEws.curlDebug) com_Log("curl debug: Soap post data:\n%s\n", envelope.c_str());
    } else {
        if (!WriteEnvelopeFile(operation, attributes, bodyPath, envelopePath)) {
            std::remove(envelopePath.c_str());
            return 0;
        }
        struct stat st {};
        if (gEws.curlDebug && stat(envelopePath.c_str(), &st) == 0)
            com_Log("curl debug: Soap post data length: %ld", static_cast<long>(st.st_size));
    }

    gLastAnswerBusy = false;
    for (int busy = 0;; ++busy) {
        int result;
        if (inMemory) {
            if (gEws.xcurlDebug) com_HexDump("soap request", envelope.data(), envelope.size(), kDumpBytes);
            result = DoPost(gEwsUrl, envelope, answerPath, ChangesTheMailbox(operation));
        } else {
            result = DoPostFile(gEwsUrl, envelopePath, answerPath, subject);
        }
        if (gEws.curlDebug)
            com_Log("curl debug: Return from DoPost=%d, gHTTPResponse=%ld", result, gHTTPResponse);
        if (gHTTPResponse == 200) {
            std::remove(envelopePath.c_str());
            return result;
        }
        FILE* answer = std::fopen(answerPath.c_str(), "rb");
        if (!answer) {
            com_Log("VL Warning: http error=%ld, no answer, %s", gHTTPResponse, gRequestId.c_str());
            return 0;
        }
        std::fclose(answer);
        const std::string fault = FaultText(answerPath);
        // A busy server and one refusing too many requests did not carry
        // the request out: it goes again after the wait they ask for.
        gLastAnswerBusy = IsBusy(fault) || gHTTPResponse == kTooManyRequests;
        if (gLastAnswerBusy && busy < kBusyRetries) {
            Clock().Wait(BusyWait(busy + 1, answerPath));
            continue;
        }
        if (gLastAnswerBusy) std::remove(envelopePath.c_str());
        com_Log("VL Warning: http error=%ld, faultstring=%s, %s", gHTTPResponse, fault.c_str(),
                gRequestId.c_str());
        return 0;
    }
}
