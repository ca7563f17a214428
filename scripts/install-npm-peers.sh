#!/usr/bin/env bash
# Installs the npm packages that peer tests use as independent checkers, at
# pinned versions, into a cache outside the source tree:
#   @kenjiuno/msgreader      reads .msg files we write
#   @kenjiuno/decompressrtf  decompresses the compressed RTF we write
#   rtf-stream-parser        takes HTML and text out of RTF bodies
# The cache is $VELMORA_NPM_PEERS (default ~/.cache/velmora/npm-peers); peer
# tests look there and fail, naming this script, when a package is missing.
set -euo pipefail

cache="${VELMORA_NPM_PEERS:-$HOME/.cache/velmora/npm-peers}"
peers=(@kenjiuno/msgreader@1.28.0 @kenjiuno/decompressrtf@0.1.4 rtf-stream-parser@3.8.1)

if ! command -v npm >/dev/null 2>&1; then
  echo "npm is missing: run scripts/install-deps.sh first" >&2
  exit 1
fi
mkdir -p "$cache"
installed=1
for p in "${peers[@]}"; do
  name="${p%@*}"
  version="${p##*@}"
  [[ -f "$cache/node_modules/$name/package.json" ]] &&
    grep -q "\"version\": \"$version\"" "$cache/node_modules/$name/package.json" || installed=0
done
[[ $installed -eq 1 ]] && exit 0
cd "$cache"
[[ -f package.json ]] || echo '{"name":"velmora-npm-peers","private":true}' > package.json
npm install --no-audit --no-fund --save-exact "${peers[@]}"
