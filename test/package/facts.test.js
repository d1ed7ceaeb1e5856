'use strict';
// The declarations hold the add-on's fact tables (src/**/*.inc, read with
// scripts/facts.js): index.d.ts declares the export table's rows in its
// order, the events it emits, the shortcut lock's key names, getSystemInfo's
// requests and detectVM's keys, each in its table's order; the ES module entry names every export. The
// declared shapes are read from index.d.ts by test/types/declared-shapes.js.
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
