// Takes the HTML or text out of an RTF body with rtf-stream-parser, for the
// peer tests. usage: node rtf_deencapsulate.js CACHE IN OUT
// OUT gets "html:" or "text:" and the content (UTF-8). Exit 2 when the
// parser is not in the cache, 1 when the RTF encapsulates neither.
'use strict';
const fs = require('fs');
const path = require('path');

const [cache, input, out] = process.argv.slice(2);
let parser, iconv;
try {
  parser = require(path.join(cache, 'node_modules', 'rtf-stream-parser'));
  iconv = require(path.join(cache, 'node_modules', 'iconv-lite'));
} catch (e) {
  process.exit(2);
}
try {
  const result = parser.deEncapsulateSync(fs.readFileSync(input), { decode: iconv.decode });
  fs.writeFileSync(out, result.mode + ':' + result.text);
} catch (e) {
  console.error(e.message);
  process.exit(1);
}
