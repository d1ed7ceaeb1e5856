'use strict';
// The declarations hold the add-on's fact tables (src/**/*.inc, read with
// scripts/facts.js): index.d.ts declares the export table's rows in its
// order, the events it emits, the shortcut lock's key names, getSystemInfo's
// requests and detectVM's keys, each in its table's order; the ES module entry
// names every export; the README's lists of them are held against the same
// tables. The declared shapes are read from index.d.ts by
// test/types/declared-shapes.js.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const facts = require('../../scripts/facts');

const root = path.resolve(__dirname, '..', '..');
const shapes = () => require(path.join(root, 'build', 'typings', 'declared-shapes.json'));
const declared = (name) => shapes().exports.find((e) => e.name === name);

test('index.d.ts declares the rows of the export table, in its order', () => {
  assert.deepEqual(shapes().exports.map((e) => e.name), facts.exportsTable().map((e) => e.name));
});

test('index.d.ts notes the main-thread error on exactly the rows only the main thread may call', () => {
  const declared = Object.fromEntries(shapes().exports.map((e) => [e.name, e.mainThread]));
  assert.deepEqual(declared, Object.fromEntries(facts.exportsTable().map((e) => [e.name, e.mainThread])));
});

test('index.mjs names each row of the export table once', () => {
  const entry = fs.readFileSync(path.join(root, 'index.mjs'), 'utf8');
  const list = /export const \{([^}]*)\} = quorvane;/.exec(entry);
  assert.ok(list, 'index.mjs exports its names from the module object');
  const names = list[1].split(',').map((n) => n.trim()).filter(Boolean);
  assert.deepEqual(names, facts.exportsTable().map((e) => e.name));
});

test('index.d.ts declares the events of the event table, in its order', () => {
  assert.deepEqual(shapes().events.map((e) => e.name), facts.eventNames());
});

test('index.d.ts declares the functions of getSystemInfo\'s object as the request table has them, in its order', () => {
  assert.deepEqual(declared('getSystemInfo').returns.keys.map((k) => k.name), facts.rawDataRequests());
});

test('index.d.ts declares the key names of the shortcut lock\'s rows', () => {
  const keyEvent = shapes().events.find((e) => e.name === 'ON_KEY_BLOCKED');
  assert.ok(keyEvent, 'ON_KEY_BLOCKED is declared');
  assert.deepEqual([...keyEvent.payload.literals].sort(), [...new Set(facts.shortcutKeys().map((k) => k.name))].sort());
});

test('index.d.ts declares detectVM\'s keys as the probe table has them, in its order', () => {
  for (const name of ['detectVM', 'detectVMAsync']) {
    const result = declared(name).returns;
    const keys = (result.resolves || result).keys.map((k) => k.name);
    assert.deepEqual(keys, facts.detectionKeys(), name);
  }
});

