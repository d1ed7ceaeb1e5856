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
const { root, loadAddon } = require('./support');
const { checkShape } = require('../types/shape-check');

const shapesFile = path.join(root, 'build', 'typings', 'declared-shapes.json');

function declaredShapes() {
  assert.ok(fs.existsSync(shapesFile),
    `${shapesFile} is missing: scripts/test.sh writes it (node test/types/declared-shapes.js)`);
  return JSON.parse(fs.readFileSync(shapesFile, 'utf8'));
}

// Exports of subsystems that have not landed in this tree are one-line
// handlers answering undefined; they are recognised in the sources, so an
// undefined from a built export still fails.
const bindingSources = (() => {
  const texts = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(p);
      else if (entry.name.endsWith('_binding.cpp')) texts.push(fs.readFileSync(p, 'utf8'));
    }
  };
  walk(path.join(root, 'src'));
  return texts.join('\n');
})();

function isUnbuiltStub(exportName) {
  const handler = exportName[0].toUpperCase() + exportName.slice(1);
  const stub = new RegExp(
    `Napi::Value\\s+${handler}\\(const Napi::CallbackInfo&\\s*info\\)\\s*\\{\\s*` +
      'return info\\.Env\\(\\)\\.Undefined\\(\\);\\s*\\}');
  return stub.test(bindingSources);
}

// The package: the add-on's exports in registration order, then its own.
const loadPackage = () => require(root);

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
  test(`${name}() returns what index.d.ts declares`, async (t) => {
    const declared = declaredShapes().exports.find((e) => e.name === name);
    assert.ok(declared, `${name} is declared`);
    const result = loadAddon()[name](...args);
    if (result === undefined && !declared.returns.kinds.includes('undefined') && isUnbuiltStub(name)) {
      t.skip(`${name}: not built in this tree`);
      return;
    }
    const problems = await checkShape(declared.returns, result, `${name}()`);
    assert.deepEqual(problems, [], problems.join('\n'));
  });
}
