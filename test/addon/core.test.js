'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { addonPath, buildDir, loadAddon, loadHelper } = require('./support');
const { runHost } = require('./desktop_support');

const { exportsTable } = require('../../scripts/facts');

// The listed rows of the export table, in its order.
const EXPORTS = exportsTable().filter((e) => e.listed).map((e) => e.name);

test('the module exports the listed rows of the export table in order, each with an empty name', () => {
  const m = loadAddon();
  assert.deepEqual(Object.keys(m), EXPORTS);
  for (const name of EXPORTS) {
    assert.equal(typeof m[name], 'function', name);
    assert.equal(m[name].name, '', `${name}.name`);
  }
});

// The package's detectVMAsync is the binary's own, reached by its name and
// not listed, so the module's enumerable exports stay the listed rows. It resolves
// with what detectVM gives, gathered off the calling thread: the thread's
// timers run meanwhile.
test('detectVMAsync: not listed, and resolves with the object detectVM gives while the thread runs on', async () => {
  const m = loadAddon();
  const own = Object.getOwnPropertyDescriptor(m, 'detectVMAsync');
  assert.equal(typeof own.value, 'function');
  assert.equal(own.enumerable, false);
  assert.equal(Object.keys(m).includes('detectVMAsync'), false);
  let ticks = 0;
  const ticking = setInterval(() => ticks++, 1);
  const pending = m.detectVMAsync();
  assert.ok(pending instanceof Promise);
  const gathered = await pending;
  clearInterval(ticking);
  assert.ok(ticks > 0, 'the calling thread ran its timers while detection ran elsewhere');
  assert.deepEqual(gathered, m.detectVM());
  // In a Worker too, as detectVM.
  const { Worker } = require('node:worker_threads');
  const fromWorker = await new Promise((resolve, reject) => {
    const w = new Worker(`const { parentPort, workerData } = require('node:worker_threads');
      require(workerData).detectVMAsync().then((r) => parentPort.postMessage(r), (e) => parentPort.postMessage(String(e)));`,
    { eval: true, workerData: addonPath });
    w.once('message', resolve);
    w.once('error', reject);
  });
  assert.deepEqual(fromWorker, m.detectVM());
});

// startProcessMonitoring is a placeholder that answers 0 and does nothing
// else: seen from outside as the process's threads and handles, which calls
// leave as they were.
test('process monitoring answers 0 and undefined and starts nothing; isRDPSession answers as the session\'s name says', () => {
  const m = loadAddon();
  const h = loadHelper();
  const counts = () => ({ handles: h.vmdetect.handleCount(), threads: h.bench.processStats().threads });
  m.startProcessMonitoring();
  m.stopProcessMonitoring();
  const before = counts();
  for (let i = 0; i < 50; i++) {
    assert.equal(m.startProcessMonitoring(), 0);
    assert.equal(m.stopProcessMonitoring(), undefined);
  }
  for (let i = 0; i < 50; i++) assert.equal(m.startProcessMonitoring(), 0);
  assert.deepEqual(counts(), before, 'no thread started, no handle opened or left open');
  m.stopProcessMonitoring();
  // The logon names the session in the environment, apart from the metric
  // the add-on reads: Console for a local one, RDP-Tcp#n for a remote one.
  const session = process.env.SESSIONNAME;
  assert.ok(session, 'the host runs in a named session');
  assert.equal(m.isRDPSession(), /^RDP-/i.test(session), `SESSIONNAME ${session}`);
});

test('extra arguments are ignored, also beyond the six held in place', () => {
  const m = loadAddon();
  const many = Array.from({ length: 12 }, (_, i) => ({ i }));
  assert.equal(m.startProcessMonitoring(...many), 0);
  assert.equal(m.startProcessMonitoring(1, 2, 3, 4, 5, 6), 0);
  assert.equal(m.startProcessMonitoring(1, 2, 3, 4, 5, 6, 7), 0);
  assert.equal(typeof m.isRDPSession(...many), 'boolean');
  assert.equal(m.stopProcessMonitoring(...many), undefined);
});

// Everything init refuses: anything that is not a function.
const NOT_FUNCTIONS = () => [
  ['no argument'], ['undefined', undefined], ['null', null], ['a number', 1], ['a text', 'f'],
  ['a boolean', true], ['a symbol', Symbol('f')], ['a bigint', 1n], ['an object', {}],
  ['an array', [() => {}]], ['a Proxy of an object', new Proxy({}, {})], ['a Buffer', Buffer.alloc(1)],
  ['a class instance', new (class {})()],
];

test('init refuses anything but a function with a coded TypeError', (t) => {
  const m = loadAddon();
  // Whatever the outcome, no channel is left open to hold the test host.
  t.after(() => m.cleanup());
  for (const [what, ...args] of NOT_FUNCTIONS()) {
    assert.throws(() => m.init(...args), (e) => e instanceof TypeError &&
      e.code === 'ERR_QUORVANE_INVALID_ARGUMENT' && /^init\(\) takes a function/.test(e.message), what);
  }
  // A Proxy of a function is a function.
  m.init(new Proxy(() => {}, {}));
  m.cleanup();
});

// A refused init opens no queue, so nothing holds the host's event loop: a
// host whose every init was refused ends by itself.
test('after refused inits of every kind the host exits by itself', () => {
  const run = runHost(`
    const m = require(addonPath);
    const NOT_FUNCTIONS = ${NOT_FUNCTIONS.toString()};
    let refused = 0;
    for (const [, ...args] of NOT_FUNCTIONS()) {
      try { m.init(...args); } catch (e) { if (e.code === 'ERR_QUORVANE_INVALID_ARGUMENT') refused++; }
    }
    process.stdout.write('refused ' + refused + '\\n');
  `, { timeoutMs: 30000 });
  assert.equal(run.error, undefined, `the host did not exit by itself: ${run.stdout}`);
  assert.equal(run.status, 0, run.stdout);
  assert.equal(run.stdout, `refused ${NOT_FUNCTIONS().length}\n`);
});

// A second cleanup finds the queue released already: the host neither
// crashes on a second release nor stays held by an open queue, and ends by
// itself after its last line.
test('cleanup twice, before and after an init, releases the queue once: the host exits by itself', () => {
  const run = runHost(`
    const m = require(addonPath);
    m.cleanup();
    m.cleanup();
    m.init(() => {});
    m.cleanup();
    m.cleanup();
    process.stdout.write('cleaned\\n');
  `, { timeoutMs: 30000 });
  assert.equal(run.error, undefined, `the host did not exit by itself: ${run.stdout}`);
  assert.equal(run.status, 0, run.stdout);
  assert.equal(run.stdout, 'cleaned\n');
});

test('the add-on loads in a host executable of another name', (t) => {
  // An Electron application's executable is not called node.exe: the add-on
  // must bind Node-API to whatever the host executable is.
  const dir = fs.mkdtempSync(path.join(buildDir, 'renamed-host-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const host = path.join(dir, 'Quorvane Exam.exe');
  fs.copyFileSync(process.execPath, host);
  const script = path.join(dir, 'probe.js');
  fs.writeFileSync(script, `
    const m = require(${JSON.stringify(addonPath)});
    const ok = Object.keys(m).length === ${EXPORTS.length} && m.startProcessMonitoring() === 0 &&
      typeof m.isRDPSession() === 'boolean';
    process.exitCode = ok ? 42 : 3;
  `);
  const run = spawnSync(host, [script], { stdio: 'ignore', timeout: 60000 });
  assert.equal(run.error, undefined);
  assert.equal(run.status, 42, 'the renamed host loaded the add-on and called it');
});
