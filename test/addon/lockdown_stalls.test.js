'use strict';
// The lockdown at the edges of its bounds, shown by stalling the add-on's
// input thread the way a loaded machine does: the helper finds the thread by
// its name and suspends it at chosen moments. A thread suspended inside a
// heap or runtime lock can hang the whole host, so every case runs in a
// child host that is ended at a hard deadline. Keys are injected with
// SendInput from the child's main thread; an observer hook of the helper on
// that thread sees what reaches it, and the child pumps for it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runHost } = require('./desktop_support');

// The child's side: the add-on, the helper, key presses with a sentinel, and
// one JSON line with what it found.
const prelude = `
const path = require('node:path');
const { spawn } = require('node:child_process');
const m = require(addonPath);
const h = require(path.join(path.dirname(addonPath), 'quorvane_test_helper.node'));
const VK = { SNAPSHOT: 0x2c };
const { SENTINEL_VK, throughSentinel } = require(${JSON.stringify(require.resolve('./support'))});
const events = [];
m.init((name, payload) => events.push([name, payload]));
const tick = () => new Promise((resolve) => setTimeout(resolve, 10));
async function waitFor(cond, what, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    h.pump();
    const value = await cond();
    if (value) return value;
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
    await tick();
  }
}
const tap = (vk, extended = false) => [{ vk, extended }, { vk, extended, up: true }];
// Sends the keys behind the sentinel key (support.js). Returns the keys seen.
async function press(vks) {
  h.input.takeSeenKeys();
  const seen = await throughSentinel(vks.flatMap((vk) => tap(vk, vk === VK.SNAPSHOT)), {
    send: (inputs) => {
      if (h.input.keys(inputs) !== inputs.length) throw new Error('SendInput refused');
    },
    take: () => h.input.takeSeenKeys(),
    isRelease: (k) => k.vk === SENTINEL_VK && (k.flags & 0x80) !== 0,
    wait: (cond) => waitFor(cond, 'the sentinel key'),
  });
  return seen.filter((k) => k.message === 0x100 || k.message === 0x104).map((k) => k.vk);
}
const blocked = (name) => events.filter((e) => e[0] === 'ON_KEY_BLOCKED' && e[1] === name).length;
function inputThread() {
  const id = h.threads.find('quorvane-input');
  if (!id) throw new Error('no thread named quorvane-input');
  return id;
}
function timed(fn) {
  const from = Date.now();
  const result = fn();
  return { result, ms: Date.now() - from };
}
async function main() {
BODY
}
main().then((r) => { process.stdout.write(JSON.stringify(r) + '\\n'); },
  (e) => { process.stdout.write(JSON.stringify({ error: String(e && e.stack) }) + '\\n'); })
  .finally(() => {
    h.threads.waitResumed();
    m.unlockShortcutKeys();
    m.unlockMouseFromQuorvane();
    m.stopFocusMonitoring();
    m.cleanup();
  });
`;

function inChild(body, timeoutMs = 90000) {
  const run = runHost(prelude.replace('BODY', body), { timeoutMs });
  assert.equal(run.error, undefined, `the child host ended in time (${run.error})`);
  assert.equal(run.status, 0, `child exit ${run.status}: ${run.stdout}`);
  const line = run.stdout.trim().split(/\r?\n/).pop();
  const result = JSON.parse(line);
  assert.equal(result.error, undefined, result.error);
  return result;
}

test('the input thread carries its name', () => {
  const r = inChild(`
    const before = h.threads.find('quorvane-input');
    if (m.lockShortcutKeys() !== true) throw new Error('lock refused');
    const during = h.threads.find('quorvane-input');
    m.unlockShortcutKeys();
    return { canName: h.threads.canName(), before, during, after: h.threads.find('quorvane-input') };
  `);
  assert.equal(r.canName, true, 'Wine 8 and Windows 10 name threads');
  assert.equal(r.before, 0, 'no input thread before its first use');
  assert.notEqual(r.during, 0);
  assert.equal(r.after, r.during, 'the same thread stays after the unlock');
});

