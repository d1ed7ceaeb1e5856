'use strict';
// The report's record and its two forms. Every section writes entries into
// one record, in order; the text form prints each entry as it is made, and
// --json prints the whole record once at the end as one JSON document (its
// shape is in the README, "The report's JSON document").
const util = require('node:util');

const json = process.argv.includes('--json');

// The document's first key: a reader finds the document by its opening even
// after a diagnostic of the add-on that has no line end.
const DOCUMENT_KEY = 'quorvaneReport';
const DOCUMENT_VERSION = 1;
const OPENING = `{\n  ${JSON.stringify(DOCUMENT_KEY)}: `;

const doc = { [DOCUMENT_KEY]: DOCUMENT_VERSION, host: null, package: null, sections: [] };
let current = null;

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

// The paths ("systemSpecs.noAudioDevices") of the found leaves of a finding.
function foundPaths(value, prefix = '') {
  if (value && typeof value === 'object' && !Array.isArray(value) && !Buffer.isBuffer(value)) {
    return Object.entries(value).flatMap(([k, v]) => foundPaths(v, prefix ? `${prefix}.${k}` : k));
  }
  return isFound(value) ? [prefix] : [];
}

// A value as the document holds it: undefined as null (also inside arrays
// and objects, whose keys all stay), a Buffer as { buffer: hex }, a function
// as { function: its name }, an Error as { error: message, code }.
function encode(value) {
  if (value === undefined || value === null) return null;
  if (typeof value === 'bigint') return Number.isSafeInteger(Number(value)) ? Number(value) : value.toString();
  if (typeof value === 'function') return { function: value.name };
  if (Buffer.isBuffer(value)) return { buffer: value.toString('hex') };
  if (value instanceof Error) return { error: value.message, code: value.code === undefined ? null : value.code };
  if (Array.isArray(value)) return value.map(encode);
  if (typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, encode(v)]));
  return value;
}

function text(value) {
  if (typeof value === 'string') {
    // Firmware text and the like can be long and hold control characters.
    return value.length > 200 ? `${JSON.stringify(value.slice(0, 200))}... (${value.length} characters)` : JSON.stringify(value);
  }
  if (Buffer.isBuffer(value)) return `<Buffer ${[...value].map((b) => b.toString(16).padStart(2, '0')).join(':')}>`;
  return util.inspect(value, { depth: 6, breakLength: 100, maxArrayLength: 40, maxStringLength: 200 });
}

function line(label, shown, indent = 2) {
  const pad = ' '.repeat(indent);
  console.log(`${pad}${label.padEnd(Math.max(1, 36 - indent))} ${shown.split('\n').join('\n' + ' '.repeat(37))}`);
}

// Each kind of entry and its keys, in order: the README's table of the
// document shows the same, and the report's test holds the two together.
const ENTRY_KEYS = {
  call: ['kind', 'label', 'on', 'call', 'args', 'result', 'ms'],
  value: ['kind', 'label', 'value'],
  fact: ['kind', 'label', 'text', 'value'],
  note: ['kind', 'label', 'text'],
  evidence: ['kind', 'label', 'found'],
  material: ['kind', 'label', 'text'],
  'left-out': ['kind', 'label', 'text'],
};

function add(entry) {
  if (!current) throw new Error(`report entry "${entry.label}" before any heading`);
  if (Object.keys(entry).join() !== ENTRY_KEYS[entry.kind].join()) throw new Error(`report entry of kind ${entry.kind} with keys ${Object.keys(entry)}`);
  current.entries.push(entry);
}

// The start: the host and the package's exports, by name, in order.
function start(pkg) {
  doc.host = { node: process.version, platform: process.platform, arch: process.arch };
  doc.package = { exports: Object.keys(pkg) };
  if (json) return;
  console.log('Quorvane native add-on report');
  console.log(`  host: Node.js ${process.version} ${process.platform}-${process.arch}`);
  console.log(`  package: ${doc.package.exports.length} exports (the add-on's functions and the package's own, through its loader)`);
  console.log('  (* marks evidence that was found, - what came back empty)');
}

