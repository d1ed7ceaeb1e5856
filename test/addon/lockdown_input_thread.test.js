'use strict';
// The lock holds whatever the script thread does. The add-on's hooks run on an
// input thread of its own, so this file never pumps the main thread's
// messages, and blocks it outright while another process injects input. What
// passes is observed in that process's own window (a hook below one that
// timed out would not be called, so a hook cannot observe it).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { buildDir, loadAddon, loadHelper, waitFor } = require('./support');
const { runHost } = require('./desktop_support');

const m = loadAddon();
const h = loadHelper();

const VK = { SNAPSHOT: 0x2c, A: 0x41, B: 0x42, C: 0x43, D: 0x44 };
const WM_KEYDOWN = 0x100;
const TARGET = { x: 400, y: 300, w: 300, h: 200 };
const EXAM = { x: 20, y: 20, w: 200, h: 150 };

const events = [];
let target = null; // { child, file, dir, pid }

function lines() {
  return fs.readFileSync(target.file, 'utf8').split(/\r?\n/).filter(Boolean);
}
// Key messages the target's window received: { msg, vk, at }.
function keysReceived() {
  return lines().filter((l) => l.startsWith('key ')).map((l) => {
    const [, msg, vk, at] = l.split(' ');
    return { msg: Number(msg), vk: Number(vk), at: Number(at) };
  });
}
function mouseReceived() {
  return lines().filter((l) => l.startsWith('mouse '));
}
function injections() {
  return lines().filter((l) => l.startsWith('injected ')).map((l) => {
    const [, at, count] = l.split(' ');
    return { at: Number(at), count: Number(count) };
  });
}

// Sends a command and resolves once the target's standard input has it.
function command(text) {
  return new Promise((resolve, reject) => target.child.stdin.write(`${text}\n`, (e) => (e ? reject(e) : resolve())));
}
function blockMainThread(ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) { /* the script thread is busy, as with a heavy page */ }
}
const blocked = (name) => events.filter((e) => e[0] === 'ON_KEY_BLOCKED' && e[1] === name).length;

test.before(async () => {
  m.init((name, payload) => events.push([name, payload]));
  const dir = fs.mkdtempSync(path.join(buildDir, 'input-target-'));
  const file = path.join(dir, 'input.txt');
  const exe = path.join(buildDir, 'fixtures', 'input_target.exe');
  const child = spawn(exe, [TARGET.x, TARGET.y, TARGET.w, TARGET.h, file].map(String), { stdio: ['pipe', 'ignore', 'ignore'] });
  target = { child, file, dir, pid: 0 };
  const ready = await waitFor(() => fs.existsSync(file) && lines().find((l) => l.startsWith('ready ')),
    { timeoutMs: 20000, what: 'the target window' });
  target.pid = Number(ready.split(' ')[2]);
});

test.after(() => {
  m.unlockShortcutKeys();
  m.unlockMouseFromQuorvane();
  m.cleanup();
  if (target) {
    target.child.stdin.end();
    target.child.kill();
    fs.rmSync(target.dir, { recursive: true, force: true });
  }
});

// Injects Print Screen then `letter` from the target and waits for the
// letter's key-down in its window; returns what the window got before it.
async function injectAndWaitFor(letter, { blockMs = 0 } = {}) {
  const before = injections().length;
  await command(`keys ${VK.SNAPSHOT} ${letter}`);
  const busyFrom = Date.now();
  if (blockMs) blockMainThread(blockMs);
  const busyTo = Date.now();
  const inj = await waitFor(() => injections()[before], { timeoutMs: 10000, what: 'the injection' });
  assert.equal(inj.count, 4, 'SendInput took every key event');
  const got = await waitFor(() => {
    const keys = keysReceived();
    const i = keys.findIndex((k) => k.vk === letter && k.msg === WM_KEYDOWN);
    return i >= 0 ? { keys: keys.slice(0, i + 1), letterAt: keys[i].at } : null;
  }, { timeoutMs: 10000, what: `key 0x${letter.toString(16)} in the target window` });
  return { ...got, injectedAt: inj.at, busyFrom, busyTo };
}

test('unlocked, the target window receives Print Screen: the observation can see it', async () => {
  const got = await injectAndWaitFor(VK.A);
  assert.ok(got.keys.some((k) => k.vk === VK.SNAPSHOT), 'Print Screen reached the window');
});

