#!/bin/sh
# Fails, listing them, when libvelcore.so exports names beyond its C
# interface (com_*, strstri, Check_Notes_Version) and the job entry of the
# job programs.
set -eu
library=$1
others=$(nm -D --defined-only "$library" | awk '{print $3}' |
  grep -v -E '^(com_|strstri$|Check_Notes_Version$|_ZN7velcore6RunJob)' || true)
if [ -n "$others" ]; then
  echo "libvelcore.so exports more than its C interface:"
  echo "$others"
  exit 1
fi
echo "libvelcore.so exports its C interface only"
