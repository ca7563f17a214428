// The MIME tree of a message as Python's email package reads it
// (tests/peers/mime_oracle.py), for the peer tests.
#pragma once

#include <string>
#include <vector>

struct OracleHeaders {
    std::string Subject, From, To, Cc, Bcc, ReplyTo, MessageId;
};

struct OraclePart {
    std::string Path, ContentType, Filename, Sha256, ContentId, Disposition, Cte;
    std::string Subject;  // of an attached message's own message
    long Size = 0;
    bool Multipart = false;
    std::vector<std::string> Defects;
};

struct OracleMessage {
    OracleHeaders Headers;
    std::vector<OraclePart> Parts;
};

// Where the oracle script is, or empty (with Why set) when the shared tools or
// Python are missing.
std::string OracleScript(std::string& Why);

// One message per file; Ok is false when the oracle did not run.
std::vector<OracleMessage> RunOracle(const std::vector<std::string>& Files, bool& Ok);

// SHA-256 of Bytes in lower-case hex, as the oracle gives it.
std::string Sha256Hex(const std::string& Bytes);