test('a table row that does not parse is refused, not skipped', () => {
  const dir = fs.mkdtempSync(path.join(root, 'build', 'facts-'));
  try {
    const file = path.join(dir, 'bad.inc');
    fs.writeFileSync(file, '// a table\nQV_ROW(a, "b")\nQV_ROW(a, (b))\n');
    assert.throws(() => facts.readTable(path.relative(path.join(root, 'src'), file), 'QV_ROW'), /bad\.inc:3: a QV_ROW row that does not parse/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// The README's lists of exports, keys, requests and events, read from its text.
const readme = () => fs.readFileSync(path.join(root, 'README.md'), 'utf8');
// The text between two markers, each found once.
function between(text, start, end) {
  const from = text.indexOf(start);
  assert.ok(from >= 0 && text.indexOf(start, from + 1) < 0, `the text has "${start}" once`);
  const to = text.indexOf(end, from + start.length);
  assert.ok(to >= 0, `the text has "${end}" after "${start}"`);
  return text.slice(from + start.length, to);
}
const ticked = (text) => [...text.matchAll(/`(\w+)`/g)].map((m) => m[1]);
// The rows of the README table whose header row starts so, as arrays of cells.
function tableRows(text, header) {
  const lines = between(text, `\n${header}`, '\n\n').split('\n').slice(2);
  assert.ok(lines.length > 0 && lines.every((l) => l.startsWith('| ')), `the table "${header}" has rows`);
  return lines.map((l) => l.split('|').slice(1, -1).map((cell) => cell.trim()));
}
const exportRows = () => tableRows(readme(), '| export | result |');
const exportRow = (name) => exportRows().find((cells) => cells[0].startsWith(`\`${name}(`));
const sorted = (names) => [...names].sort();

test('the README\'s API reference has a row for each row of the export table, in its order', () => {
  assert.deepEqual(exportRows().map((cells) => /^`(\w+)\(/.exec(cells[0])?.[1]), facts.exportsTable().map((e) => e.name));
});

test('the README names the main-thread-only exports and the others as the export table has them', () => {
  const text = readme().replace(/\s+/g, ' ');
  const mainOnly = ticked(between(text, 'the exports that hold or change that state —', '— throw'));
  const others = ticked(between(text, 'The others work in a Worker too:', 'A Worker\'s end'));
  const table = facts.exportsTable();
  assert.deepEqual(sorted(mainOnly), sorted(table.filter((e) => e.mainThread).map((e) => e.name)));
  assert.deepEqual(sorted(others), sorted(table.filter((e) => !e.mainThread).map((e) => e.name)));
});

test('the README counts the exports the binary lists and the package\'s as the export table has them', () => {
  const row = exportRow('detectVMAsync');
  assert.ok(row, 'the README has a row for detectVMAsync');
  const counts = /`Object\.keys` of the binary gives the (\d+); the package lists it as the (\d+)th/.exec(row[1]);
  assert.ok(counts, 'the detectVMAsync row gives both counts');
  const table = facts.exportsTable();
  assert.equal(table.filter((e) => !e.listed).length, 1, 'the README speaks of one export the binary does not list');
  assert.deepEqual(counts.slice(1).map(Number), [table.filter((e) => e.listed).length, table.length]);
});

test('the README names each event of the event table once in the API reference, and the example handles each', () => {
  const text = readme();
  // An events cell starts with the event's name.
  const named = exportRows().map((cells) => /^`"(\w+)"`/.exec(cells[3])?.[1]).filter(Boolean);
  assert.deepEqual(sorted(named), sorted(facts.eventNames()));
  const example = between(text, '// src/exam.mts\n', '```');
  assert.deepEqual([...example.matchAll(/case '(\w+)':/g)].map((m) => m[1]), facts.eventNames());
});

test('the README names the key of each shortcut row under the name the lock reports', () => {
  const row = exportRow('lockShortcutKeys');
  assert.ok(row, 'the README has a row for lockShortcutKeys');
  const listed = [...between(row[3], 'a key it swallows:', ';').matchAll(/`"(\w+)"` \(([^)]*)\)/g)]
    .map((m) => [m[1], m[2].split(', ')]);
  const byName = new Map();
  for (const k of facts.shortcutKeys()) byName.set(k.name, [...(byName.get(k.name) || []), k.what]);
  assert.deepEqual(listed, [...byName]);
});

test('the README names detectVM\'s keys and the request functions as their tables have them, in their order', () => {
  const row = exportRow('detectVM');
  assert.ok(row, 'the README has a row for detectVM');
  assert.deepEqual(ticked(between(row[1], '`DetectVMResult`:', ', each an object')), facts.detectionKeys());
  const requests = tableRows(readme(), '| request | resolves with |').map((cells) => /^`(\w+)\(\)`$/.exec(cells[0])?.[1]);
  assert.deepEqual(requests, facts.rawDataRequests());
});

test('the README names the exports the report leaves uncalled as the report has them, each a row of the export table', () => {
  const named = ticked(between(readme().replace(/\s+/g, ' '), 'except those that would change the desktop\'s shell (', ')'));
  const report = fs.readFileSync(path.join(root, 'examples', 'report.js'), 'utf8');
  const notCalled = between(report, 'const NOT_CALLED = {\n', '\n};').split('\n').map((l) => /^ {2}(\w+): /.exec(l)?.[1]);
  assert.ok(notCalled.every(Boolean), 'each line of the report\'s NOT_CALLED names one export');
  assert.deepEqual(sorted(named), sorted(notCalled));
  const exports = facts.exportsTable().map((e) => e.name);
  assert.deepEqual(named.filter((name) => !exports.includes(name)), []);
});
