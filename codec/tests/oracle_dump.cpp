/*
 * Runs a Python script over message files and turns its output into OracleMessage records for
 * comparison with the reader. OracleScript finds the script, and RunOracle passes it to python3
 * through RunPeer, followed by the file paths. RunOracle reads each output line as one JSON
 * object. Sha256Hex formats digests the way the oracle's "sha256" field does.
 */
#include "oracle_dump.h"

#include "peer_process.h"

#include <cjson/cJSON.h>
#include <openssl/evp.h>

#include <filesystem>
#include <sstream>

namespace {

// A missing key and a non-string value both read as an empty string.
std::string Text(const cJSON* Object, const char* Name) {
    const cJSON* Item = cJSON_GetObjectItemCaseSensitive(Object, Name);
    return cJSON_IsString(Item) ? Item->valuestring : "";
}

}  // namespace

// The script is checked before the interpreter, so Why names the first thing that is missing.
std::string OracleScript(std::string& Why) {
    const std::string Script = std::string(VELMORA_SOURCE_DIR) + "/tests/peers/mime_oracle.py";
    if (!std::filesystem::exists(Script)) {
        Why = Script + " is absent";
        return "";
    }
    if (!std::filesystem::exists(PYTHON3_EXECUTABLE)) {
        Why = "python3 is absent";
        return "";
    }
    return Script;
}

std::vector<OracleMessage> RunOracle(const std::vector<std::string>& Files, bool& Ok) {
    std::string Why;
    std::vector<std::string> Arguments = {OracleScript(Why)};
    Arguments.insert(Arguments.end(), Files.begin(), Files.end());
    const std::string Output = RunPeer(PYTHON3_EXECUTABLE, Arguments, "", Ok);
    std::vector<OracleMessage> Messages;
    std::istringstream Lines(Output);
    // A line that is not JSON sets Ok to false and is skipped, so Messages can hold fewer entries
    // than Files.
    for (std::string Line; std::getline(Lines, Line);) {
        cJSON* Root = cJSON_Parse(Line.c_str());
        if (!Root) {
            Ok = false;
            continue;
        }
        OracleMessage Message;
        // The values are listed in OracleHeaders' field order, since this brace initialization
        // fills the fields by position.
        Message.Headers = {Text(Root, "subject"), Text(Root, "from"), Text(Root, "to"), Text(Root, "cc"),
                           Text(Root, "bcc"),     Text(Root, "reply-to"), Text(Root, "message-id")};
        const cJSON* Part;
        // A missing "parts" array yields no parts, because the loop starts from a null child.
        cJSON_ArrayForEach(Part, cJSON_GetObjectItemCaseSensitive(Root, "parts")) {
            OraclePart Out;
            Out.Path = Text(Part, "path");
            Out.ContentType = Text(Part, "content_type");
            Out.Filename = Text(Part, "filename");
            Out.ContentId = Text(Part, "content_id");
            Out.Disposition = Text(Part, "disposition");
            Out.Cte = Text(Part, "cte");
            Out.Subject = Text(Part, "subject");
            Out.Sha256 = Text(Part, "sha256");
            // A part counts as multipart if it has a "children" key, whatever that key holds.
            Out.Multipart = cJSON_GetObjectItemCaseSensitive(Part, "children") != nullptr;
            const cJSON* Size = cJSON_GetObjectItemCaseSensitive(Part, "size");
            Out.Size = cJSON_IsNumber(Size) ? static_cast<long>(Size->valuedouble) : 0;
            const cJSON* Defect;
            cJSON_ArrayForEach(Defect, cJSON_GetObjectItemCaseSensitive(Part, "defects"))
                if (cJSON_IsString(Defect)) Out.Defects.push_back(Defect->valuestring);
            Message.Parts.push_back(std::move(Out));
        }
        Messages.push_back(std::move(Message));
        // Root is freed only after its strings have been copied into the std::string fields.
        cJSON_Delete(Root);
    }
    return Messages;
}

std::string Sha256Hex(const std::string& Bytes) {
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned int Length = 0;
    EVP_Digest(Bytes.data(), Bytes.size(), Digest, &Length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string Out;
    for (unsigned int I = 0; I < Length; ++I) {
        // The high nibble is written first, so byte 0xA7 gives "a7".
        Out += kHex[Digest[I] >> 4];
        Out += kHex[Digest[I] & 15];
    }
    return Out;
}
