#!/usr/bin/env bash
# Installs what is needed, builds the system and runs the demo: three migrations
# started by the console on the command line (velmain /CMDL), each run by the
# job process through velcore into an HTML archive, with their reports.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Only the programs and modules the demo runs: no test, benchmark or fuzz target.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target programs
build/bin/velinfo

# Everything the demo writes stays below build/demo: settings, temporary job
# directories, logs, reports and the archives.
demo=$PWD/build/demo
rm -rf "$demo"
mkdir -p "$demo/config" "$demo/temp" "$demo/work"
export VELMORA_CONFIG_DIR=$demo/config VELMORA_APPDATA=$demo TMPDIR=$demo/temp

# A configuration that migrates the mail of one source system into an HTML
# archive: write_configuration NAME SOURCE_CODE SOURCE_DATABASE.
write_configuration() {
  local file=$demo/$1.vld
  mkdir -p "$demo/$1-archive"
  {
    printf '[Migrating]\n1 0 0 0\n'
    printf '[EmailFrom]\n%s\n%s\n\n\n\n0\n' "$2" "$3"
    printf '[EmailTo]\nHTML\n%s\n\n\n\n0\n' "$demo/$1-archive"
    for page in ABFrom ABTo CalFrom CalTo TaskFrom TaskTo; do
      printf '[%s]\nUNSELECTED\n\n\n\n\n0\n' "$page"
    done
    for section in FolderConvert ContactConvert CalendarConvert TaskConvert FolderExclude \
                   FolderMap TranslationTable BatchData SwitchData; do
      printf '[%s]\n' "$section"
    done
    printf '[ScheduleData]\n-1.00000,-1.00000,-1.00000,-1.00000\n'
  } > "$file"
  echo "$file"
}

# The configuration's [SwitchData] lines: add_switches NAME SWITCH...
add_switches() {
  local file=$demo/$1.vld
  shift
  printf '%s\n' "$@" > "$demo/switches.txt"
  sed -i "/^\[SwitchData\]\$/r $demo/switches.txt" "$file"
  rm "$demo/switches.txt"
}

# migrate NAME: the console runs the configuration and shows its completion report.
migrate() {
  echo
  echo "== $1"
  build/bin/velmain /CMDL 8 /F "$demo/$1.vld" /S "$demo/work"
  echo "HTML archive:     $demo/$1-archive/kxindex.htm"
  echo "Migration report: $(ls "$demo/work/$1/"Migration\ Report\ *.xml)"
}

# The sample mail under examples/mail, read by the test system (folders of .eml files).
write_configuration mail DUMMY "$PWD/examples/mail" >/dev/null
migrate mail

# A generated cc:Mail archive directory.
mkdir -p "$demo/ccmail"
build/bin/ccmail_sample "$demo/ccmail"
write_configuration ccmail CCARCHIVE "$demo/ccmail" >/dev/null
migrate ccmail

# A generated Outlook Express store: DBX files of the sample mail and their
# folder list "folders.nch", read from the files themselves (/OED).
mkdir -p "$demo/oe"
build/bin/oefixture dbx "$demo/oe/Inbox.dbx" examples/mail/Inbox/*.eml
build/bin/oefixture dbx "$demo/oe/Projects.dbx" examples/mail/Projects/*.eml
build/bin/oefixture nch "$demo/oe/folders.nch" Inbox=Inbox.dbx Projects=Projects.dbx
write_configuration express OE "$demo/oe" >/dev/null
add_switches express /OED
migrate express
echo
echo "Logs: $demo/work (vlmaster.log, and vllog-1.html per configuration)"
