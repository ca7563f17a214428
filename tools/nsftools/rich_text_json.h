// Rich-text values in the JSON of nsfseed and nsfdump, as records:
//
//   "records": [{"record": "CDTEXT", "fields": {"Face": 1, "PointSize": 10},
//                "text": "UTF-8 text"},
//               {"record": "CDLINKEXPORT2", "fields": {"ReplicaID": "hex"},
//                "data": "hex of the bytes behind the fixed part"},
//               {"hex": "a whole record of a kind the table does not know"}]
//
// "record" may also be a type number. Fields left out are 0; fields wider
// than 4 bytes are hex. Records of odd length are followed by a zero pad
// byte.
#pragma once

#include <cjson/cJSON.h>

#include <string>

namespace nsftools {

// The records of a value; null when the value does not come back
// byte for byte from them (it is then dumped as hex).
cJSON* RecordsToJson(const std::string& value);
// Throws ToolError naming where.
std::string RecordsFromJson(const cJSON* records, const std::string& where);

}  // namespace nsftools
