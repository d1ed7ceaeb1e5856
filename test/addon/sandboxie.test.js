'use strict';
// The Sandboxie evidence of detectVM, with the sandbox's signs set up by the
// test itself: a mutex of the sandbox's name held by another process, an
// executable-writable region holding a marker word, a file whose name holds
// the sandbox's name.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { buildDir, loadAddon, loadHelper, waitFor } = require('./support');

const addon = loadAddon();
const { memory, vmdetect: probe } = loadHelper();
const VEXQ = 0x76657871;
const XOBS = 0x786f6273;

function sandboxie() {
  const result = addon.detectVM();
  return result === undefined ? undefined : result.sandboxie;
}

async function holdMutex(t, name) {
  const dir = fs.mkdtempSync(path.join(buildDir, 'mutex-'));
  const ready = path.join(dir, 'ready');
  const child = spawn(path.join(buildDir, 'fixtures', 'hold_mutex.exe'), [name, ready], { stdio: 'ignore' });
  t.after(() => {
    child.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  await waitFor(() => fs.existsSync(ready), { timeoutMs: 20000, what: 'the mutex holder' });
}

test('without any sandbox object the in-process probes do not run', (t) => {
  const region = memory.allocMarkerRegion(VEXQ, 0);
  t.after(() => memory.freeMarkerRegion(region));
  const s = sandboxie();
  assert.deepEqual(Object.keys(s), ['handleTable', 'memoryTag', 'virtualRegistry']);
  assert.deepEqual(s, { handleTable: null, memoryTag: [], virtualRegistry: null },
    'the marker word in memory is not reported while no sandbox object exists');
});

test('a held sandbox mutex runs the in-process probes', async (t) => {
  await holdMutex(t, 'Sandboxie_SingleInstanceMutex_Control');
  const first = memory.allocMarkerRegion(VEXQ, 64);
  const second = memory.allocMarkerRegion(XOBS, 4092);  // the page's last word
  const file = memory.holdFile(path.join(buildDir, `Sandboxie-${process.pid}.tmp`));
  t.after(() => {
    memory.freeMarkerRegion(first);
    memory.freeMarkerRegion(second);
    memory.releaseFile(file);
  });
  assert.notEqual(file, null);

  const s = sandboxie();
  assert.ok(s.memoryTag.includes('vexq'), `memoryTag ${JSON.stringify(s.memoryTag)} holds vexq`);
  assert.ok(s.memoryTag.includes('xobs'), `memoryTag ${JSON.stringify(s.memoryTag)} holds xobs`);
  for (const tag of s.memoryTag) assert.ok(tag === 'vexq' || tag === 'xobs', tag);
  // Wine names the user hive "\REGISTRY\User", which differs from the
  // expected name, so the stage reports it.
  assert.equal(s.virtualRegistry, '\\REGISTRY\\USER');
  assert.equal(s.handleTable, 'Sandboxie', 'the open file whose name holds "Sandboxie" is found');
});

test('the second mutex name alone also runs the in-process probes', async (t) => {
  await holdMutex(t, 'SBIE_BOXED_ServiceInitComplete_Mutex1');
  const region = memory.allocMarkerRegion(XOBS, 0);
  t.after(() => memory.freeMarkerRegion(region));
  assert.ok(sandboxie().memoryTag.includes('xobs'));
});

test('regions freed by another thread while the scan runs do not take the process down', async (t) => {
  await holdMutex(t, 'Sandboxie_SingleInstanceMutex_Control');
  assert.equal(probe.startRegionChurn(), true);
  let cycles = 0;
  try {
    // The stage runs (the mutex is held) and scans while regions come and go.
    for (let i = 0; i < 20; ++i) assert.ok(Array.isArray(sandboxie().memoryTag));
  } finally {
    cycles = probe.stopRegionChurn();
  }
  assert.ok(cycles > 0, 'the regions were allocated and freed during the scans');
});

test('a pipe with a synchronous read pending does not hang the call', async (t) => {
  await holdMutex(t, 'Sandboxie_SingleInstanceMutex_Control');
  const blocks = probe.holdPendingPipeRead();
  t.after(() => probe.releasePendingPipeRead());
  assert.equal(typeof blocks, 'boolean');
  if (!blocks) {
    return t.skip('Wine answers the name query of a pipe with a read pending without blocking; ' +
      'the bounded wait is covered by the host unit tests');
  }
  const started = Date.now();
  const s = sandboxie();
  assert.ok(Array.isArray(s.memoryTag));
  assert.ok(Date.now() - started < 60000, 'the stuck name query was abandoned within its bound');
});
