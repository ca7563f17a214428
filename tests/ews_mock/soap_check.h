// What the mock asks of every request: well-formed XML whose elements all lie
// in the SOAP 1.1 envelope or the EWS types and messages namespaces, the
// elements of contacts, lists and calendar items in the schema's order, and
// reminder leads within the schema's range.
#pragma once

#include <string>

namespace ewsmock {

inline constexpr char kSoapNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char kTypesNs[] = "http://schemas.microsoft.com/exchange/services/2006/types";
inline constexpr char kMessagesNs[] = "http://schemas.microsoft.com/exchange/services/2006/messages";
inline constexpr char kErrorsNs[] = "http://schemas.microsoft.com/exchange/services/2006/errors";

struct SoapRequestInfo {
    std::string operation;  // local name of the first element of soap:Body
    std::string problem;    // empty when the request passed
};

SoapRequestInfo CheckSoapRequest(const std::string& body);

// A pretty-printed answer as a server sends it: one line, no blank text
// between elements, the SOAP namespace corrected to http. Empty when the text
// is not well-formed.
std::string CompactAnswer(const std::string& xml);

}  // namespace ewsmock
