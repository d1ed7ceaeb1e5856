'use strict';
// The ES module entry (index.mjs) as an application imports it from the
// clean folder scripts/package.sh made: it refuses a process that is no
// target by itself, with the loader's coded error, and keeps that error, so
// every import after a failed guarded one throws it again; in a target it
// gives the CommonJS entry's module object and every declared export by name.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { unsupportedPlatform } = require('../../lib/targets');
const { exportsTable } = require('../../scripts/facts');

const root = path.resolve(__dirname, '..', '..');
const consumer = path.join(root, 'build', 'package', 'consumer');
const installed = path.join(consumer, 'node_modules', 'quorvane-native');
const declaredNames = () => require(path.join(root, 'build', 'typings', 'declared-shapes.json')).exports.map((e) => e.name);

// Runs files of the clean folder, the first as the main script, with
// optional `node` arguments; returns its exit status and what it printed as
// JSON (its last line).
function run(files, args = []) {
  assert.ok(fs.existsSync(installed), 'build/package/consumer is made by scripts/package.sh');
  for (const [file, source] of Object.entries(files)) fs.writeFileSync(path.join(consumer, file), source);
  const r = spawnSync(process.execPath, [...args, Object.keys(files)[0]], { cwd: consumer, encoding: 'utf8', timeout: 60000 });
  const last = r.stdout.trim().split('\n').pop();
  return { status: r.status, stderr: r.stderr, result: last ? JSON.parse(last) : undefined };
}

const failure = `(e) => ({ name: e && e.name, code: e && e.code, message: e && e.message })`;

test('package.json sends import to the ES module entry and require to the CommonJS one, each with its declarations', () => {
  const pkg = JSON.parse(fs.readFileSync(path.join(installed, 'package.json'), 'utf8'));
  const entry = pkg.exports['.'];
  assert.deepEqual(entry.import, { types: './index.d.mts', default: './index.mjs' });
  assert.deepEqual(entry.require, { types: './index.d.ts', default: './index.js' });
  for (const file of [entry.import.types, entry.import.default, entry.require.types, entry.require.default]) {
    assert.ok(fs.existsSync(path.join(installed, file)), `${file} is installed`);
  }
  const r = run({ 'resolve.mjs': `
    import { createRequire } from 'node:module';
    console.log(JSON.stringify({ imported: import.meta.resolve('quorvane-native'),
      required: createRequire(import.meta.url).resolve('quorvane-native') }));
  ` });
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.result.imported, `file://${path.join(installed, 'index.mjs')}`);
  assert.equal(r.result.required, path.join(installed, 'index.js'));
});

test('after a caught guarded import, every import of the package throws the same coded error, and the process runs on', () => {
  // The guide's order: src/load.mts's guarded import, then src/exam.mts's
  // namespace import; and a named and a default import after those.
  const r = run({
    'order-main.mjs': `
      const seen = [];
      const attempt = async (what, load) => {
        try { await load(); seen.push({ what, loaded: true }); } catch (e) { seen.push({ what, error: e, ...(${failure})(e) }); }
      };
      await attempt('guarded', () => import('quorvane-native'));
      await attempt('namespace', () => import('./order-namespace.mjs'));
      await attempt('named', () => import('./order-named.mjs'));
      await attempt('default', () => import('./order-default.mjs'));
      const same = seen.every((s) => s.error === seen[0].error);
      // Printed once the event loop has run dry: a process ended by the failure never gets here.
      process.once('beforeExit', () => console.log(JSON.stringify({ same, seen: seen.map(({ error, ...s }) => s) })));
    `,
    'order-namespace.mjs': "import * as quorvane from 'quorvane-native';\nquorvane.init(() => {});\n",
    'order-named.mjs': "import { init, detectVMAsync } from 'quorvane-native';\ninit(() => {});\nvoid detectVMAsync;\n",
    'order-default.mjs': "import quorvane from 'quorvane-native';\nquorvane.init(() => {});\n",
  });
  assert.equal(r.status, 0, r.stderr);
  const expected = unsupportedPlatform(process.platform, process.arch);
  assert.deepEqual(r.result.seen.map((s) => s.what), ['guarded', 'namespace', 'named', 'default']);
  for (const s of r.result.seen) {
    assert.deepEqual({ name: s.name, code: s.code, message: s.message },
      { name: 'Error', code: expected.code, message: expected.message }, s.what);
  }
  assert.equal(r.result.same, true, 'each import threw the one error the entry\'s evaluation kept');
});

