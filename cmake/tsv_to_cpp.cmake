# Turns a TAB-separated table under data/ into a C++ array initialiser, so the
# table is compiled in and nothing is looked up at run time. Lines beginning
# with '#' and empty lines are skipped.
# Called as: cmake -DTABLE=<file> -DCOLUMNS=<kinds> -DTYPE=<row type>
#                  -DNAME=<array> -DOUTPUT=<file> -P tsv_to_cpp.cmake
# COLUMNS lists one kind per column, "s" for a text and "i" for a number, as
# "s,s,i".
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" COLUMNS "${COLUMNS}")
list(LENGTH COLUMNS columns)
file(STRINGS "${TABLE}" lines ENCODING UTF-8)
set(body "")
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  string(REPLACE ";" "\\;" line "${line}")
  string(REPLACE "\t" ";" fields "${line}")
  list(LENGTH fields count)
  if(NOT count EQUAL columns)
    message(FATAL_ERROR "${TABLE}: expected ${columns} columns: ${line}")
  endif()
  set(row "")
  foreach(i RANGE 1 ${columns})
    math(EXPR at "${i} - 1")
    list(GET fields ${at} field)
    list(GET COLUMNS ${at} kind)
    if(kind STREQUAL "i")
      if(NOT field MATCHES "^-?[0-9]+$")
        message(FATAL_ERROR "${TABLE}: not a number: ${field}")
      endif()
      string(APPEND row "${field}, ")
    else()
      string(REPLACE "\\" "\\\\" field "${field}")
      string(REPLACE "\"" "\\\"" field "${field}")
      string(APPEND row "\"${field}\", ")
    endif()
  endforeach()
  string(APPEND body "    {${row}},\n")
endforeach()
get_filename_component(table_name "${TABLE}" NAME)
file(WRITE "${OUTPUT}"
  "// Generated from data/${table_name}.\nconst ${TYPE} ${NAME}[] = {\n${body}};\n")