test('while the main thread is blocked, Print Screen is swallowed and a letter passes at once', async () => {
  const seenBefore = keysReceived().length;
  const reportsBefore = blocked('PRINT_SCREEN');
  assert.equal(m.lockShortcutKeys(), true);
  try {
    const got = await injectAndWaitFor(VK.B, { blockMs: 4000 });
    assert.ok(got.injectedAt >= got.busyFrom - 50 && got.injectedAt <= got.busyTo, 'injected while the main thread was busy');
    const fresh = got.keys.slice(seenBefore);
    assert.equal(fresh.some((k) => k.vk === VK.SNAPSHOT), false, 'Print Screen never reached the window');
    assert.ok(got.letterAt - got.injectedAt < 1000, `the letter arrived ${got.letterAt - got.injectedAt} ms after injection`);
    assert.ok(got.letterAt <= got.busyTo, 'the letter arrived while the main thread was still busy');
    await waitFor(() => blocked('PRINT_SCREEN') >= reportsBefore + 2, { what: 'both ON_KEY_BLOCKED reports' });
    assert.equal(blocked('PRINT_SCREEN'), reportsBefore + 2, 'one report per blocked key message');
  } finally {
    assert.equal(m.unlockShortcutKeys(), true);
  }
});

test('with no message pumping anywhere in the host, the lock swallows and reports', async () => {
  const seenBefore = keysReceived().length;
  const reportsBefore = blocked('PRINT_SCREEN');
  assert.equal(m.lockShortcutKeys(), true);
  try {
    const got = await injectAndWaitFor(VK.C);
    assert.equal(got.keys.slice(seenBefore).some((k) => k.vk === VK.SNAPSHOT), false, 'Print Screen swallowed');
    await waitFor(() => blocked('PRINT_SCREEN') >= reportsBefore + 2, { what: 'both ON_KEY_BLOCKED reports' });
  } finally {
    assert.equal(m.unlockShortcutKeys(), true);
  }
  // Unlocked again: Print Screen passes.
  const free = await injectAndWaitFor(VK.D);
  assert.ok(free.keys.slice(seenBefore).some((k) => k.vk === VK.SNAPSHOT), 'Print Screen passes after unlock');
});

test("clicks over another process's window are swallowed while the main thread is blocked", async (t) => {
  const exam = h.windows.create(EXAM.x, EXAM.y, EXAM.w, EXAM.h);
  assert.ok(exam, 'exam window created');
  t.after(() => h.windows.close(exam));
  assert.equal(m.setRendererReference(exam), true);

  // Unlocked: the click reaches the target.
  let before = injections().length;
  await command('click');
  await waitFor(() => injections()[before], { what: 'the unlocked click' });
  await waitFor(() => mouseReceived().length >= 3, { what: 'button and wheel messages in the target window' });
  const baseline = mouseReceived().length;

  assert.equal(m.lockMouseToQuorvane(), true);
  before = injections().length;
  await command('click');
  const busyFrom = Date.now();
  blockMainThread(2000);
  const inj = await waitFor(() => injections()[before], { what: 'the locked click' });
  assert.equal(inj.count, 3);
  assert.ok(inj.at <= Date.now() && inj.at >= busyFrom - 50, 'clicked while the main thread was busy');
  assert.equal(m.unlockMouseFromQuorvane(), true);
  // A right click after unlock as a marker: input arrives in order, so once
  // it is in, the locked click would be in too.
  await command('rclick');
  const rightUp = await waitFor(() => mouseReceived().slice(baseline).findIndex((l) => l.startsWith('mouse 0x0205')) + 1,
    { what: 'the marker click' });
  const between = mouseReceived().slice(baseline, baseline + rightUp);
  assert.deepEqual(between.map((l) => l.split(' ')[1]), ['0x0204', '0x0205'],
    'the locked click and wheel never reached the window');
});

test('process exit while every hook is on ends with its own code, and so does the end of the loop', () => {
  const exitNow = runHost(`
    const m = require(addonPath);
    m.init(() => {});
    if (m.lockShortcutKeys() !== true) process.exit(4);
    if (m.startFocusMonitoring() !== 0) process.exit(5);
    process.exit(7);
  `);
  assert.equal(exitNow.error, undefined);
  assert.equal(exitNow.signal, null);
  assert.equal(exitNow.status, 7);
  assert.equal(exitNow.stdout, '');

  // The helper's search is added before the add-on's teardown, so it runs after it.
  const loopEnds = runHost(`
    const path = require('node:path');
    const h = require(path.join(path.dirname(addonPath), 'quorvane_test_helper.node'));
    if (!h.threads.findAtTeardown('quorvane-input')) process.exit(6);
    const m = require(addonPath);
    if (m.lockShortcutKeys() !== true) process.exit(4);
    if (m.startFocusMonitoring() !== 0) process.exit(5);
    if (h.threads.find('quorvane-input') === 0) process.exit(8);
    process.exitCode = 9;
  `);
  assert.equal(loopEnds.error, undefined);
  assert.equal(loopEnds.status, 9);
  assert.equal(loopEnds.stdout, 'quorvane-input after teardown: 0\n',
    'the environment ends with the hooks on: the input thread is joined by its teardown');
});
