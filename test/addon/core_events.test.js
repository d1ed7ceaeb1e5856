'use strict';
// The event channel in the Windows Node host, through the add-on's own
// channel: its keyboard hook, locked, posts a report of each system shortcut
// message from the add-on's input thread (keys injected with SendInput, an
// observer hook of the helper seeing what passes, the sentinel key of
// support.js marking when the hook has seen every key before it). Callbacks
// that throw: its real watch thread and hook, in a process of its own.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { loadAddon, loadHelper, waitFor, settle, SENTINEL_VK, throughSentinel } = require('./support');
const { copyFixture, runHost } = require('./desktop_support');

const m = loadAddon();
const h = loadHelper();
const pump = () => h.pump();
const PRINT_SCREEN = [{ vk: 0x2c, extended: true }, { vk: 0x2c, extended: true, up: true }];
const REPORTED = ['ON_KEY_BLOCKED', 'PRINT_SCREEN'];
const isRelease = (k) => k.vk === SENTINEL_VK && (k.flags & 0x80) !== 0;

// Sends the keys behind the sentinel key, waiting with the event loop turning.
async function press(keys) {
  h.input.takeSeenKeys();
  return throughSentinel(keys, {
    send: (inputs) => assert.equal(h.input.keys(inputs), inputs.length, 'SendInput inserted every key'),
    take: () => h.input.takeSeenKeys(),
    isRelease,
    wait: (cond) => waitFor(cond, { pump, what: 'the sentinel key to reach the observer' }),
  });
}

// The same without turning the event loop: when this returns, the add-on's
// hook has seen the keys and queued its reports, and script has run all along.
function pressWithoutTurning(keys) {
  h.input.takeSeenKeys();
  assert.equal(h.input.keys([...keys, { vk: SENTINEL_VK }, { vk: SENTINEL_VK, up: true }]), keys.length + 2);
  const deadline = Date.now() + 10000;
  for (;;) {
    h.pump();
    if (h.input.takeSeenKeys().some(isRelease)) return;
    assert.ok(Date.now() < deadline, 'the sentinel key reached the observer in time');
  }
}

test.before(async () => {
  assert.equal(h.input.observeKeys(), true, 'observer hook installed');
  // Locked before any init. Wine can miss the first key injected after a hook
  // is set: the chain is warmed up.
  assert.equal(m.lockShortcutKeys(), true);
  await press([]);
});
test.after(() => m.unlockShortcutKeys());

test('reports posted before any init are dropped', async () => {
  await press(PRINT_SCREEN);
  const events = [];
  m.init((...args) => events.push(args));
  await press(PRINT_SCREEN);
  await settle();
  assert.deepEqual(events, [REPORTED, REPORTED], 'the reports made before init never arrive');
  m.cleanup();
});

// init refuses anything but a function before it changes anything: no queue
// is opened and an open channel keeps its callback.
const REFUSED_INITS = [[], [undefined], [null], [7], ['f'], [{}], [[]], [new Proxy({}, {})], [Buffer.alloc(2)]];
test('a refused init opens nothing and keeps an open channel as it was', async (t) => {
  t.after(() => m.cleanup());
  for (const args of REFUSED_INITS) {
    assert.throws(() => m.init(...args), (e) => e instanceof TypeError && e.code === 'ERR_QUORVANE_INVALID_ARGUMENT');
  }
  await press(PRINT_SCREEN);
  const events = [];
  m.init((...args) => events.push(args));
  for (const args of REFUSED_INITS) assert.throws(() => m.init(...args), TypeError);
  await press(PRINT_SCREEN);
  await settle();
  assert.deepEqual(events, [REPORTED, REPORTED], 'what was posted with no channel open is dropped; the open one kept its callback');
  m.cleanup();
});

// The add-on's init sets the process's COM security and a refused one does
// not: seen, each in a host of its own, as the system's answer to setting it
// once more, which Windows refuses (RPC_E_TOO_LATE) once it was set.
const RPC_E_TOO_LATE = 0x80010119;
function comSecurityAfter(source) {
  const run = runHost(`
    const path = require('node:path');
    const m = require(addonPath);
    const h = require(path.join(path.dirname(addonPath), 'quorvane_test_helper.node'));
    ${source}
    process.stdout.write('\\n' + JSON.stringify(h.com.setSecurity()) + '\\n');
  `);
  assert.equal(run.status, 0, run.stdout);
  // The add-on's own diagnostics, if any, come before the answer.
  return JSON.parse(run.stdout.trim().split('\n').at(-1));
}
test("the add-on's init sets the process COM security, a refused init does not", (t) => {
  const second = comSecurityAfter("h.com.setSecurity();");
  if (second !== RPC_E_TOO_LATE) {
    t.skip(`a second setting answers 0x${second.toString(16)}, not RPC_E_TOO_LATE: the system does not show whether it was set (Wine answers S_OK to every one)`);
    return;
  }
  const refused = JSON.stringify(REFUSED_INITS.map((args) => args.map((a) => (typeof a === 'object' && a !== null ? {} : a))));
  assert.equal(comSecurityAfter(`for (const args of ${refused}) { try { m.init(...args); } catch {} }`), 0,
    'after refused inits the setting is still open');
  assert.equal(comSecurityAfter('m.init(() => {}); m.cleanup();'), RPC_E_TOO_LATE, 'init set it');
});

