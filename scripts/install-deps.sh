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
  # cJSON: the MAPI seed and dump tools and the peer tests' JSON dumps
  libcjson-dev
  # code page converters and time-zone rules of velcore's text and date services
  libicu-dev
  # zone data for the process zone (TZ) and Python's zoneinfo in the peer tests
  tzdata
  # unit tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # independent checkers of the peer tests: Python's email package, libical and
  # python3-icalendar (calendar output and recurrence rules), xmllint (reports),
  # python3-pil (CCITT fax strips in, PCX images back)
  python3 libical-dev python3-icalendar libxml2-utils python3-pil
  # uconv: the LMBCS-1 bytes the Notes stand-in's stored texts are checked against
  icu-devtools
  # undbx: an independent DBX reader that checks the Outlook Express fixture files
  undbx
  # libgumbo: the HTML5 parser under the sanitizer of mail HTML in archive pages
  libgumbo-dev
  # checkers of the HTML archive's pages: a real browser (headless chromium runs
  # the pages as a user opens them) and html5lib (parses them as browsers do)
  chromium python3-html5lib
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
