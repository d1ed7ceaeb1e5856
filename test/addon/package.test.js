'use strict';
// The add-on as an application receives it: the npm pack tarball, installed as
// a dependency of a clean folder (scripts/package.sh, run by scripts/test.sh),
// loads by its package name in the Windows host.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { createRequire } = require('node:module');
const { spawnSync } = require('node:child_process');
const { root } = require('./support');

const packageDir = path.join(root, 'build', 'package');
const consumer = path.join(packageDir, 'consumer');

function requireFromConsumer() {
  assert.ok(fs.existsSync(path.join(consumer, 'node_modules', 'quorvane-native')),
    `${consumer} has no quorvane-native: scripts/test.sh makes it (bash scripts/package.sh)`);
  return createRequire(path.join(consumer, 'package.json'));
}

test('the tarball holds the loader, the declarations and the prebuilt binary, nothing else', () => {
  requireFromConsumer();
  const [packed] = JSON.parse(fs.readFileSync(path.join(packageDir, 'pack.json'), 'utf8'));
  assert.deepEqual(packed.files.map((f) => f.path).sort(), [
    'README.md', 'detect_vm_async.js', 'index.d.ts', 'index.js', 'package.json',
    'prebuilds/win32-ia32/quorvane.napi.node',
  ]);
  const installed = path.join(consumer, 'node_modules', 'quorvane-native');
  const pkg = JSON.parse(fs.readFileSync(path.join(installed, 'package.json'), 'utf8'));
  assert.ok(fs.existsSync(path.join(installed, pkg.types)), 'the declarations are installed');
  assert.ok(fs.existsSync(path.join(consumer, 'node_modules', 'node-gyp-build', 'package.json')),
    'its loader dependency is installed beside it');
});

test('require("quorvane-native") in the clean folder loads the packed binary', () => {
  const req = requireFromConsumer();
  const entry = req.resolve('quorvane-native');
  assert.equal(entry, path.join(consumer, 'node_modules', 'quorvane-native', 'index.js'));
  const m = req('quorvane-native');
  assert.equal(Object.keys(m).length, 30, "the add-on's 29 exports and detectVMAsync");
  for (const name of Object.keys(m)) assert.equal(typeof m[name], 'function', name);
  assert.equal(m.startProcessMonitoring(), 0);
  assert.equal(typeof m.isRDPSession(), 'boolean');
  const binary = path.join(consumer, 'node_modules', 'quorvane-native', 'prebuilds', 'win32-ia32',
    'quorvane.napi.node');
  assert.ok(Object.keys(require.cache).includes(binary), `the module came from ${binary}`);
});

test('a script in the clean folder loads it by name in its own host process', () => {
  requireFromConsumer();
  const script = path.join(consumer, 'load-by-name.js');
  fs.writeFileSync(script, `
    const m = require('quorvane-native');
    process.exitCode = Object.keys(m).length === 30 && m.startProcessMonitoring() === 0 ? 42 : 3;
  `);
  const run = spawnSync(process.execPath, [script], { cwd: consumer, stdio: 'ignore', timeout: 60000 });
  assert.equal(run.error, undefined);
  assert.equal(run.status, 42, 'the child loaded quorvane-native by name and called it');
});
