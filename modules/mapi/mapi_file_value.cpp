/*
 * Tells a file path by a leading slash or backslash, or a colon as the second character.
 */
#include "mapi_file_value.h"

bool NamesFile(const std::string& Value) {
    return !Value.empty() && (Value[0] == '/' || Value[0] == '\\' || (Value.size() > 1 && Value[1] == ':'));
}
