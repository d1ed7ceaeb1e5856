// The host must end with its own exit code while a watch thread still runs:
// at process.exit, at the natural end of the event loop, and after a worker
// that tried to start the watch ends (a worker may not: the watches belong
// to the main thread).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { copyFixture, runHost } = require('./desktop_support');

const grammarly = copyFixture('idle_process', 'Grammarly.Desktop.exe');
test.after(() => grammarly.remove());

test('process.exit while the watch thread runs and has just posted an event', () => {
  const run = runHost(`
    const { spawn } = require('node:child_process');
    const m = require(addonPath);
    setTimeout(() => process.exit(3), 30000);
    m.init((name) => {
      if (name !== 'NEW_GRAMMARLY_PROCESS') return;
      m.terminateGrammarly();
      process.exit(7);
    });
    if (m.startGrammarlyMonitoring() !== 0) process.exit(4);
    spawn(${JSON.stringify(grammarly.exe)}, [], { stdio: 'ignore' });
  `);
  assert.equal(run.error, undefined);
  assert.equal(run.signal, null);
  assert.equal(run.status, 7);
  assert.equal(run.stdout, '');
});

test('the event loop ends while the watch thread runs, with no callback', () => {
  const run = runHost(`
    const m = require(addonPath);
    if (m.startGrammarlyMonitoring() !== 0) process.exit(4);
    process.exitCode = 9;
  `);
  assert.equal(run.error, undefined);
  assert.equal(run.status, 9);
  assert.equal(run.stdout, '');
});

test("a worker cannot start the watch; after its end the main thread starts it anew, and the process ends with its own code", () => {
  const run = runHost(`
    const { Worker } = require('node:worker_threads');
    const source = 'const m = require(' + JSON.stringify(addonPath) + ');' +
      'let code = null; try { m.startGrammarlyMonitoring(); } catch (e) { code = e.code; }' +
      'require("node:worker_threads").parentPort.postMessage(code);';
    const worker = new Worker(source, { eval: true });
    let answer = null;
    worker.on('message', (value) => { answer = value; });
    worker.on('exit', () => {
      const m = require(addonPath);
      // 0: nothing was registered by the worker, so this call registers.
      const again = m.startGrammarlyMonitoring();
      m.stopGrammarlyMonitoring();
      process.exitCode = JSON.stringify([answer, again]) === '["ERR_QUORVANE_MAIN_THREAD_ONLY",0]' ? 11 : 3;
    });
  `);
  assert.equal(run.error, undefined);
  assert.equal(run.status, 11);
});
