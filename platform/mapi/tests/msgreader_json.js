// Decodes a .msg file with msgreader and writes its fields as JSON, for the
// peer tests. usage: node msgreader_json.js CACHE FILE OUT
// Exit 2 when msgreader is not in the cache, 1 when the file does not read.
'use strict';
const fs = require('fs');
const path = require('path');

const [cache, file, out] = process.argv.slice(2);
let MsgReader;
try {
  MsgReader = require(path.join(cache, 'node_modules', '@kenjiuno', 'msgreader')).default;
} catch (e) {
  process.exit(2);
}
try {
  const reader = new MsgReader(fs.readFileSync(file));
  fs.writeFileSync(out, JSON.stringify(reader.getFileData()));
} catch (e) {
  console.error(e);
  process.exit(1);
}