function heading(title) {
  current = { title, entries: [] };
  doc.sections.push(current);
  if (json) return;
  console.log('');
  console.log(title);
  console.log('-'.repeat(title.length));
}

// One call of `target[name](...args)`: its result (awaited when it is a
// promise) and its time in milliseconds. `on` names the target in the
// document ("package", or the object a call of the package returned).
// The text shows the time only where `timed` asks for it, and the result as
// `shown` words it where that is given.
async function call(label, target, name, args = [], { on = 'package', timed = false, shown = text } = {}) {
  const started = process.hrtime.bigint();
  let result = target[name](...args);
  if (result && typeof result.then === 'function') result = await result;
  const ms = Math.round(Number(process.hrtime.bigint() - started) / 1e4) / 100;
  add({ kind: 'call', label, on, call: name, args: encode(args), result: encode(result), ms });
  if (!json) line(label, timed ? `${shown(result)}  (${ms} ms)` : shown(result));
  return result;
}

// A value seen that is no call's result (events received, an exit code).
function show(label, value) {
  add({ kind: 'value', label, value: encode(value) });
  if (!json) line(label, text(value));
}

// What happened, in the report's words for a reader and as its facts for a
// machine (`value`, null when the words are all there is).
function fact(label, words, value = null) {
  add({ kind: 'fact', label, text: words, value: encode(value) });
  if (!json) line(label, words);
}

// Why something reads as it does, or was not done.
function note(label, words) {
  add({ kind: 'note', label, text: words });
  if (!json) line(label, `(${words})`);
}

// Why a section did not call an export in this run, for the list of the
// exports not called.
const skips = new Map();
function skip(name, why) {
  skips.set(name, why);
}
const skipped = (name) => skips.get(name);

// The package's exports called so far.
function calledExports() {
  return new Set(doc.sections.flatMap((s) => s.entries).filter((e) => e.kind === 'call' && e.on === 'package').map((e) => e.call));
}

// An export of the package the report does not call, and why.
function leftOut(name, why) {
  add({ kind: 'left-out', label: name, text: why });
  if (!json) line(name, `not called: ${why}`);
}

// A tree of evidence: found leaves are marked "*", empty ones "-", so what
// was found stands out. The document lists the found leaves' paths.
function evidence(label, value) {
  add({ kind: 'evidence', label, found: foundPaths(value, label) });
  if (!json) tree(label, value, 2, true);
}

// Data shown for reference, neither marked nor counted as found.
function material(label, value, words) {
  add({ kind: 'material', label, text: words });
  if (!json) {
    console.log(`    ${label} (${words})`);
    for (const [k, v] of Object.entries(value || {})) tree(k, v, 6, false);
  }
}

function tree(label, value, indent, marks) {
  const pad = ' '.repeat(indent);
  if (value && typeof value === 'object' && !Array.isArray(value) && !Buffer.isBuffer(value)) {
    console.log(`${pad}${marks && isFound(value) ? '*' : ' '} ${label}`);
    for (const [k, v] of Object.entries(value)) tree(k, v, indent + 4, marks);
    return;
  }
  const mark = !marks ? ' ' : isFound(value) ? '*' : '-';
  const shown = value === null ? 'null' : text(value);
  console.log(`${pad}${mark} ${label.padEnd(Math.max(1, 34 - indent))} ${shown.split('\n').join('\n' + pad + '    ')}`);
}

function finish() {
  if (json) process.stdout.write(`${JSON.stringify(doc, null, 2)}\n`);
}

// The document in what a run printed: from its opening, after the add-on's
// diagnostics, if any.
function parseReport(output) {
  const at = output.indexOf(OPENING);
  if (at < 0) throw new Error(`no report document in:\n${output}`);
  return { before: output.slice(0, at), document: JSON.parse(output.slice(at)) };
}

module.exports = {
  json, start, heading, call, show, fact, note, skip, skipped, calledExports, leftOut, evidence, material, finish,
  isFound, foundPaths, encode, parseReport, DOCUMENT_KEY, DOCUMENT_VERSION, ENTRY_KEYS,
};
