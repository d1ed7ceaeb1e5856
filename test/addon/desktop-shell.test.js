// The shell exports on Wine's own explorer.exe (ending it breaks nothing
// there; it is restored afterwards), with copies of a fixture program named
// explorer.exe as shells that start while the watch is on.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadAddon, waitFor } = require('./support');
const { copyFixture, start, runHost, restoreShell } = require('./desktop_support');

const m = loadAddon();
const shellCopy = copyFixture('idle_process', 'explorer.exe');
const grammarly = copyFixture('idle_process', 'Grammarly.Desktop.exe');
// An image keeps the letter case it was started with ("Run new task" with
// EXPLORER.EXE): shells under such names are shells too.
const shellsInOtherCases = ['EXPLORER.EXE', 'Explorer.exe'].map((name) => copyFixture('idle_process', name));
const running = [];

async function startCopy(exe) {
  const p = await start(exe);
  running.push(p);
  return p;
}

function within(promise, ms, what) {
  return Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`timed out: ${what}`)), ms))]);
}

// startExplorer from a host of its own: the new shell must not hold the test
// runner's pipes (see restoreShell).
function startExplorerElsewhere() {
  const run = runHost('process.exitCode = require(addonPath).startExplorer() === true ? 0 : 1;', { quiet: true });
  return run.status === 0;
}

test.after(async () => {
  m.stopExplorerMonitoring();
  m.stopGrammarlyMonitoring();
  m.cleanup();
  await Promise.all(running.map((p) => p.end()));
  restoreShell(m);
  shellCopy.remove();
  grammarly.remove();
  for (const copy of shellsInOtherCases) copy.remove();
});

test('stopExplorerMonitoring without a watch returns undefined', () => {
  assert.equal(m.stopExplorerMonitoring(), undefined);
  assert.equal(m.stopExplorerMonitoring('ignored', 1), undefined);
});

test('terminateExplorer ends the running shell; with none it gives 0; startExplorer brings one back', async () => {
  assert.ok(restoreShell(m), 'a shell runs to begin with');
  assert.equal(m.isExplorerRunning(), true);
  assert.equal(m.terminateExplorer(), 0);
  assert.equal(m.isExplorerRunning(), false);
  assert.equal(m.terminateExplorer(), 0, 'none running');
  assert.equal(m.isExplorerRunning(), false);
  assert.equal(startExplorerElsewhere(), true);
  await waitFor(() => m.isExplorerRunning(), { timeoutMs: 10000, what: 'the new shell' });
});

test('the shell watch ends running shells at once and later ones at the next pass', async () => {
  const before = await startCopy(shellCopy.exe);
  assert.equal(m.startExplorerMonitoring(), 0);
  assert.equal(m.startExplorerMonitoring(), 2, 'a second start changes nothing');
  assert.equal(await within(before.exited, 10000, 'the first pass'), 1);
  await waitFor(() => !m.isExplorerRunning(), { timeoutMs: 10000, what: 'every shell ended' });

  const later = await startCopy(shellCopy.exe);
  assert.equal(await within(later.exited, 10000, 'the next pass'), 1);

  // startExplorer while the watch is on: created, then ended by a pass.
  assert.equal(startExplorerElsewhere(), true);
  await waitFor(() => !m.isExplorerRunning(), { timeoutMs: 10000, what: 'the started shell ended' });
});

test('the shell watch ends shells whatever the letter case of their image name', async () => {
  assert.equal(m.startExplorerMonitoring(), 2, 'the watch is on from the test before');
  const shells = [];
  for (const copy of shellsInOtherCases) shells.push(await startCopy(copy.exe));
  for (const [i, shell] of shells.entries())
    assert.equal(await within(shell.exited, 10000, `the pass that sees ${shellsInOtherCases[i].exe}`), 1);
  await waitFor(() => !m.isExplorerRunning(), { timeoutMs: 10000, what: 'every shell ended' });
});

test('stopping the shell watch while the writing-assistant watch stays on', async () => {
  const events = [];
  m.init((name, payload) => events.push([name, payload]));
  assert.equal(m.startGrammarlyMonitoring(), 0);
  assert.equal(m.stopExplorerMonitoring(), undefined);
  const shell = await startCopy(shellCopy.exe);
  // A writing-assistant process started after the shell copy is reported by
  // a pass that also saw the shell copy: the thread goes on, the shell lives.
  await startCopy(grammarly.exe);
  await waitFor(() => events.length >= 1, { timeoutMs: 10000, what: 'a pass of the remaining watch' });
  assert.equal(shell.running(), true, 'shell processes are no longer ended');
  assert.equal(m.isExplorerRunning(), true);
  m.stopGrammarlyMonitoring();
  m.cleanup();
});
