// The writing-assistant exports with real processes: a fixture program copied
// under the name "Grammarly.Desktop.exe". The shell watch runs alongside as a
// pass marker: a copy named explorer.exe that it ends shows that a whole pass
// has run since the copy was started.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadAddon, waitFor } = require('./support');
const { copyFixture, start, restoreShell } = require('./desktop_support');

const m = loadAddon();
const grammarly = copyFixture('idle_process', 'Grammarly.Desktop.exe');
const shellCopy = copyFixture('idle_process', 'explorer.exe');
// The image name keeps the case it was started with.
const otherCases = ['GRAMMARLY.DESKTOP.EXE', 'grammarly.desktop.exe'].map((name) => copyFixture('idle_process', name));
const running = [];
const events = [];
const onEvent = (name, payload) => events.push([name, payload]);

async function startGrammarly() {
  const p = await start(grammarly.exe);
  running.push(p);
  return p;
}

// Resolves after at least one whole watch pass has run since the call.
async function pass() {
  const copy = await start(shellCopy.exe);
  const code = await Promise.race([
    copy.exited,
    new Promise((_, reject) => setTimeout(() => reject(new Error('no watch pass within 10 s')), 10000)),
  ]).finally(() => copy.end());
  assert.equal(code, 1, 'the shell watch ends a shell process with exit code 1');
}

test.after(async () => {
  m.stopGrammarlyMonitoring();
  m.stopExplorerMonitoring();
  m.cleanup();
  await Promise.all(running.map((p) => p.end()));
  restoreShell(m);
  grammarly.remove();
  shellCopy.remove();
  for (const copy of otherCases) copy.remove();
});

test('with no Grammarly running: not running, and terminating it gives 0', () => {
  assert.equal(m.isGrammarlyRunning(), false);
  assert.equal(m.terminateGrammarly(), 0);
});

test('two instances are seen and both are ended by one call', async () => {
  const a = await startGrammarly();
  const b = await startGrammarly();
  assert.equal(m.isGrammarlyRunning(), true);
  assert.equal(m.terminateGrammarly(), 0);
  assert.deepEqual(await Promise.all([a.exited, b.exited]), [1, 1], 'ended with exit code 1');
  assert.equal(m.isGrammarlyRunning(), false);
});

test('before init: running instances are recorded silently, later ones are reported', async () => {
  m.cleanup();
  assert.equal(m.startExplorerMonitoring(), 0);
  const early = await startGrammarly();
  assert.equal(m.startGrammarlyMonitoring(), 0);
  assert.equal(m.startGrammarlyMonitoring(), 2, 'a second start changes nothing');
  await pass();
  m.init(onEvent);
  await pass();
  await pass();
  assert.deepEqual(events, [], 'the instance recorded before init is not reported');
  await startGrammarly();
  await waitFor(() => events.length >= 1, { timeoutMs: 10000, what: 'an event for the later instance' });
  assert.deepEqual(events, [['NEW_GRAMMARLY_PROCESS', '']]);
  assert.equal(early.running(), true, 'the writing-assistant watch ends nothing');
  m.stopGrammarlyMonitoring();
  m.terminateGrammarly();
  await Promise.all(running.map((p) => p.exited));
  events.length = 0;
});

test('one event for two running instances, none while they run on, one after a restart', async () => {
  const first = await startGrammarly();
  await startGrammarly();
  await pass();  // the shell watch keeps the engine running, so this name joins at a later pass
  assert.equal(m.startGrammarlyMonitoring(), 0);
  await waitFor(() => events.length >= 1, { timeoutMs: 10000, what: 'the first event' });
  await pass();
  await pass();
  assert.deepEqual(events, [['NEW_GRAMMARLY_PROCESS', '']], 'two instances, one event');

  await first.end();
  await startGrammarly();
  await waitFor(() => events.length >= 2, { timeoutMs: 10000, what: 'an event after the restart' });
  await pass();
  await pass();
  assert.equal(events.length, 2);
  assert.deepEqual(events[1], ['NEW_GRAMMARLY_PROCESS', '']);
});

test('after stopGrammarlyMonitoring no event follows while the shell watch goes on', async () => {
  const before = events.length;
  assert.equal(m.stopGrammarlyMonitoring(), undefined);
  await startGrammarly();
  await pass();  // the engine thread still runs for the shell
  await pass();
  assert.equal(events.length, before);
});

test('terminateGrammarly while the watch is on: the processes end and no event follows', async () => {
  const before = events.length;
  assert.equal(m.startGrammarlyMonitoring(), 0);
  // Instances that ran while the name was not watched are new to it.
  await waitFor(() => events.length >= before + 1, { timeoutMs: 10000, what: 'the event for the running instances' });
  const alive = running.filter((p) => p.running());
  assert.ok(alive.length >= 2);
  assert.equal(m.terminateGrammarly(), 0);
  await Promise.all(alive.map((p) => p.exited));
  await pass();
  await pass();
  assert.equal(events.length, before + 1);
  assert.equal(m.isGrammarlyRunning(), false);
});

test('instances in other letter cases only are reported: one event for one pass', async () => {
  m.stopGrammarlyMonitoring();
  const before = events.length;
  const started = [];
  for (const copy of otherCases) {
    const p = await start(copy.exe);
    running.push(p);
    started.push(p);
  }
  assert.equal(m.isGrammarlyRunning(), true);
  // Both run before the name is watched, so its first pass finds them together.
  assert.equal(m.startGrammarlyMonitoring(), 0);
  await waitFor(() => events.length >= before + 1, { timeoutMs: 10000, what: 'the event for the two instances' });
  await pass();
  await pass();
  assert.deepEqual(events.slice(before), [['NEW_GRAMMARLY_PROCESS', '']]);
  m.stopGrammarlyMonitoring();
  assert.equal(m.terminateGrammarly(), 0);
  await Promise.all(started.map((p) => p.exited));
});
