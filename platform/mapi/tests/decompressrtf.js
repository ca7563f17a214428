// Decompresses a compressed RTF stream with decompressrtf, for the peer
// tests. usage: node decompressrtf.js CACHE IN OUT
// Exit 2 when decompressrtf is not in the cache, 1 when the data is refused.
'use strict';
const fs = require('fs');
const path = require('path');

const [cache, input, out] = process.argv.slice(2);
let decompressRTF;
try {
  ({ decompressRTF } = require(path.join(cache, 'node_modules', '@kenjiuno', 'decompressrtf')));
} catch (e) {
  process.exit(2);
}
try {
  fs.writeFileSync(out, Buffer.from(decompressRTF(Array.from(fs.readFileSync(input)))));
} catch (e) {
  console.error(e);
  process.exit(1);
}
