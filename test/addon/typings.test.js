'use strict';
// Keeps index.d.ts true to the add-on: the declared exports are the real ones,
// in order, and what the exports return (detectVM's result, getSystemInfo's
// object and what each of its requests resolves with) carries the declared
// keys in the declared order, with values of the declared kinds.
// The declared shapes come from index.d.ts through the TypeScript compiler
// (test/types/declared-shapes.js, run by scripts/test.sh on Linux).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { root } = require('./support');
const { prebuild } = require('../../lib/targets');
const { checkShape } = require('../types/shape-check');

const shapesFile = path.join(root, 'build', 'typings', 'declared-shapes.json');

function declaredShapes() {
  assert.ok(fs.existsSync(shapesFile),
    `${shapesFile} is missing: scripts/test.sh writes it (node test/types/declared-shapes.js)`);
  return JSON.parse(fs.readFileSync(shapesFile, 'utf8'));
}

// The package: the add-on's exports in registration order, then its own.
const loadPackage = () => require(root);
// The binary the package loads, by the package's own path to it: a process
// holds one copy of the binary only.
const loadAddon = () => require(path.join(root, prebuild(`${process.platform}-${process.arch}`)));

test('index.d.ts declares exactly the exports of the package, in order', () => {
  const declared = declaredShapes().exports.map((e) => e.name);
  assert.deepEqual(declared, [...Object.keys(loadAddon()), 'detectVMAsync']);
  assert.deepEqual(declared, Object.keys(loadPackage()));
});

test('detectVMAsync() resolves with what index.d.ts declares', async () => {
  const declared = declaredShapes().exports.find((e) => e.name === 'detectVMAsync');
  assert.ok(declared, 'detectVMAsync is declared');
  const problems = await checkShape(declared.returns, loadPackage().detectVMAsync(), 'detectVMAsync()');
  assert.deepEqual(problems, [], problems.join('\n'));
});

// Exports that only ask or undo (nothing was started in this process), so
// calling them changes nothing on the desktop.
const CALLS = [
  ['isRDPSession', []],
  ['detectVM', []],
  ['getSystemInfo', []],
  ['startProcessMonitoring', []],
  ['stopProcessMonitoring', []],
  ['isExplorerRunning', []],
  ['isGrammarlyRunning', []],
  ['checkHookIntegrity', []],
  ['unlockShortcutKeys', []],
  ['unlockMouseFromQuorvane', []],
  ['stopMSAABlocking', []],
  ['allowSleep', []],
  ['stopFocusMonitoring', []],
  ['stopExplorerMonitoring', []],
  ['stopGrammarlyMonitoring', []],
];

for (const [name, args] of CALLS) {
  test(`${name}() returns what index.d.ts declares`, async () => {
    const declared = declaredShapes().exports.find((e) => e.name === name);
    assert.ok(declared, `${name} is declared`);
    const result = loadAddon()[name](...args);
    const problems = await checkShape(declared.returns, result, `${name}()`);
    assert.deepEqual(problems, [], problems.join('\n'));
  });
}