test('posted reports arrive on the main thread after script has run, in order', async () => {
  const events = [];
  m.init((...args) => events.push(args));
  const keys = [{ vk: 0x5b, extended: true }, { vk: 0x5b, extended: true, up: true }, ...PRINT_SCREEN];
  pressWithoutTurning(keys);
  assert.deepEqual(events, [], 'nothing is delivered while script still runs');
  await waitFor(() => events.length >= 4, { pump, what: 'the reports' });
  await settle();
  assert.deepEqual(events, [['ON_KEY_BLOCKED', 'WINDOWS_KEY'], ['ON_KEY_BLOCKED', 'WINDOWS_KEY'], REPORTED, REPORTED]);
  m.cleanup();
});

// Each cleanup comes twice, before the first init as well: a second one
// closes nothing more, so the next channel still gets its reports.
test('after cleanup (twice) the old callback gets nothing, also for reports posted just before it', async () => {
  m.cleanup();
  m.cleanup();
  const old = [];
  m.init((...args) => old.push(args));
  pressWithoutTurning(PRINT_SCREEN);
  m.cleanup();
  m.cleanup();
  pressWithoutTurning(PRINT_SCREEN);
  // The next channel's reports arrive after the old queue has drained.
  const fresh = [];
  m.init((...args) => fresh.push(args));
  await press(PRINT_SCREEN);
  await waitFor(() => fresh.length >= 2, { pump, what: 'the new channel\'s reports' });
  await settle();
  assert.deepEqual(old, []);
  // What the closed queue still held goes to whichever callback is registered
  // when the host drains it (here the new one, registered before the drain);
  // what was posted after cleanup is gone.
  assert.ok(fresh.length >= 2 && fresh.length <= 4, `${fresh.length} reports`);
  for (const e of fresh) assert.deepEqual(e, REPORTED);
  m.cleanup();
});

test('channels opened and closed while another thread presses without pause: no call reaches a closed callback', async () => {
  const violations = [];
  let delivered = 0;
  const open = () => {
    const state = { closed: false };
    m.init((name, payload) => {
      if (state.closed) violations.push(name);
      assert.deepEqual([name, payload], REPORTED);
      delivered++;
    });
    return state;
  };
  let current = open();
  assert.equal(h.input.startKeyStorm(0x2c, true), true);
  try {
    for (let round = 0; round < 30; round++) {
      const before = delivered;
      await waitFor(() => delivered > before, { pump, what: `deliveries in round ${round}` });
      current.closed = true;
      m.cleanup();
      current = open();
    }
  } finally {
    const taps = h.input.stopKeyStorm();
    assert.ok(taps > 0);
  }
  current.closed = true;
  m.cleanup();
  const last = [];
  m.init((...args) => last.push(args));
  await press(PRINT_SCREEN);
  await waitFor(() => last.length >= 2, { pump, what: 'the last channel\'s reports' });
  m.cleanup();
  assert.deepEqual(violations, []);
});

test('an exception thrown by the callback reaches the host as uncaught, and the hook still swallows; an object callback is refused', () => {
  // The probe locks the keys with a hook of its own.
  m.unlockShortcutKeys();
  // In a process of its own: the uncaught exceptions are its to handle.
  const grammarly = copyFixture('idle_process', 'Grammarly.Desktop.exe');
  let run;
  try {
    run = spawnSync(process.execPath, [path.join(__dirname, 'throwing_callback_probe.js'), grammarly.exe], {
      stdio: 'ignore',
      timeout: 60000,
    });
  } finally {
    grammarly.remove();
  }
  assert.equal(run.error, undefined);
  assert.equal(run.status, 42, `probe exit status ${run.status}: ${
    { 3: 'watch event', 4: 'blocked key reports', 5: 'key not swallowed', 6: 'object callback refusal' }[run.status] || 'unexpected'} failed`);
});
