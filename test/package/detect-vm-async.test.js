'use strict';
// detectVMAsync when its Worker fails, in the package installed from the
// tarball into the clean folder (scripts/package.sh). On this Linux host the
// Worker's load of the package throws the platform error, which is one real
// failure; a preload module that Node runs in every Worker of the host gives
// the others, with nothing in the package changed. Each case runs in a child
// host, which must see the coded rejection and keep running after it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.resolve(__dirname, '..', '..');
const consumer = path.join(root, 'build', 'package', 'consumer');
const installed = path.join(consumer, 'node_modules', 'quorvane-native');

// The child's report, written when its event loop has run dry (the Worker's
// last event included): a host ended by the failure writes nothing.
const REPORT = `
  const { detectVMAsync } = require('quorvane-native/detect_vm_async');
  let report = { settled: false };
  detectVMAsync().then(
    () => { report = { resolved: true }; },
    (e) => {
      report = {
        code: e.code, message: e.message, name: e.name,
        cause: e.cause === undefined ? null : { code: e.cause.code, message: e.cause.message },
      };
    });
  process.once('beforeExit', () => console.log(JSON.stringify(report)));
`;

// Runs the report in a child host of the clean folder with the given preload
// (run in the main thread and in every Worker), and returns what it wrote.
function runHost(name, preload) {
  assert.ok(fs.existsSync(installed), 'build/package/consumer is made by scripts/package.sh');
  const args = [];
  if (preload) {
    const file = path.join(consumer, `preload-${name}.js`);
    fs.writeFileSync(file, `if (!require('node:worker_threads').isMainThread) { ${preload} }\n`);
    args.push('--require', file);
  }
  const script = path.join(consumer, `detect-async-${name}.js`);
  fs.writeFileSync(script, REPORT);
  const run = spawnSync(process.execPath, [...args, script], { cwd: consumer, encoding: 'utf8', timeout: 60000 });
  assert.equal(run.error, undefined, `${name}: ${run.error}`);
  assert.equal(run.status, 0, `${name}: the host keeps running after the failure\n${run.stderr}`);
  assert.equal(run.stderr, '', name);
  return JSON.parse(run.stdout);
}

test('a Worker that fails rejects with ERR_QUORVANE_DETECT_WORKER_FAILED and the host runs on', () => {
  const cases = [
    {
      name: 'the package throws in the Worker',
      preload: null,
      message: /failed: quorvane-native runs only on .*; this process is linux-/,
      cause: { code: 'ERR_QUORVANE_UNSUPPORTED_PLATFORM', message: /this process is linux-/ },
    },
    {
      name: 'the Worker cannot start',
      preload: "throw Object.assign(new Error('refused at start'), { code: 'E_AT_START' });",
      message: /failed: refused at start/,
      cause: { code: 'E_AT_START', message: /^refused at start$/ },
    },
    {
      name: 'the Worker ends without a result',
      preload: 'process.exit(7);',
      message: /ended \(exit code 7\) without a result/,
      cause: null,
    },
  ];
  for (const c of cases) {
    const report = runHost(c.name.replace(/\W+/g, '-'), c.preload);
    assert.equal(report.resolved, undefined, c.name);
    assert.equal(report.code, 'ERR_QUORVANE_DETECT_WORKER_FAILED', `${c.name}: ${report.message}`);
    assert.equal(report.name, 'Error', c.name);
    assert.match(report.message, /^detectVMAsync: the detectVM worker /, c.name);
    assert.match(report.message, c.message, c.name);
    if (c.cause === null) {
      assert.equal(report.cause, null, c.name);
    } else {
      assert.equal(report.cause.code, c.cause.code, c.name);
      assert.match(report.cause.message, c.cause.message, c.name);
    }
  }
});

test('a Worker that cannot be made rejects with the code and the constructor\'s error as cause', () => {
  // The constructor throws, as when no thread can be created: stood in by
  // Node's own Worker class replaced before the package takes it.
  const script = path.join(consumer, 'detect-async-no-thread.js');
  fs.writeFileSync(script, `
    const threads = require('node:worker_threads');
    threads.Worker = function Worker() {
      throw Object.assign(new Error('no thread'), { code: 'ERR_WORKER_INIT_FAILED' });
    };
    ${REPORT}
  `);
  const run = spawnSync(process.execPath, [script], { cwd: consumer, encoding: 'utf8', timeout: 60000 });
  assert.equal(run.status, 0, run.stderr);
  const report = JSON.parse(run.stdout);
  assert.equal(report.code, 'ERR_QUORVANE_DETECT_WORKER_FAILED');
  assert.match(report.message, /could not be started: no thread/);
  assert.deepEqual(report.cause, { code: 'ERR_WORKER_INIT_FAILED', message: 'no thread' });
});
