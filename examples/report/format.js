'use strict';
// Formatting shared by the report sections. With --json the sections' values
// are collected into one object printed at the end instead.
const util = require('node:util');

const json = process.argv.includes('--json');
const collected = {};
let current = collected;

// Whether a finding holds anything: empty arrays, empty strings, null and
// objects whose every leaf is empty count as nothing found.
function isFound(value) {
  if (value === null || value === undefined || value === false) return false;
  if (typeof value === 'string') return value.length > 0;
  if (Array.isArray(value)) return value.length > 0;
  if (Buffer.isBuffer(value)) return value.length > 0;
  if (typeof value === 'object') return Object.values(value).some(isFound);
  return true;
}

function text(value) {
  if (typeof value === 'string') {
    // Firmware text and the like can be long and hold control characters.
    return value.length > 200 ? `${JSON.stringify(value.slice(0, 200))}... (${value.length} characters)` : JSON.stringify(value);
  }
  if (Buffer.isBuffer(value)) return `<Buffer ${[...value].map((b) => b.toString(16).padStart(2, '0')).join(':')}>`;
  return util.inspect(value, { depth: 6, breakLength: 100, maxArrayLength: 40, maxStringLength: 200 });
}

function heading(title) {
  if (json) {
    current = collected[title] = collected[title] || {};
    return;
  }
  console.log(`${title}`);
  console.log(`${'-'.repeat(title.length)}`);
}

function show(label, value) {
  if (json) {
    current[label] = value;
    return;
  }
  const lines = text(value).split('\n');
  console.log(`  ${label.padEnd(34)} ${lines.join('\n' + ' '.repeat(37))}`);
}

// A line of the report's own words (not a returned value): shown unquoted.
function fact(label, words) {
  if (json) {
    current[label] = words;
    return;
  }
  console.log(`  ${label.padEnd(34)} ${words}`);
}

// What happened, in words for a reader and as its facts for a machine: the
// text report shows the words, --json the facts with the words as `verdict`.
function outcome(label, words, facts) {
  if (json) {
    current[label] = { verdict: words, ...facts };
    return;
  }
  console.log(`  ${label.padEnd(34)} ${words}`);
}

// A tree of raw evidence: found leaves are marked "*", empty ones are shown
// as "-" so what was found stands out.
function evidence(label, value, indent = 2) {
  if (json) {
    current[label] = value;
    return;
  }
  const pad = ' '.repeat(indent);
  if (value && typeof value === 'object' && !Array.isArray(value) && !Buffer.isBuffer(value)) {
    console.log(`${pad}${isFound(value) ? '*' : ' '} ${label}`);
    for (const [k, v] of Object.entries(value)) evidence(k, v, indent + 4);
    return;
  }
  const mark = isFound(value) ? '*' : '-';
  const shown = isFound(value) ? text(value) : (value === null ? 'null' : text(value));
  console.log(`${pad}${mark} ${label.padEnd(Math.max(1, 34 - indent))} ${shown.split('\n').join('\n' + pad + '    ')}`);
}

function finish() {
  if (json) console.log(JSON.stringify(collected, (k, v) => (v && v.type === 'Buffer' && Array.isArray(v.data) ? Buffer.from(v.data).toString('hex') : v), 2));
}

module.exports = { heading, show, fact, outcome, evidence, isFound, json, finish };
