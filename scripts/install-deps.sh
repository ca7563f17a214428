#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ ccache pkg-config
  # SQLite: the store of migrated items and the MAPI stand-in's store files
  libsqlite3-dev
  # OpenSSL: item hashes, SHA-256 of part files in vl-parse
  libssl-dev
  # POSIX ACLs: a root console lets the user its jobs run as into its directories
  libacl1-dev
  # cJSON: the MAPI seed and dump tools, the peer tests' JSON dumps, the
  # WorkMail token answer and the mock EWS server's seed and dump
  libcjson-dev
  # libcurl: the WorkMail module's EWS requests and token request over HTTPS
  # (platform/http, shared with the Outlook Express module's downloads)
  libcurl4-openssl-dev
  # libxml2: the mock EWS server checks that every request is well-formed
  # SOAP in the EWS namespaces; the readers' peer test reads answers with it;
  # the Notes stand-in's HTML import parses mail HTML with its HTML parser
  libxml2-dev
  # code page converters and time-zone rules of velcore's text and date services
  libicu-dev
  # zone data for the process zone (TZ) and Python's zoneinfo in the peer tests
  tzdata
  # unit tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # HTTPS test servers: the mock EWS server and WorkMail token endpoint, with
  # a throwaway CA and certificates made by the openssl command at test time,
  # and the S/MIME messages it signs, encrypts, verifies and decrypts
  libcpp-httplib-dev openssl
  # independent checkers of the peer tests: Python's email package, libical and
  # python3-icalendar (calendar output and recurrence rules; libical also parses
  # the calendar text the Notes stand-in's calendar interface is given), xmllint (reports),
  # python3-pil (CCITT fax strips in, PCX images back), python3-botocore
  # (signs the WorkMail token request to check our AWS Signature Version 4)
  python3 libical-dev python3-icalendar libxml2-utils python3-pil python3-botocore
  # radicale: the CalDAV server the calendar reader's downloads are tested against
  radicale
  # uconv: the LMBCS-1 bytes the Notes stand-in's stored texts are checked against
  icu-devtools
  # undbx: an independent DBX reader that checks the Outlook Express fixture files
  undbx
  # libgumbo: the HTML5 parser under the sanitizer of mail HTML in archive pages
  libgumbo-dev
  # checkers of the HTML archive's pages: a real browser (headless chromium runs
  # the pages as a user opens them) and html5lib (parses them as browsers do)
  chromium python3-html5lib
  # Qt 6 Widgets, QtTest and moc: the console's windows and their form tests
  # (libqt6gui6 brings the offscreen platform the tests run on)
  qt6-base-dev
  # one font everywhere: form screenshots and caption widths must not depend
  # on the fonts of the machine
  fonts-dejavu-core
  # scripts/fuzz.sh: clang with libFuzzer and its AddressSanitizer runtime
  clang-14 libclang-rt-14-dev
  # LLVM 16's lld links the programs, modules and test programs several times
  # faster than ld, and packs their relative relocations
  lld-16
  # LibreOffice without its desktop parts: the peer test opens each migration
  # report headless and reads its cells back, as a spreadsheet program sees them
  libreoffice-calc-nogui
  # libgsf: compound files (.msg files, OLE objects in documents, the OLE
  # objects nsfseed puts into Notes test databases)
  libgsf-1-dev
  # independent checkers of .msg files and RTF bodies: olefile (compound files
  # we write, and the OLE objects the Notes stand-in extracts), unrtf (the text of native RTF and of the Notes stand-in's RTF
  # export), and node for the pinned npm peers that
  # scripts/install-npm-peers.sh puts in a cache
  python3-olefile unrtf nodejs
  # libpff: real personal folders (PST) files as read-only MAPI stores (its
  # header needs libbfio-dev);
  # pff-tools (pffexport, pffinfo): the independent reader their peer test checks against
  libpff-dev libbfio-dev pff-tools
  # libjpeg-turbo: the JPEG files velnotes writes for Notes bitmaps in rich text
  libjpeg62-turbo-dev
  # python3-ldap: its DN parser reads back every DN of the directory import
  # files the contact writer makes
  python3-ldap
  # OpenLDAP's client library: the console reads the domain directory's users
  # with it (libsasl2-dev for the SASL prompts a mechanism raises in the bind)
  libldap-dev libsasl2-dev
  # slapd: the directory server the console's directory test starts on its
  # own; ldap-utils: ldapsearch reads the same directory independently
  slapd ldap-utils
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
# npm for those peers, from Debian unless the installed Node.js brings its own
command -v npm >/dev/null 2>&1 || missing+=(npm)
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