// What the package's own files ask for while they are imported: every request
// of index.mjs, index.js and their helpers, in order.
const REQUESTS = `
  const Module = require('node:module');
  globalThis.requests = [];
  const load = Module._load;
  Module._load = function (request, parent, ...rest) {
    if (parent && parent.filename && parent.filename.includes('quorvane-native')) {
      globalThis.requests.push({ from: require('node:path').basename(parent.filename), request });
    }
    return load.call(this, request, parent, ...rest);
  };
`;

test('where the process is no target, the ES module entry loads nothing of the add-on: it throws before the CommonJS entry', () => {
  const r = run({
    'entry-requests.mjs': `
      import { createRequire } from 'node:module';
      createRequire(import.meta.url)('./entry-requests-hook.cjs');
      let outcome;
      try { await import('quorvane-native'); outcome = 'loaded'; } catch (e) { outcome = e.code; }
      console.log(JSON.stringify({ outcome, requests: globalThis.requests }));
    `,
    'entry-requests-hook.cjs': REQUESTS,
  });
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.result.outcome, 'ERR_QUORVANE_UNSUPPORTED_PLATFORM');
  assert.deepEqual(r.result.requests, [{ from: 'index.mjs', request: './lib/targets.js' }]);
});

// A process that reads as a target, with the target's binary stood in by an
// object with a function for each row of the export table (listed or not, as
// the binary defines them), so that the entries run through on this host.
// The loader opens the binary with process.dlopen, as require() opens a
// .node file.
const AS_TARGET = (platform, arch) => `
  Object.defineProperty(process, 'platform', { value: ${JSON.stringify(platform)} });
  Object.defineProperty(process, 'arch', { value: ${JSON.stringify(arch)} });
  const rows = ${JSON.stringify(exportsTable())};
  const dlopen = process.dlopen;
  process.dlopen = function (module, file, ...rest) {
    if (!file.endsWith('.napi.node')) return dlopen.call(this, module, file, ...rest);
    const binary = {};
    for (const { name, listed } of rows) {
      Object.defineProperty(binary, name, { value: function stoodIn() { return name; }, enumerable: listed, writable: true, configurable: true });
    }
    module.exports = binary;
  };
`;

test('in a process that reads as a target, the ES module entry names every declared export once, each the CommonJS entry\'s', () => {
  const declared = declaredNames();
  for (const target of ['win32-ia32', 'win32-x64']) {
    const r = run({
      'entry-names.mjs': `
        import { createRequire } from 'node:module';
        const require = createRequire(import.meta.url);
        require('./entry-names-target.cjs');
        const ns = await import('quorvane-native');
        const required = require('quorvane-native');
        const names = Object.keys(ns).filter((n) => n !== 'default');
        console.log(JSON.stringify({
          names,
          defaultIsRequired: ns.default === required,
          sameFunctions: names.filter((n) => ns[n] !== required[n] || typeof ns[n] !== 'function'),
          called: ns.isRDPSession(),
        }));
      `,
      'entry-names-target.cjs': AS_TARGET(...target.split('-')),
    });
    assert.equal(r.status, 0, `${target}: ${r.stderr}`);
    assert.deepEqual(r.result.names, [...declared].sort(), `${target}: the namespace's names are index.d.ts's`);
    assert.equal(r.result.defaultIsRequired, true, `${target}: the default is require()'s module object`);
    assert.deepEqual(r.result.sameFunctions, [], `${target}: each name is the CommonJS entry's function`);
    assert.equal(r.result.called, 'isRDPSession', `${target}: the call reached the binary`);
  }
});
