'use strict';
// The event channel in the Windows Node host. Its mechanics, with event names
// of the test's choosing posted from native threads: the helper's own copy of
// the channel (h.channel.init/cleanup open and close it as the add-on's init
// and cleanup do; the shipped add-on exports no poster). The add-on's own
// channel, with callbacks that throw: its real watch thread reporting fixture
// processes, in a process of its own.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { loadHelper, waitFor } = require('./support');
const { copyFixture, runHost } = require('./desktop_support');

const h = loadHelper();
// The channel under test: the same source as the add-on's, in the helper.
const m = { init: h.channel.init, cleanup: h.channel.cleanup };

test('events posted before any init are dropped', async () => {
  assert.equal(h.channel.postFromThread(['EARLY_1', 'EARLY_2']), 2);
  const events = [];
  m.init((...args) => events.push(args));
  h.channel.postFromThread(['SENTINEL']);
  await waitFor(() => events.length > 0, { what: 'the sentinel' });
  assert.deepEqual(events, [['SENTINEL', '']]);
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
  assert.equal(h.channel.postFromThread(['AFTER_REFUSED_INITS']), 1);
  const events = [];
  m.init((...args) => events.push(args));
  for (const args of REFUSED_INITS) assert.throws(() => m.init(...args), TypeError);
  h.channel.postFromThread(['SENTINEL']);
  await waitFor(() => events.some(([n]) => n === 'SENTINEL'), { what: 'the sentinel' });
  assert.deepEqual(events, [['SENTINEL', '']], 'what was posted with no channel open is dropped; the open one kept its callback');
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
    process.stdout.write('\\n' + JSON.stringify(h.channel.setComSecurity()) + '\\n');
  `);
  assert.equal(run.status, 0, run.stdout);
  // The add-on's own diagnostics, if any, come before the answer.
  return JSON.parse(run.stdout.trim().split('\n').at(-1));
}
test("the add-on's init sets the process COM security, a refused init does not", (t) => {
  const second = comSecurityAfter("h.channel.setComSecurity();");
  if (second !== RPC_E_TOO_LATE) {
    t.skip(`a second setting answers 0x${second.toString(16)}, not RPC_E_TOO_LATE: the system does not show whether it was set (Wine answers S_OK to every one)`);
    return;
  }
  const refused = JSON.stringify(REFUSED_INITS.map((args) => args.map((a) => (typeof a === 'object' && a !== null ? {} : a))));
  assert.equal(comSecurityAfter(`for (const args of ${refused}) { try { m.init(...args); } catch {} }`), 0,
    'after refused inits the setting is still open');
  assert.equal(comSecurityAfter('m.init(() => {}); m.cleanup();'), RPC_E_TOO_LATE, 'init set it');
});

test('posted events arrive on the main thread after postEvent returned, in order, with an empty payload', async () => {
  const events = [];
  m.init((...args) => events.push(args));
  const names = ['NEW_GRAMMARLY_PROCESS', 'SECOND', 'THIRD', 'NEW_GRAMMARLY_PROCESS', 'caf\u00e9'];
  // The poster thread has finished (every postEvent returned) when this returns.
  assert.equal(h.channel.postFromThread(names), names.length);
  assert.deepEqual(events, [], 'nothing is delivered while script still runs');
  await waitFor(() => events.length >= names.length, { what: 'the posted events' });
  assert.deepEqual(events, names.map((n) => [n, '']));
  m.cleanup();
});

test('after cleanup the old callback gets nothing, also for events posted just before it', async () => {
  const old = [];
  m.init((...args) => old.push(args));
  h.channel.postFromThread(['QUEUED_1', 'QUEUED_2']);
  m.cleanup();
  h.channel.postFromThread(['AFTER_CLEANUP']);
  // The next channel's sentinel arrives after the old queue has drained.
  const fresh = [];
  m.init((...args) => fresh.push(args));
  h.channel.postFromThread(['SENTINEL']);
  await waitFor(() => fresh.some(([n]) => n === 'SENTINEL'), { what: 'the sentinel' });
  assert.deepEqual(old, []);
  // What the closed queue still held goes to whichever callback is registered
  // when the host drains it (here the new one, registered before the drain);
  // what was posted after cleanup is gone.
  const drained = fresh.slice(0, -1);
  assert.deepEqual(fresh.at(-1), ['SENTINEL', '']);
  assert.deepEqual(drained, [['QUEUED_1', ''], ['QUEUED_2', '']].slice(0, drained.length));
  m.cleanup();
});

test('channels opened and closed while a thread posts without pause: no call reaches a closed callback', async () => {
  const violations = [];
  let delivered = 0;
  const open = () => {
    const state = { closed: false };
    m.init((name, payload) => {
      if (state.closed) violations.push(name);
      assert.equal(payload, '');
      delivered++;
    });
    return state;
  };
  let current = open();
  assert.equal(h.channel.startPosting('STORM'), true);
  try {
    for (let round = 0; round < 30; round++) {
      const before = delivered;
      await waitFor(() => delivered > before, { what: `deliveries in round ${round}` });
      current.closed = true;
      m.cleanup();
      current = open();
    }
  } finally {
    const posted = h.channel.stopPosting();
    assert.ok(posted > 0);
  }
  current.closed = true;
  m.cleanup();
  const sentinel = [];
  m.init((...args) => sentinel.push(args));
  h.channel.postFromThread(['SENTINEL']);
  await waitFor(() => sentinel.length > 0, { what: 'the sentinel' });
  m.cleanup();
  assert.deepEqual(violations, []);
});

test('an exception thrown by the callback reaches the host as uncaught, and the hook still swallows; an object callback is refused', () => {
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
