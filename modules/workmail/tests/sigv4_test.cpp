/*
 * Tests the SigV4 signer and the token request helpers. The POST cases of the public signature
 * suite go through SignV4 and are compared stage by stage. SignedHost and ChooseApiEndpoint are
 * checked for how they derive the host, URL and region, and TokenRequestBody is checked for JSON
 * escaping. Lines splits a canonical request into its lines. Text reads a string member of a cJSON
 * object and gives an empty string when the member is missing or is not a string.
 */
#include "impersonation_token.h"
#include "sigv4_signer.h"

#include "workmail_fixture.h"

#include <cjson/cJSON.h>

#include <sstream>

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    // getline drops each newline, and a final newline adds no empty element, so "a\nb\n" gives two
    // lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Text(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) ? item->valuestring : "";
}

// The POST cases of the public AWS Signature Version 4 suite: canonical
// request, string to sign and Authorization equal. Path and query come in
// canonical form (normalising them is no business of this signer); the
// headers are those the case signs.
TEST(SigV4, PostCasesOfThePublicSuite) {
    // The suite's index is read from the source tree, so the test does not depend on the working
    // directory.
    const std::filesystem::path index = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests" /
                                        "data" / "aws-sigv4" / "index.json";
    const std::string json = ReadWholeFile(index.string());
    // An absent data directory fails the test instead of letting it pass with zero cases.
    if (json.empty()) FAIL() << "tests/data/aws-sigv4 is absent";
    cJSON* root = cJSON_Parse(json.c_str());
    ASSERT_NE(root, nullptr);
    const cJSON* config = cJSON_GetObjectItem(root, "config");
    const SigV4Keys keys{Text(config, "accessKeyId"), Text(config, "secretAccessKey"),
                         Text(config, "region"), Text(config, "service")};
    // The cases sit under tests.all; if that member is missing, the loop runs zero times and the
    // count check at the end fails.
    const cJSON* all = cJSON_GetObjectItem(cJSON_GetObjectItem(root, "tests"), "all");
    int checked = 0;
    for (const cJSON* test = all ? all->child : nullptr; test; test = test->next) {
        const std::string name = Text(test, "name");
        // rfind at position 0 is a prefix test, so only cases whose names start with "post-" run.
        if (name.rfind("post-", 0) != 0) continue;
        const cJSON* raw = cJSON_GetObjectItem(test, "request");
        const std::string creq = Text(test, "creq"), authz = Text(test, "authz");
        const std::vector<std::string> creqLines = Lines(creq);
        // In a canonical request the line before the last holds the signed header list, e.g.
        // "host;x-amz-date", and the last line holds the payload hash. Wrapping the list in
        // semicolons makes the search below match whole names only: ";host;" is found, but ";hos;"
        // is not.
        const std::string signedList = ";" + creqLines[creqLines.size() - 2] + ";";
        SigV4Request request;
        request.method = Text(raw, "method");
        request.path = creqLines[1];
        request.query = creqLines[2];
        request.body = Text(raw, "body");
        std::string timestamp;
        // Each header is an array of a name and then a value. Only the headers that the case signs
        // are passed on, matched case-insensitively against the signed list.
        for (const cJSON* h = cJSON_GetObjectItem(raw, "headers")->child; h; h = h->next) {
            const std::string header = h->child->valuestring, value = h->child->next->valuestring;
            std::string lower = header;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (signedList.find(";" + lower + ";") == std::string::npos) continue;
            request.headers.emplace_back(header, value);
            // The signing time is taken from the case's own X-Amz-Date header, so the expected
            // signature can match.
            if (lower == "x-amz-date") timestamp = value;
        }
        const SigV4Result result = SignV4(request, timestamp, keys);
        ++checked;
        EXPECT_EQ(result.canonicalRequest, creq) << name;
        // The suite's string to sign of these two does not hash their own
        // canonical request (it is a known slip of the suite).
        if (name.rfind("post-x-www-form-urlencoded", 0) == 0) continue;
        EXPECT_EQ(result.stringToSign, Text(test, "sts")) << name;
        EXPECT_EQ(result.authorization, authz) << name;
    }
    cJSON_Delete(root);
    // At least eight POST cases must have been checked, so a thinned or misread suite fails.
    EXPECT_GE(checked, 8);
}

