// Whether two bench runs agree: reads the printed output of each and lists
// every ratio line whose figure differs by more than the tolerance (15%),
// and the lines only one run printed. Usage: node bench/agree.js A.txt B.txt
'use strict';
const fs = require('node:fs');

const TOLERANCE = 0.15;

// "label  x1.02 of its floor, middle half ..." -> { "label": 1.02 }; a heading
// ("== ...") qualifies the labels under it, since labels repeat across parts.
// A line set against something other than its floor keeps that reference in
// its key: one label can be measured against two references (the watch pass
// against the listing and against the snapshot walk). Indented lines (the
// steps of a call) are lines of their own.
function ratios(text) {
  const out = new Map();
  let part = '';
  for (const line of text.split(/\r?\n/)) {
    if (line.startsWith('== ')) { part = line.slice(3).split(':')[0].trim(); continue; }
    const m = /^\s*(\S.*?)\s{2,}x([0-9.]+(?:e[-+]?\d+)?)\s+of\s+([^,(]*)/.exec(line);
    if (!m) continue;
    const reference = m[3].trim();
    const label = reference === 'its floor' ? m[1] : `${m[1]} (of ${reference})`;
    // Labels that repeat within a part (the soak's figures, once per phase)
    // are told apart by their turn.
    let key = `${part} / ${label}`;
    for (let turn = 2; out.has(key); ++turn) key = `${part} / ${label} #${turn}`;
    out.set(key, Number(m[2]));
  }
  return out;
}

function compare(a, b, tolerance = TOLERANCE) {
  const apart = [];
  const alone = [];
  for (const [label, ra] of a) {
    if (!b.has(label)) { alone.push(label); continue; }
    const rb = b.get(label);
    const change = Math.max(ra, rb) / Math.min(ra, rb) - 1;
    if (!(change <= tolerance)) apart.push({ label, first: ra, second: rb, change });
  }
  for (const label of b.keys()) if (!a.has(label)) alone.push(label);
  return { compared: [...a.keys()].filter((l) => b.has(l)).length, apart, alone };
}

module.exports = { ratios, compare, TOLERANCE };

if (require.main === module) {
  const [fa, fb] = process.argv.slice(2);
  if (!fa || !fb) { console.error('usage: node bench/agree.js first.txt second.txt'); process.exit(2); }
  const r = compare(ratios(fs.readFileSync(fa, 'utf8')), ratios(fs.readFileSync(fb, 'utf8')));
  console.log(`${r.compared} lines in both runs; ${r.apart.length} differ by more than ${TOLERANCE * 100}%`);
  for (const d of r.apart) console.log(`  ${d.label}: x${d.first}, x${d.second} (${(d.change * 100).toFixed(0)}% apart)`);
  for (const l of r.alone) console.log(`  in one run only: ${l}`);
  process.exitCode = r.apart.length || r.alone.length ? 1 : 0;
}
