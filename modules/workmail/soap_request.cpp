#include "soap_request.h"

#include "ews_clock.h"
#include "ews_session.h"
#include "soap_envelope.h"
#include "soap_post.h"

#include "velcore.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr int kBusyRetries = 3;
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

bool IsBusy(const std::string& fault) {
    return strncasecmp(fault.c_str(), kBusyFault, sizeof kBusyFault - 1) == 0;
}

}  // namespace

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

    for (int busy = 0;; ++busy) {
        int result;
        if (inMemory) {
            if (gEws.xcurlDebug) com_HexDump("soap request", envelope.data(), envelope.size(), kDumpBytes);
            result = DoPost(gEwsUrl, envelope, answerPath);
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
        if (IsBusy(fault) && busy < kBusyRetries) {
            Clock().Wait(busy + 1);
            continue;
        }
        if (IsBusy(fault)) std::remove(envelopePath.c_str());
        com_Log("VL Warning: http error=%ld, faultstring=%s, %s", gHTTPResponse, fault.c_str(),
                gRequestId.c_str());
        return 0;
    }
}