test('a stall of the input thread past the hook time-out re-arms the keyboard hook, and keys stay blocked', () => {
  const r = inChild(`
    if (m.lockShortcutKeys() !== true) throw new Error('lock refused');
    // Installed after the lock, the observer sits above the add-on's hook and
    // sees Print Screen before the hook swallows it.
    if (h.input.observeKeys() !== true) throw new Error('observer refused');
    const seenAbove = (await press([VK.SNAPSHOT])).includes(VK.SNAPSHOT);
    if (!h.threads.suspendFor(inputThread(), 1500)) throw new Error('suspend refused');
    h.threads.waitResumed();
    // Installed anew, the add-on's hook is above the observer: Print Screen
    // no longer reaches it. The thread notices its stall at its next tick.
    const reportsBefore = blocked('PRINT_SCREEN');
    let rearmed = false;
    const deadline = Date.now() + 5000;
    while (!rearmed && Date.now() < deadline) rearmed = !(await press([VK.SNAPSHOT])).includes(VK.SNAPSHOT);
    await waitFor(() => blocked('PRINT_SCREEN') >= reportsBefore + 2, 'the reports of the blocked keys');
    return { seenAbove, rearmed, unlocked: m.unlockShortcutKeys(), passesAfter: (await press([VK.SNAPSHOT])).includes(VK.SNAPSHOT) };
  `);
  assert.equal(r.seenAbove, true, 'before the stall the observer is above the hook');
  assert.equal(r.rearmed, true, 'after the stall the hook is installed anew, above the observer');
  assert.equal(r.unlocked, true, 'the re-armed hook is the one removed');
  assert.equal(r.passesAfter, true, 'no hook is left');
});

test('an unlock while the input thread is held up past the lock bound waits and answers how it ended', () => {
  const r = inChild(`
    if (h.input.observeKeys() !== true) throw new Error('observer refused');
    if (m.lockShortcutKeys() !== true) throw new Error('lock refused');
    await press([]);
    const blockedBefore = !(await press([VK.SNAPSHOT])).includes(VK.SNAPSHOT);
    if (!h.threads.suspendFor(inputThread(), 3000)) throw new Error('suspend refused');
    const unlock = timed(() => m.unlockShortcutKeys());
    h.threads.waitResumed();
    return { blockedBefore, unlock, passesAfter: (await press([VK.SNAPSHOT])).includes(VK.SNAPSHOT) };
  `);
  assert.equal(r.blockedBefore, true);
  assert.ok(r.unlock.ms >= 2500, `the unlock waited for the held-up thread (${r.unlock.ms} ms)`);
  assert.equal(r.unlock.result, true, 'the hook was removed, and the answer says so');
  assert.equal(r.passesAfter, true, 'no hook is left');
});

test('a lock given up at its bound leaves nothing installed', () => {
  const r = inChild(`
    if (h.input.observeKeys() !== true) throw new Error('observer refused');
    if (m.lockShortcutKeys() !== true || m.unlockShortcutKeys() !== true) throw new Error('first lock');
    if (!h.threads.suspendFor(inputThread(), 4000)) throw new Error('suspend refused');
    const lock = timed(() => m.lockShortcutKeys());
    h.threads.waitResumed();
    const passesAfter = (await press([VK.SNAPSHOT])).includes(VK.SNAPSHOT);
    return { lock, passesAfter, unlock: m.unlockShortcutKeys() };
  `);
  assert.equal(r.lock.result, false, 'the thread did not answer within the bound');
  assert.ok(r.lock.ms < 3900, `answered at the bound, before the thread ran again (${r.lock.ms} ms)`);
  assert.equal(r.passesAfter, true, 'nothing of that lock stayed installed');
  assert.equal(r.unlock, false, 'nothing to remove');
});

test('a second lock, confinement or focus start given up at its bound answers by the hook that stays', () => {
  const r = inChild(`
    if (h.input.observeKeys() !== true) throw new Error('observer refused');
    if (m.lockShortcutKeys() !== true) throw new Error('lock refused');
    const exam = h.windows.create(20, 20, 200, 150);
    if (!exam || m.setRendererReference(exam) !== true) throw new Error('exam window');
    if (m.lockMouseToQuorvane() !== true) throw new Error('confine refused');
    if (m.startFocusMonitoring() !== 0) throw new Error('watch refused');
    const blockedBefore = !(await press([VK.SNAPSHOT])).includes(VK.SNAPSHOT);
    // Long enough for three requests to run out at their bound in turn.
    if (!h.threads.suspendFor(inputThread(), 8000)) throw new Error('suspend refused');
    const keys = timed(() => m.lockShortcutKeys());
    const mouse = timed(() => m.lockMouseToQuorvane());
    const focus = timed(() => m.startFocusMonitoring());
    h.threads.waitResumed();
    const blockedAfter = !(await press([VK.SNAPSHOT])).includes(VK.SNAPSHOT);
    const result = { blockedBefore, keys, mouse, focus, blockedAfter,
      unlockKeys: m.unlockShortcutKeys(), unlockMouse: m.unlockMouseFromQuorvane(),
      passesAfter: (await press([VK.SNAPSHOT])).includes(VK.SNAPSHOT) };
    m.stopFocusMonitoring();
    h.windows.close(exam);
    return result;
  `);
  assert.equal(r.blockedBefore, true);
  for (const [what, call, held] of [['lockShortcutKeys', r.keys, true], ['lockMouseToQuorvane', r.mouse, true], ['startFocusMonitoring', r.focus, 0]]) {
    assert.equal(call.result, held, `${what} again, given up at its bound: the first hook stays`);
    assert.ok(call.ms >= 1900 && call.ms < 2600, `${what} answered at its bound (${call.ms} ms)`);
  }
  assert.equal(r.blockedAfter, true, 'the keys stay locked');
  assert.equal(r.unlockKeys, true);
  assert.equal(r.unlockMouse, true, 'the confinement was kept and is removed');
  assert.equal(r.passesAfter, true, 'no hook is left');
});

