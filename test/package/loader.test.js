'use strict';
// The package's loader on a machine it does not support (the Linux build
// host): requiring it must fail at once, naming the platform it needs and the
// one it found, before any attempt to load the Windows binary.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.resolve(__dirname, '..', '..');

test('requiring the package elsewhere than win32-ia32 throws an error naming both platforms', () => {
  assert.notEqual(`${process.platform}-${process.arch}`, 'win32-ia32', 'this test runs on the build host');
  // A child process, so the module cache of this one plays no part.
  const run = spawnSync(process.execPath, ['-e', `
    try { require(${JSON.stringify(root)}); console.log('loaded'); }
    catch (e) { console.log(JSON.stringify({ code: e.code, message: e.message })); }
  `], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  assert.notEqual(run.stdout.trim(), 'loaded');
  const error = JSON.parse(run.stdout);
  assert.equal(error.code, 'ERR_QUORVANE_UNSUPPORTED_PLATFORM');
  assert.match(error.message, /win32-ia32/);
  assert.ok(error.message.includes(`${process.platform}-${process.arch}`), error.message);
});

test('package.json points at the loader, the declarations and the prebuilt binary', () => {
  const pkg = require(path.join(root, 'package.json'));
  assert.equal(pkg.main, 'index.js');
  assert.equal(pkg.types, 'index.d.ts');
  assert.deepEqual(pkg.os, ['win32']);
  assert.deepEqual(pkg.cpu, ['ia32']);
  assert.ok(pkg.files.includes('prebuilds/win32-ia32/quorvane.napi.node'));
  assert.match(pkg.dependencies['node-gyp-build'], /^\d+\.\d+\.\d+$/, 'the loader is pinned');
});

test('node-gyp-build takes the prebuilt file name for a Node-API binary of any runtime', () => {
  // Its file-name tags decide which prebuild a host loads: "napi" without a
  // runtime tag serves Node.js and Electron alike.
  const loader = require('node-gyp-build');
  const tags = loader.parseTags('quorvane.napi.node');
  assert.equal(tags.napi, true);
  assert.equal(tags.runtime, undefined);
  for (const runtime of ['node', 'electron']) {
    assert.equal(loader.matchTags(runtime, '999')(tags), true, runtime);
  }
});