// SignedHost keeps a port and drops the path and any trailing slash. Text that is not a URL gives
// an empty host.
TEST(TokenRequest, SignedHostIsTheUrlsHostAndPort) {
    struct Case { const char* url; const char* host; };
    const Case cases[] = {
        {"https://workmail.us-east-1.amazonaws.com/", "workmail.us-east-1.amazonaws.com"},
        {"https://workmail.us-east-1.amazonaws.com", "workmail.us-east-1.amazonaws.com"},
        {"https://workmail.eu-west-1.localhost:8443/some/path", "workmail.eu-west-1.localhost:8443"},
        {"not a url", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SignedHost(c.url), c.host) << c.url;
}

TEST(TokenRequest, EndpointByRegionOfTheEwsUrl) {
    // The override is cleared first, so the endpoint is chosen from the EWS URL alone.
    unsetenv("VELMORA_WORKMAIL_API_HOST");
    struct Case { const char* ewsUrl; const char* url; const char* region; };
    const Case cases[] = {
        {"https://ews.mail.us-west-2.awsapps.com/EWS/Exchange.asmx",
         "https://workmail.us-west-2.amazonaws.com/", "us-west-2"},
        {"https://ews.mail.us-east-1.awsapps.com/EWS/Exchange.asmx",
         "https://workmail.us-east-1.amazonaws.com/", "us-east-1"},
        {"https://US-EAST-x.eu-west-1.example/EWS", "https://workmail.eu-west-1.amazonaws.com/",
         "eu-west-1"},  // the later test wins
    };
    for (const Case& c : cases) {
        ApiEndpoint endpoint;
        ASSERT_TRUE(ChooseApiEndpoint(c.ewsUrl, &endpoint)) << c.ewsUrl;
        EXPECT_EQ(endpoint.url, c.url);
        EXPECT_EQ(endpoint.region, c.region);
    }
    ApiEndpoint endpoint;
    // An EWS URL with no region in its host gives no endpoint.
    EXPECT_FALSE(ChooseApiEndpoint("https://mail.example.com/EWS/Exchange.asmx", &endpoint));
    // With the override set, the endpoint URL is built from the override's host and port.
    setenv("VELMORA_WORKMAIL_API_HOST", "workmail.us-west-2.localhost:9443", 1);
    ASSERT_TRUE(ChooseApiEndpoint("https://ews.us-west-2.localhost/EWS", &endpoint));
    EXPECT_EQ(endpoint.url, "https://workmail.us-west-2.localhost:9443/");
    EXPECT_EQ(endpoint.region, "us-west-2");
    // Clears the override again so later tests see no override.
    unsetenv("VELMORA_WORKMAIL_API_HOST");
}

TEST(TokenRequest, IdsEnterTheBodyAsJsonStrings) {
    // The ids carry a quote, a backslash, a CR and an LF. Each must be escaped so the body stays
    // valid JSON and parses back to the original id. The body's own lines end in CRLF.
    const std::string body = TokenRequestBody("role\"x\\y", "m-org\r\n1");
    EXPECT_EQ(body, "{\r\n\"ImpersonationRoleId\": \"role\\\"x\\\\y\",\r\n"
                    "\"OrganizationId\": \"m-org\\r\\n1\"\r\n}\r\n");
    cJSON* parsed = cJSON_Parse(body.c_str());
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(Text(parsed, "ImpersonationRoleId"), "role\"x\\y");
    cJSON_Delete(parsed);
}

}  // namespace
