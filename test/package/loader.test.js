'use strict';
// The package's loader on a machine it does not support (the Linux build
// host), installed from the tarball into the clean folder that
// scripts/package.sh made: it installs without --force, and requiring or
// importing it fails at once with the coded platform error, before any
// attempt to load the Windows binary.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.resolve(__dirname, '..', '..');
const consumer = path.join(root, 'build', 'package', 'consumer');
const installed = path.join(consumer, 'node_modules', 'quorvane-native');
const shapes = () => require(path.join(root, 'build', 'typings', 'declared-shapes.json'));

// Runs a script in a child process in the clean folder (so neither this
// process's module cache nor this checkout's files play a part) and returns
// what it printed as JSON.
function runInConsumer(file, source) {
  assert.ok(fs.existsSync(installed), 'build/package/consumer is made by scripts/package.sh');
  const script = path.join(consumer, file);
  fs.writeFileSync(script, source);
  const run = spawnSync(process.execPath, [script], { cwd: consumer, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout);
}

// Runs an ES module as the main script in the clean folder; it must fail.
// Returns its error stream.
function runModule(file, source) {
  assert.ok(fs.existsSync(installed), 'build/package/consumer is made by scripts/package.sh');
  fs.writeFileSync(path.join(consumer, file), source);
  const run = spawnSync(process.execPath, [file], { cwd: consumer, encoding: 'utf8' });
  assert.notEqual(run.status, 0, 'the import failed');
  return run.stderr;
}

const report = `(e) => console.log(JSON.stringify({ name: e.name, code: e.code, message: e.message }))`;

function assertPlatformError(error) {
  assert.equal(error.code, 'ERR_QUORVANE_UNSUPPORTED_PLATFORM', error.message);
  assert.match(error.message, /win32-ia32/);
  assert.ok(error.message.includes(`${process.platform}-${process.arch}`), error.message);
}

test('the package declares no os or cpu, so npm installs it here without --force', () => {
  assert.notEqual(`${process.platform}-${process.arch}`, 'win32-ia32', 'this test runs on the build host');
  for (const pkg of [require(path.join(root, 'package.json')), require(path.join(installed, 'package.json'))]) {
    assert.equal(pkg.os, undefined);
    assert.equal(pkg.cpu, undefined);
  }
  const lock = JSON.parse(fs.readFileSync(path.join(consumer, 'package-lock.json'), 'utf8'));
  assert.ok(lock.packages['node_modules/quorvane-native'], 'the clean folder records the installed tarball');
});

test('require("quorvane-native") in the clean folder throws the coded platform error', () => {
  const error = runInConsumer('require-by-name.js', `
    try { require('quorvane-native'); console.log('"loaded"'); } catch (e) { (${report})(e); }
  `);
  assertPlatformError(error);
});

test('import { every export } from "quorvane-native" finds every name, then throws the coded error', () => {
  // Node links the named imports against the names it finds in the CommonJS
  // module before running it: a name it cannot find is a SyntaxError at link
  // time, so reaching the loader's own error shows every name was found.
  const names = shapes().exports.map((e) => e.name);
  assert.ok(names.includes('isRDPSession') && names.includes('setRendererReference'));
  const all = runModule('import-names.mjs', `import { ${names.join(', ')} } from 'quorvane-native';\n`);
  assert.doesNotMatch(all, /SyntaxError/);
  assert.match(all, /code: 'ERR_QUORVANE_UNSUPPORTED_PLATFORM'/);
  // A name the package does not export is refused before that.
  const unknown = runModule('import-unknown.mjs', "import { notAnExport } from 'quorvane-native';\n");
  assert.match(unknown, /SyntaxError: .*notAnExport/);
  assert.doesNotMatch(unknown, /ERR_QUORVANE_UNSUPPORTED_PLATFORM/);
});

// The loader decides by platform and architecture together. Each case runs
// in a child whose process.platform and process.arch are set before the
// require, so the loader sees that process as its own.
test('each platform and architecture other than win32-ia32 gets the coded error naming both', () => {
  const cases = [
    ['win32', 'x64'],
    ['win32', 'arm64'],
    ['linux', 'ia32'],
    ['darwin', 'arm64'],
  ];
  for (const [platform, arch] of cases) {
    const error = runInConsumer(`require-as-${platform}-${arch}.js`, `
      Object.defineProperty(process, 'platform', { value: ${JSON.stringify(platform)} });
      Object.defineProperty(process, 'arch', { value: ${JSON.stringify(arch)} });
      try { require('quorvane-native'); console.log('"loaded"'); } catch (e) { (${report})(e); }
    `);
    const here = `${platform}-${arch}`;
    assert.equal(error.code, 'ERR_QUORVANE_UNSUPPORTED_PLATFORM', `${here}: ${error.message}`);
    assert.equal(error.name, 'Error', here);
    assert.ok(error.message.includes('win32-ia32') && error.message.includes(here), error.message);
    assert.ok(error.message.includes(`platform ${platform}, arch ${arch}`), error.message);
  }
});

test('a process that reads as win32-ia32 passes the check and goes on to the binary', () => {
  // On this Linux host the Windows binary then cannot be loaded: the error
  // is the system loader's, about that file, not the platform error.
  const error = runInConsumer('require-as-win32-ia32.js', `
    Object.defineProperty(process, 'platform', { value: 'win32' });
    Object.defineProperty(process, 'arch', { value: 'ia32' });
    try { require('quorvane-native'); console.log('"loaded"'); } catch (e) { (${report})(e); }
  `);
  assert.notEqual(error.code, 'ERR_QUORVANE_UNSUPPORTED_PLATFORM', error.message);
  assert.match(error.message, /prebuilds[\\/]win32-ia32[\\/]quorvane\.napi\.node/);
});

test('package.json points at the loader, the declarations and the prebuilt binary', () => {
  const pkg = require(path.join(root, 'package.json'));
  assert.equal(pkg.main, 'index.js');
  assert.equal(pkg.types, 'index.d.ts');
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
