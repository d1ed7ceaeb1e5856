'use strict';
// detectVM's evidence, probe by probe: every finding, and which are empty.
const util = require('node:util');

function describe(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return value.length ? value.map((v) => JSON.stringify(v)).join(', ') : '[] (none)';
  if (typeof value === 'string') return value === '' ? '"" (empty)' : JSON.stringify(value);
  return util.inspect(value);
}

// Firmware text may hold control characters and long runs: shown escaped and cut.
function firmwareText(text) {
  if (text === '') return '"" (empty)';
  const shown = JSON.stringify(text.length > 200 ? `${text.slice(0, 200)}...` : text);
  return `${shown} (${text.length} characters)`;
}

async function run(addon, { heading }) {
  heading('Virtual-environment evidence (detectVM)');
  const started = process.hrtime.bigint();
  const result = addon.detectVM();
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  console.log(`  one call took ${ms.toFixed(1)} ms; keys: ${Object.keys(result).join(', ')}`);
  for (const [probe, findings] of Object.entries(result)) {
    console.log(`  ${probe}`);
    for (const [key, value] of Object.entries(findings)) {
      const text = probe === 'rawData' ? firmwareText(value) : describe(value);
      console.log(`    ${key.padEnd(26)} ${text}`);
    }
  }
}

module.exports = { run };
