'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { addonPath, buildDir, loadAddon } = require('./support');

const EXPORTS = [
  'init', 'lockShortcutKeys', 'unlockShortcutKeys', 'isRDPSession', 'detectVM', 'cleanup',
  'getSystemInfo', 'preventSleep', 'allowSleep', 'isExplorerRunning', 'terminateExplorer',
  'startExplorerMonitoring', 'stopExplorerMonitoring', 'startExplorer', 'startProcessMonitoring',
  'stopProcessMonitoring', 'startFocusMonitoring', 'stopFocusMonitoring',
  'startGrammarlyMonitoring', 'stopGrammarlyMonitoring', 'isGrammarlyRunning',
  'terminateGrammarly', 'lockMouseToQuorvane', 'unlockMouseFromQuorvane',
  'setRendererReference', 'startMSAABlocking', 'stopMSAABlocking',
  'hookWindowsApiFunctions', 'checkHookIntegrity',
];

test('the module exports the 29 functions in order, each with an empty name', () => {
  const m = loadAddon();
  assert.deepEqual(Object.keys(m), EXPORTS);
  for (const name of EXPORTS) {
    assert.equal(typeof m[name], 'function', name);
    assert.equal(m[name].name, '', `${name}.name`);
  }
});

test('process monitoring answers 0 and undefined; isRDPSession is a boolean', () => {
  const m = loadAddon();
  const started = m.startProcessMonitoring();
  assert.equal(typeof started, 'number');
  assert.equal(started, 0);
  assert.equal(m.stopProcessMonitoring(), undefined);
  const rdp = m.isRDPSession();
  assert.equal(typeof rdp, 'boolean');
  assert.equal(rdp, false, 'the Wine session is local');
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

test('init without a callback raises, and cleanup twice is harmless', () => {
  const m = loadAddon();
  // An Error itself, not a TypeError or another subclass.
  assert.throws(() => m.init(), (e) => e.constructor === Error && typeof e.message === 'string');
  m.cleanup();
  m.cleanup();
  m.init(() => {});
  m.cleanup();
  m.cleanup();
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
    const ok = Object.keys(m).length === 29 && m.startProcessMonitoring() === 0 &&
      typeof m.isRDPSession() === 'boolean';
    process.exitCode = ok ? 42 : 3;
  `);
  const run = spawnSync(host, [script], { stdio: 'ignore', timeout: 60000 });
  assert.equal(run.error, undefined);
  assert.equal(run.status, 42, 'the renamed host loaded the add-on and called it');
});
