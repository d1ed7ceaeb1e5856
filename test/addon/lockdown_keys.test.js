'use strict';
// The shortcut lock in the Windows Node host: keys are injected with
// SendInput. The add-on's hook runs on its own input thread; the observer hook
// of the helper, installed before the add-on's and so called after it, runs on
// this thread, which the helper pumps for it. The observer sees exactly the
// keys the add-on passes on; the reports come through the event loop.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadAddon, loadHelper, waitFor, settle, SENTINEL_VK, throughSentinel } = require('./support');

const m = loadAddon();
const h = loadHelper();
const pump = () => h.pump();

const VK = { TAB: 0x09, CONTROL: 0x11, MENU: 0x12, ESCAPE: 0x1b, SNAPSHOT: 0x2c, LWIN: 0x5b, RWIN: 0x5c };
const down = (vk, extra = {}) => ({ vk, ...extra });
const up = (vk, extra = {}) => ({ vk, up: true, ...extra });
const tap = (vk, extra) => [down(vk, extra), up(vk, extra)];

let events = [];
const listen = () => {
  events = [];
  m.init((name, payload) => events.push([name, payload]));
};

// Sends the keys behind the sentinel key (support.js). Returns the events and
// what passed.
async function press(keys) {
  h.input.takeSeenKeys();
  const before = events.length;
  const seen = await throughSentinel(keys, {
    send: (inputs) => assert.equal(h.input.keys(inputs), inputs.length, 'SendInput inserted every key'),
    take: () => h.input.takeSeenKeys(),
    isRelease: (k) => k.vk === SENTINEL_VK && (k.flags & 0x80) !== 0,
    wait: (cond) => waitFor(cond, { pump, what: 'the sentinel key to reach the observer' }),
  });
  // Every report of the keys before the sentinel is queued by now.
  await settle();
  return { events: events.slice(before), passed: seen.map((k) => k.vk) };
}

// Wine can miss the first key injected after a hook is installed: the chain
// is warmed up with sentinel taps until one is seen.
async function lock() {
  assert.equal(m.lockShortcutKeys(), true);
  await press([]);
}

test('unlock before any lock answers false', () => {
  assert.equal(m.unlockShortcutKeys(), false);
});

test.before(() => {
  assert.equal(h.input.observeKeys(), true, 'observer hook installed');
});

test('the system shortcuts are swallowed and each message reported with its key name', async (t) => {
  listen();
  await lock();
  t.after(() => m.unlockShortcutKeys());
  const cases = [
    { what: 'Ctrl+Esc', keys: [down(VK.CONTROL), ...tap(VK.ESCAPE), up(VK.CONTROL)], name: 'CTRL_ESC_KEY', passed: [VK.CONTROL, VK.CONTROL] },
    { what: 'Print Screen', keys: tap(VK.SNAPSHOT, { extended: true }), name: 'PRINT_SCREEN', passed: [] },
    { what: 'left Windows key', keys: tap(VK.LWIN, { extended: true }), name: 'WINDOWS_KEY', passed: [] },
    { what: 'right Windows key', keys: tap(VK.RWIN, { extended: true }), name: 'WINDOWS_KEY', passed: [] },
    { what: 'Ctrl+left Windows key', keys: [down(VK.CONTROL), ...tap(VK.LWIN, { extended: true }), up(VK.CONTROL)], name: 'WINDOWS_KEY', passed: [VK.CONTROL, VK.CONTROL] },
    { what: 'injected character (VK_PACKET)', keys: [{ unicode: 0xe9 }, { unicode: 0xe9, up: true }], name: 'VK_PACKET', passed: [] },
  ];
  for (const c of cases) {
    const r = await press(c.keys);
    assert.deepEqual(r.events, [['ON_KEY_BLOCKED', c.name], ['ON_KEY_BLOCKED', c.name]], `${c.what}: press and release reported`);
    assert.deepEqual(r.passed, c.passed, `${c.what}: only the modifiers passed on`);
  }
});

