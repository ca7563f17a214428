// A cJSON tree as the text cJSON prints of it; the tree is deleted.
#pragma once

#include <cjson/cJSON.h>

#include <string>

inline std::string TakeJsonText(cJSON* root) {
    char* text = cJSON_Print(root);
    std::string out = text ? text : "";
    cJSON_free(text);
    cJSON_Delete(root);
    return out;
}
