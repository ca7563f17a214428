#!/bin/sh
# Fails, listing them, when libvelcore.so exports names beyond its C
# interface (com_*, strstri, Check_Notes_Version, decode_modified_ut7; the job programs enter
# through com_RunJob).
set -eu
library=$1
others=$(nm -D --defined-only "$library" | awk '{print $3}' |
  grep -v -E '^(com_|strstri$|Check_Notes_Version$|decode_modified_ut7$)' || true)
if [ -n "$others" ]; then
  echo "libvelcore.so exports more than its C interface:"
  echo "$others"
  exit 1
fi
echo "libvelcore.so exports its C interface only"
