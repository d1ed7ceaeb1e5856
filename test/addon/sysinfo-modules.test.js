'use strict';
// getLoadedDLLs and the library-load guard. The guard is process-wide and
// cannot be removed, so its tests come after the list's own in this file.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addonPath, loadAddon, loadHelper } = require('./support');

const m = loadAddon();
const probe = loadHelper().sysinfo;

// System libraries that node.exe, the add-on and the helper do not load.
const CANDIDATES = ['msimg32.dll', 'cabinet.dll', 'mpr.dll', 'netapi32.dll', 'wtsapi32.dll', 'msacm32.dll',
  'hhctrl.ocx', 'sxs.dll', 'msi.dll', 'mapi32.dll', 'wintrust.dll', 'avifil32.dll'];

const fold = (p) => p.replace(/[A-Z]/g, (c) => c.toLowerCase());
const codeUnitOrder = (a, b) => (a < b ? -1 : a > b ? 1 : 0);  // JS compares strings by UTF-16 code units
const paths = (list) => list.map((e) => e.path);

function unusedLibraries(list) {
  const names = new Set(paths(list).map((p) => p.slice(p.lastIndexOf('\\') + 1)));
  return CANDIDATES.filter((n) => !names.has(n) && !probe.isLoaded(n));
}

test('the list holds this process\'s modules, folded and in code-unit order', async () => {
  const list = await m.getSystemInfo().getLoadedDLLs('ignored');
  assert.ok(Array.isArray(list) && list.length > 5);
  for (const entry of list) {
    assert.deepEqual(Object.keys(entry), ['path']);
    assert.equal(entry.path, fold(entry.path), 'no ASCII capital letters');
  }
  const p = paths(list);
  assert.deepEqual(p, [...p].sort(codeUnitOrder));
  assert.equal(new Set(p).size, p.length, 'no duplicates');
  assert.ok(p.includes(fold(addonPath)), `the add-on itself: ${fold(addonPath)}`);
  assert.ok(p.some((x) => x.endsWith('\\kernel32.dll')), 'kernel32');
  assert.ok(p.includes(fold(process.execPath)), 'the host executable');
});

test('a library loaded between two requests appears in the second at its place, and stays', async () => {
  const si = m.getSystemInfo();
  const first = await si.getLoadedDLLs();
  const again = await si.getLoadedDLLs();
  assert.deepEqual(again, first, 'nothing loaded in between: the same list');

  const [name] = unusedLibraries(first);
  assert.ok(name, 'a system library that is not loaded yet');
  const loaded = probe.loadLibrary(name);
  assert.ok(loaded, `loaded ${name}`);
  const second = await si.getLoadedDLLs();
  const p = paths(second);
  const expected = [...paths(first), fold(loaded)].sort(codeUnitOrder);
  // Loading one library may pull in its own dependencies too: every earlier
  // entry stays, the new one is at its sorted place.
  assert.ok(p.includes(fold(loaded)));
  for (const old of paths(first)) assert.ok(p.includes(old), `kept ${old}`);
  assert.deepEqual(p, [...p].sort(codeUnitOrder));
  assert.ok(expected.every((x) => p.includes(x)));

  assert.ok(probe.freeLibrary(name));
  assert.equal(probe.isLoaded(name), false, `${name} is unloaded`);
  const third = await si.getLoadedDLLs();
  assert.ok(paths(third).includes(fold(loaded)), 'an unloaded library is still listed');
});

test('the library-load guard records libraries that come and go between requests', async () => {
  const si = m.getSystemInfo();
  const before = await si.getLoadedDLLs();
  const [unseen, guarded] = unusedLibraries(before);
  assert.ok(unseen && guarded, 'two system libraries not loaded yet');

  // Without the guard, a library loaded and unloaded between two requests is missed.
  assert.equal(m.checkHookIntegrity(), false, 'no guard yet');
  const unseenPath = probe.loadLibrary(unseen);
  assert.ok(unseenPath && probe.freeLibrary(unseen) && !probe.isLoaded(unseen));
  assert.ok(!paths(await si.getLoadedDLLs()).includes(fold(unseenPath)));

  assert.equal(m.hookWindowsApiFunctions(), true);
  assert.equal(m.checkHookIntegrity(), true);
  assert.equal(m.hookWindowsApiFunctions('again'), true, 'a second call registers nothing more');
  assert.equal(m.checkHookIntegrity(), true);

  const guardedPath = probe.loadLibrary(guarded);
  assert.ok(guardedPath && probe.freeLibrary(guarded) && !probe.isLoaded(guarded));
  const after = paths(await si.getLoadedDLLs());
  assert.ok(after.includes(fold(guardedPath)), `the guard recorded ${guardedPath}`);
  assert.deepEqual(after, [...after].sort(codeUnitOrder));
});
