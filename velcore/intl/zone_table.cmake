# Turns data/windows_zones.tsv and data/zone_aliases.tsv into C++ initialisers
# for zone_table.cpp. Called as: cmake -DTABLE=... -DALIASES=... -DOUTPUT=... -P
function(quote text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(read_rows file columns out)
  file(STRINGS "${file}" lines ENCODING UTF-8)
  set(body "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    endif()
    string(REPLACE "\t" ";" fields "${line}")
    list(LENGTH fields count)
    if(NOT count EQUAL ${columns})
      message(FATAL_ERROR "${file}: expected ${columns} columns: ${line}")
    endif()
    set(row "")
    foreach(field IN LISTS fields)
      quote("${field}" q)
      string(APPEND row "${q}, ")
    endforeach()
    string(APPEND body "    {${row}},\n")
  endforeach()
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

read_rows("${TABLE}" 3 zones)
read_rows("${ALIASES}" 2 aliases)
file(WRITE "${OUTPUT}"
  "// Generated from data/windows_zones.tsv and data/zone_aliases.tsv.\n"
  "const WindowsZone kWindowsZones[] = {\n${zones}};\n"
  "const ZoneAlias kZoneAliases[] = {\n${aliases}};\n")