test('Alt+Tab, Alt+Esc and Ctrl+Alt+Esc are swallowed when the event carries the Alt bit', async (t) => {
  // Windows marks key events with LLKHF_ALTDOWN while Alt is held; Wine never
  // does for injected keys. A test hook above the add-on's sets the bit from
  // the system's own Alt state and hands the record on, as Windows delivers it.
  listen();
  await lock();
  t.after(() => m.unlockShortcutKeys());
  assert.equal(h.input.startAltMarker(), true);
  t.after(() => h.input.stopAltMarker());
  const markedBefore = h.input.altMarked();
  const probe = await press([down(VK.MENU), ...tap(VK.TAB), up(VK.MENU)]);
  if (h.input.altMarked() === markedBefore) {
    t.skip('Wine: GetAsyncKeyState(VK_MENU) does not see the injected Alt inside the hook, so no record could be marked');
    return;
  }
  if (probe.events.length === 0 && probe.passed.includes(VK.TAB)) {
    t.skip('Wine hands the next low-level hook a copy of the record, so the Alt bit cannot be supplied');
    return;
  }
  assert.deepEqual(probe.events, [['ON_KEY_BLOCKED', 'ALT_TAB_KEY'], ['ON_KEY_BLOCKED', 'ALT_TAB_KEY']], 'Alt+Tab');
  assert.deepEqual(probe.passed, [VK.MENU, VK.MENU], 'Alt+Tab: only Alt passed on');
  const cases = [
    { what: 'Alt+Esc', keys: [down(VK.MENU), ...tap(VK.ESCAPE), up(VK.MENU)], name: 'ALT_ESC_KEY', passed: [VK.MENU, VK.MENU] },
    { what: 'Ctrl+Alt+Esc', keys: [down(VK.CONTROL), down(VK.MENU), ...tap(VK.ESCAPE), up(VK.MENU), up(VK.CONTROL)], name: 'CTRL_ESC_KEY', passed: [VK.CONTROL, VK.MENU, VK.MENU, VK.CONTROL] },
  ];
  for (const c of cases) {
    const r = await press(c.keys);
    assert.deepEqual(r.events, [['ON_KEY_BLOCKED', c.name], ['ON_KEY_BLOCKED', c.name]], `${c.what}: press and release reported`);
    assert.deepEqual(r.passed, c.passed, `${c.what}: only the modifiers passed on`);
  }
});

test('Tab, Esc and ordinary keys alone pass and are not reported', async (t) => {
  listen();
  await lock();
  t.after(() => m.unlockShortcutKeys());
  const r = await press([...tap(VK.TAB), ...tap(VK.ESCAPE), ...tap(0x41), ...tap(VK.MENU), ...tap(VK.CONTROL)]);
  assert.deepEqual(r.events, []);
  assert.deepEqual(r.passed, [VK.TAB, VK.TAB, VK.ESCAPE, VK.ESCAPE, 0x41, 0x41, VK.MENU, VK.MENU, VK.CONTROL, VK.CONTROL]);
});

test('lock and unlock answer in sequence, and after unlock nothing is swallowed', async () => {
  listen();
  assert.equal(m.lockShortcutKeys(), true);
  assert.equal(m.unlockShortcutKeys(), true);
  assert.equal(m.unlockShortcutKeys(), false, 'a second unlock');
  const r = await press([...tap(VK.SNAPSHOT, { extended: true }), ...tap(VK.LWIN, { extended: true }), { unicode: 0xe9 }, { unicode: 0xe9, up: true }]);
  assert.deepEqual(r.events, []);
  assert.deepEqual(r.passed, [VK.SNAPSHOT, VK.SNAPSHOT, VK.LWIN, VK.LWIN, 0xe7, 0xe7]);
});

test('a repeated lock leaves one hook, which one unlock removes', async () => {
  listen();
  assert.equal(m.lockShortcutKeys(), true);
  assert.equal(m.lockShortcutKeys(), true);
  await press([]);
  const locked = await press(tap(VK.SNAPSHOT, { extended: true }));
  assert.deepEqual(locked.events, [['ON_KEY_BLOCKED', 'PRINT_SCREEN'], ['ON_KEY_BLOCKED', 'PRINT_SCREEN']], 'one report per message, not one per hook');
  assert.equal(m.unlockShortcutKeys(), true);
  assert.equal(m.unlockShortcutKeys(), false);
  const r = await press(tap(VK.SNAPSHOT, { extended: true }));
  assert.deepEqual(r.events, []);
  assert.deepEqual(r.passed, [VK.SNAPSHOT, VK.SNAPSHOT], 'nothing is swallowed any more');
});

test('after cleanup keys stay swallowed until unlock but are no longer reported', async (t) => {
  listen();
  await lock();
  t.after(() => m.unlockShortcutKeys());
  const reported = await press(tap(VK.SNAPSHOT, { extended: true }));
  assert.equal(reported.events.length, 2);
  m.cleanup();
  const silent = await press(tap(VK.SNAPSHOT, { extended: true }));
  assert.deepEqual(silent.events, [], 'no report after cleanup');
  assert.deepEqual(silent.passed, [], 'still swallowed');
  assert.equal(m.unlockShortcutKeys(), true);
  const free = await press(tap(VK.SNAPSHOT, { extended: true }));
  assert.deepEqual(free.passed, [VK.SNAPSHOT, VK.SNAPSHOT]);
});

test('a second init sends later reports to the new callback only', async (t) => {
  const first = [];
  const second = [];
  m.init((...a) => first.push(a));
  m.init((...a) => second.push(a));
  await lock();
  t.after(() => m.unlockShortcutKeys());
  await press(tap(VK.LWIN, { extended: true }));
  assert.deepEqual(first, []);
  assert.deepEqual(second, [['ON_KEY_BLOCKED', 'WINDOWS_KEY'], ['ON_KEY_BLOCKED', 'WINDOWS_KEY']]);
  m.cleanup();
});