test('a mouse unlock while the input thread is held up waits and answers how it ended', () => {
  const r = inChild(`
    const exam = h.windows.create(20, 20, 200, 150);
    if (!exam || m.setRendererReference(exam) !== true) throw new Error('exam window');
    if (m.lockMouseToQuorvane() !== true) throw new Error('confine refused');
    if (!h.threads.suspendFor(inputThread(), 3000)) throw new Error('suspend refused');
    const unlock = timed(() => m.unlockMouseFromQuorvane());
    h.threads.waitResumed();
    const relock = m.lockMouseToQuorvane();
    h.windows.close(exam);
    return { unlock, relock, again: m.unlockMouseFromQuorvane() };
  `);
  assert.ok(r.unlock.ms >= 2500, `the unlock waited for the held-up thread (${r.unlock.ms} ms)`);
  assert.equal(r.unlock.result, true);
  assert.equal(r.relock, true);
  assert.equal(r.again, true);
});

test('stopFocusMonitoring while the input thread is held up returns with the watch off', () => {
  const r = inChild(`
    if (m.startFocusMonitoring() !== 0) throw new Error('watch refused');
    const exe = path.join(fixturesDir, 'foreground_window.exe');
    const child = spawn(exe, ['stay'], { stdio: ['ignore', 'pipe', 'ignore'], windowsHide: true });
    let raised = 0;
    child.stdout.on('data', (chunk) => { raised += (String(chunk).match(/raised/g) || []).length; });
    const fromFixture = () => events.filter((e) => e[0] === 'FOCUS_WINDOW' && e[1].processName === 'foreground_window.exe').length;
    try {
      await waitFor(() => fromFixture() >= 2, 'reports of the fixture window', 20000);
      if (!h.threads.suspendFor(inputThread(), 3000)) throw new Error('suspend refused');
      // What the thread queued before it stopped is delivered now.
      for (let i = 0; i < 5; i++) await new Promise((resolve) => setImmediate(resolve));
      const before = fromFixture();
      const stop = timed(() => m.stopFocusMonitoring());
      h.threads.waitResumed();
      const raisedAtStop = raised;
      await waitFor(() => raised >= raisedAtStop + 5, 'the fixture raising five more events', 20000);
      for (let i = 0; i < 5; i++) await new Promise((resolve) => setImmediate(resolve));
      const after = fromFixture() - before;
      // Held up past the removal's bound: the stop returns without the
      // removal, and still nothing is reported after it.
      if (m.startFocusMonitoring() !== 0) throw new Error('watch refused again');
      await waitFor(() => fromFixture() > before + after, 'reports again', 20000);
      for (let i = 0; i < 5; i++) await new Promise((resolve) => setImmediate(resolve));
      const againBefore = fromFixture();
      if (!h.threads.suspendFor(inputThread(), 6000)) throw new Error('suspend refused');
      const late = timed(() => m.stopFocusMonitoring());
      h.threads.waitResumed();
      const raisedAtLateStop = raised;
      await waitFor(() => raised >= raisedAtLateStop + 5, 'five more events', 20000);
      for (let i = 0; i < 5; i++) await new Promise((resolve) => setImmediate(resolve));
      return { stop: stop.ms, after, late: late.ms, afterLate: fromFixture() - againBefore };
    } finally {
      child.kill();
    }
  `);
  assert.ok(r.stop >= 2500, `the stop waited for the held-up thread (${r.stop} ms)`);
  assert.equal(r.after, 0, 'nothing reported once the stop returned');
  assert.ok(r.late >= 4500, `a stop the thread did not take within its bound waited for it (${r.late} ms)`);
  assert.ok(r.late < 5800, `and gave up at that bound, before the thread ran again at 6 s (${r.late} ms)`);
  assert.equal(r.afterLate, 0, 'nothing reported once that stop returned either');
});
