#!/usr/bin/env bash
# Installs what is needed, builds the system and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
build/bin/velinfo

# A real migration: the sample mail under examples/mail (the test system's
# folders of .eml files) into an HTML archive.
demo=build/demo
rm -rf "$demo"
mkdir -p "$demo/archive"
cat > "$demo/job.txt" <<JOB
source.system = 39
source.tag = DUMMY
source.database = $PWD/examples/mail
target.system = 12
target.tag = HTML
target.database = $PWD/$demo/archive
workdir = $PWD/$demo/work/
JOB
build/bin/vlrun "$demo/job.txt"
echo "HTML archive: $PWD/$demo/archive/kxindex.htm"
