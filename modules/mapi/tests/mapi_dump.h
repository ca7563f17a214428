// Reading mapidump's JSON in the tests: the messages wherever they lie, a
// property's text and a binary property's bytes.
#pragma once

#include <cjson/cJSON.h>

#include <functional>
#include <string>

namespace mapi_testing {

// Every message's props object in a dump, wherever it lies.
inline void Messages(const cJSON* node, const std::function<void(const cJSON*)>& each) {
    if (!node) return;
    if (cJSON_IsObject(node)) {
        const cJSON* messages = cJSON_GetObjectItemCaseSensitive(node, "messages");
        for (const cJSON* m = messages ? messages->child : nullptr; m; m = m->next)
            each(cJSON_GetObjectItemCaseSensitive(m, "props"));
    }
    for (const cJSON* c = node->child; c; c = c->next) Messages(c, each);
}

// A text property's value, empty when absent or not a text.
inline std::string Text(const cJSON* props, const std::string& key) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(props, key.c_str());
    return cJSON_IsString(v) ? v->valuestring : "";
}

// The bytes of a binary property as the dump gives them, in hexadecimal.
inline std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

}  // namespace mapi_testing
