'use strict';
// Mouse confinement in the Windows Node host. The exam window is a window of
// this process (made by the helper on the main thread); a small program shows
// a window of another process. Mouse input is injected with SendInput while
// the helper pumps the main thread's messages. An observer hook installed
// before the add-on's is called after it, so it sees what the add-on passes on.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { buildDir, loadAddon, loadHelper, waitFor } = require('./support');
const { runHost } = require('./desktop_support');

const m = loadAddon();
const h = loadHelper();
const pump = () => h.pump();

const WM = { MOUSEMOVE: 0x200, LBUTTONDOWN: 0x201, LBUTTONUP: 0x202, RBUTTONDOWN: 0x204, RBUTTONUP: 0x205, MOUSEWHEEL: 0x20a };
const EXAM = { x: 20, y: 20, w: 200, h: 150 };
const OTHER = { x: 500, y: 300, w: 300, h: 200 };
const overExam = { x: EXAM.x + 100, y: EXAM.y + 75 };
const overOther = { x: OTHER.x + 150, y: OTHER.y + 100 };

let examWindow = 0;
let other = null; // { child, pid, file }

function targetLines() {
  return fs.readFileSync(other.file, 'utf8').split(/\r?\n/).filter(Boolean);
}

test.before(async () => {
  assert.equal(h.input.observeMouse(), true, 'observer hook installed');
  examWindow = h.windows.create(EXAM.x, EXAM.y, EXAM.w, EXAM.h);
  assert.ok(examWindow, 'exam window created');
  const dir = fs.mkdtempSync(path.join(buildDir, 'click-target-'));
  const file = path.join(dir, 'messages.txt');
  const exe = path.join(buildDir, 'fixtures', 'click_target.exe');
  const child = spawn(exe, [OTHER.x, OTHER.y, OTHER.w, OTHER.h, file].map(String), { stdio: 'ignore' });
  other = { child, file, dir, pid: 0 };
  const ready = await waitFor(() => fs.existsSync(file) && targetLines().find((l) => l.startsWith('ready ')),
    { pump, timeoutMs: 20000, what: 'the other process to show its window' });
  other.pid = Number(ready.split(' ')[2]);
  assert.notEqual(other.pid, h.windows.processId());
});

test.after(() => {
  m.unlockMouseFromQuorvane();
  if (other) {
    other.child.kill();
    fs.rmSync(other.dir, { recursive: true, force: true });
  }
  if (examWindow) h.windows.close(examWindow);
});

// Puts the pointer at `at` and waits until the system finds the expected
// process's window there.
async function pointAt(at, pid) {
  assert.equal(h.input.setCursor(at.x, at.y), true);
  await waitFor(() => h.input.processUnderPointer() === pid, { pump, what: `process ${pid} under the pointer` });
}

// Sends the mouse input, then a move to the same point as a sentinel:
// low-level hooks see events in order, so once the observer has the move,
// the add-on's hook has decided every message before it. Returns the
// non-move messages that were passed on.
async function send(kinds, at) {
  h.input.takeSeenMouse();
  const inputs = [...kinds.map((kind) => ({ kind })), { kind: 'moveTo', ...at }];
  assert.equal(h.input.mouse(inputs), inputs.length, 'SendInput inserted every event');
  const seen = [];
  let resendAt = Date.now() + 500;
  await waitFor(() => {
    seen.push(...h.input.takeSeenMouse());
    if (seen.includes(WM.MOUSEMOVE)) return true;
    // Wine can drop the first event after a hook is installed: move again.
    if (Date.now() > resendAt) {
      h.input.mouse([{ kind: 'moveTo', ...at }]);
      resendAt = Date.now() + 500;
    }
    return false;
  }, { pump, what: 'the sentinel move to reach the observer' });
  return seen.filter((msg) => msg !== WM.MOUSEMOVE);
}

test('without a reference nothing is confined, and unlock without a hook answers true', () => {
  assert.equal(m.lockMouseToQuorvane(), false);
  assert.equal(m.unlockMouseFromQuorvane(), true);
});

test('setRendererReference takes only numbers naming a window, read as unsigned 32 bits', () => {
  const cases = [
    ['no argument', [], false],
    ['a string of digits', [String(examWindow)], false],
    ['a string', ['window'], false],
    ['null', [null], false],
    ['an object', [{ handle: examWindow }], false],
    ['a bigint', [BigInt(examWindow)], false],
    ['zero', [0], false],
    ['a handle naming no window', [0x7ffffff0], false],
    ['the exam window', [examWindow], true],
    ['with a fraction', [examWindow + 0.75], true],
    ['above 32 bits', [examWindow + 2 ** 32], true],
    ['negative, wrapping to the low 32 bits', [examWindow - 2 ** 32], true],
  ];
  for (const [what, args, expected] of cases) {
    assert.equal(m.setRendererReference(...args), expected, what);
  }
});

test('clicks and wheel turns over another process are swallowed, each raising the exam window', async () => {
  assert.equal(m.setRendererReference(examWindow), true);
  assert.equal(h.windows.isTopmost(examWindow), false);
  assert.equal(m.lockMouseToQuorvane(), true);
  await pointAt(overOther, other.pid);
  await send([], overOther); // warm-up after installing the hook

  for (const kind of ['leftDown', 'leftUp', 'wheel', 'rightDown', 'rightUp']) {
    assert.equal(h.windows.leaveTopmostBand(examWindow), true);
    assert.equal(h.windows.isTopmost(examWindow), false);
    assert.deepEqual(await send([kind], overOther), [], `${kind} swallowed`);
    assert.equal(h.windows.isTopmost(examWindow), true, `${kind} raised the exam window`);
  }

  // Over the own process everything passes and reaches the window.
  await pointAt(overExam, h.windows.processId());
  h.windows.takeReceived(examWindow);
  assert.deepEqual(await send(['leftDown', 'leftUp', 'wheel'], overExam), [WM.LBUTTONDOWN, WM.LBUTTONUP, WM.MOUSEWHEEL]);
  const got = [];
  await waitFor(() => {
    got.push(...h.windows.takeReceived(examWindow));
    return got.length >= 3;
  }, { pump, what: 'the exam window to receive the clicks' });
  assert.deepEqual(got, [WM.LBUTTONDOWN, WM.LBUTTONUP, WM.MOUSEWHEEL]);

  assert.equal(m.unlockMouseFromQuorvane(), true);
  pump(); // the removal from the band runs at the window's thread's next pump
  assert.equal(h.windows.isTopmost(examWindow), false, 'the exam window left the topmost band');
  assert.equal(m.unlockMouseFromQuorvane(), true, 'unlock again, without a hook');

  // Released: a click reaches the other process, and it is the only one it ever got.
  await pointAt(overOther, other.pid);
  assert.deepEqual(await send(['leftDown', 'leftUp'], overOther), [WM.LBUTTONDOWN, WM.LBUTTONUP]);
  await waitFor(() => targetLines().length >= 3, { pump, what: 'the other process to receive the click' });
  assert.deepEqual(targetLines().slice(1), ['0x0201', '0x0202'], 'none of the swallowed messages arrived');
});

test('a reference of 0 or to no window keeps the recorded process confining, raising no window', async () => {
  // A failed owner lookup leaves the recorded process as it was, so
  // confinement goes on.
  for (const [what, handle] of [['zero', 0], ['a handle naming no window', 0x7ffffff0]]) {
    assert.equal(m.setRendererReference(examWindow), true);
    assert.equal(m.setRendererReference(handle), false, what);
    h.windows.leaveTopmostBand(examWindow);
    assert.equal(m.lockMouseToQuorvane(), true, `${what}: the process recorded before still counts`);
    await pointAt(overOther, other.pid);
    await send([], overOther);
    assert.deepEqual(await send(['leftDown', 'leftUp'], overOther), [], `${what}: swallowed`);
    assert.equal(h.windows.isTopmost(examWindow), false, `${what}: the exam window is not the one recorded, so not raised`);
    await pointAt(overExam, h.windows.processId());
    assert.deepEqual(await send(['leftDown', 'leftUp'], overExam), [WM.LBUTTONDOWN, WM.LBUTTONUP], `${what}: own process passes`);
    assert.equal(m.unlockMouseFromQuorvane(), true);
  }
  assert.equal(m.setRendererReference(examWindow), true);
});

test('a repeated lock leaves one hook, which one unlock removes', async () => {
  assert.equal(m.setRendererReference(examWindow), true);
  assert.equal(m.lockMouseToQuorvane(), true);
  assert.equal(m.lockMouseToQuorvane(), true);
  await pointAt(overOther, other.pid);
  await send([], overOther);
  assert.deepEqual(await send(['leftDown', 'leftUp'], overOther), []);
  assert.equal(m.unlockMouseFromQuorvane(), true);
  assert.deepEqual(await send(['rightDown', 'rightUp'], overOther), [WM.RBUTTONDOWN, WM.RBUTTONUP], 'nothing swallowed after one unlock');
});

// Clicks over the other process, swallowed: each raises the window recorded
// then. Waits until the raise has landed (this thread pumps).
async function raiseBySwallowedClick(window) {
  await pointAt(overOther, other.pid);
  await send([], overOther);
  assert.deepEqual(await send(['leftDown', 'leftUp'], overOther), [], 'swallowed');
  await waitFor(() => h.windows.isTopmost(window), { pump, what: 'the recorded window to be raised' });
}

test('unlock takes every window the confinement raised out of the topmost band, whatever the reference says by then', async () => {
  const second = h.windows.create(EXAM.x, EXAM.y + EXAM.h + 20, 120, 80);
  assert.ok(second, 'a second window of the application');
  try {
    const cases = [
      ['reset to 0', 0, false],
      ['a number naming no window', 0x7ffffff0, false],
      ['another window of the application, raised too', second, true],
    ];
    for (const [what, handle, alsoRaised] of cases) {
      for (const w of [examWindow, second]) assert.equal(h.windows.leaveTopmostBand(w), true);
      assert.equal(m.setRendererReference(examWindow), true);
      assert.equal(m.lockMouseToQuorvane(), true, what);
      await raiseBySwallowedClick(examWindow);
      assert.equal(m.setRendererReference(handle), alsoRaised, what);
      if (alsoRaised) await raiseBySwallowedClick(second);
      assert.equal(m.unlockMouseFromQuorvane(), true, what);
      // The removal was queued before unlock answered; it lands at this pump.
      pump();
      assert.equal(h.windows.isTopmost(examWindow), false, `${what}: the exam window left the band`);
      assert.equal(h.windows.isTopmost(second), false, `${what}: the second window is not in the band`);
    }
  } finally {
    m.setRendererReference(examWindow);
    h.windows.close(second);
  }
});

test('past eight different windows raised, the one raised longest ago leaves the band at once; unlock takes the rest', async () => {
  const windows = [];
  for (let i = 0; i < 9; i++) windows.push(h.windows.create(20 + i * 40, 600, 30, 30));
  assert.ok(windows.every(Boolean), 'nine windows of the application');
  try {
    assert.equal(m.setRendererReference(windows[0]), true);
    assert.equal(m.lockMouseToQuorvane(), true);
    for (const w of windows.slice(0, 8)) {
      assert.equal(m.setRendererReference(w), true);
      await raiseBySwallowedClick(w);
    }
    assert.deepEqual(windows.map((w) => h.windows.isTopmost(w)), [...Array(8).fill(true), false], 'eight raised');
    assert.equal(m.setRendererReference(windows[8]), true);
    await raiseBySwallowedClick(windows[8]);
    pump();
    assert.deepEqual(windows.map((w) => h.windows.isTopmost(w)), [false, ...Array(8).fill(true)],
      'the ninth raised, the first out of the band again');
    assert.equal(m.setRendererReference(0), false);
    assert.equal(m.unlockMouseFromQuorvane(), true);
    pump();
    assert.deepEqual(windows.map((w) => h.windows.isTopmost(w)), Array(9).fill(false), 'none left in the band');
  } finally {
    m.unlockMouseFromQuorvane();
    m.setRendererReference(examWindow);
    for (const w of windows) if (w) h.windows.close(w);
  }
});

test('a raise still queued when the confinement ends runs before its removal from the band', async () => {
  // The click is sent and watched from a thread of the helper's own, and the
  // main thread's observer is out of the chain: this thread pumps nothing
  // between the click and the unlock, so the raise waits in its queue.
  assert.equal(h.input.observeMouseOnThread(), true);
  assert.equal(h.input.stopObservingMouse(), true);
  try {
    assert.equal(h.windows.leaveTopmostBand(examWindow), true);
    assert.equal(m.setRendererReference(examWindow), true);
    assert.equal(m.lockMouseToQuorvane(), true);
    await pointAt(overOther, other.pid);
    pump();
    h.windows.takeBandRequests(examWindow);

    // Sent from the helper's thread, with a move as the sentinel: once that
    // thread's observer has the move, the add-on's hook has decided the click.
    const sentinel = { kind: 'moveTo', ...overOther };
    let seen = [];
    h.input.takeSeenMouseOnThread();
    assert.equal(h.input.mouseFromThread([{ kind: 'leftDown' }, { kind: 'leftUp' }, sentinel]), 3);
    let resendAt = Date.now() + 500;
    await waitFor(() => {
      seen.push(...h.input.takeSeenMouseOnThread());
      if (seen.includes(WM.MOUSEMOVE)) return true;
      // Wine can drop the first event after a hook is installed: move again.
      if (Date.now() > resendAt) {
        h.input.mouseFromThread([sentinel]);
        resendAt = Date.now() + 500;
      }
      return false;
    }, { what: 'the sentinel move to reach the thread observer' });
    seen = seen.filter((msg) => msg !== WM.MOUSEMOVE);
    assert.deepEqual(seen, [], 'the click was swallowed');
    assert.equal(h.windows.isTopmost(examWindow), false, 'the raise waits for this thread to pump');

    assert.equal(m.unlockMouseFromQuorvane(), true);
    pump();
    assert.deepEqual(h.windows.takeBandRequests(examWindow), [-1, -1, -2], 'a raise for each swallowed message ran, then the removal');
    assert.equal(h.windows.isTopmost(examWindow), false, 'not left in the topmost band');
  } finally {
    m.unlockMouseFromQuorvane();
    h.input.observeMouse();
  }
});

test('a window of a hung process recorded as the reference holds up no unlock, and leaves the band once it pumps', async (t) => {
  const HUNG = { x: EXAM.x + EXAM.w + 30, y: EXAM.y, w: 150, h: 100 };
  const dir = fs.mkdtempSync(path.join(buildDir, 'hung-target-'));
  const file = path.join(dir, 'messages.txt');
  const exe = path.join(buildDir, 'fixtures', 'click_target.exe');
  const child = spawn(exe, [HUNG.x, HUNG.y, HUNG.w, HUNG.h, file].map(String), { stdio: 'ignore' });
  t.after(() => {
    child.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  const lines = () => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split(/\r?\n/).filter(Boolean) : []);
  const ready = await waitFor(() => lines().find((l) => l.startsWith('ready ')),
    { pump, timeoutMs: 20000, what: 'the hung-to-be process to show its window' });
  const [, hwnd, pid] = ready.split(' ').map(Number);
  assert.notEqual(pid, h.windows.processId());
  assert.equal(h.windows.isTopmost(hwnd), false);

  assert.equal(m.setRendererReference(hwnd), true);
  assert.equal(m.lockMouseToQuorvane(), true);
  await pointAt(overExam, h.windows.processId());
  await send([], overExam);
  // Its window's thread stops pumping for longer than any bound of the add-on.
  const STALL_MS = 6000;
  assert.equal(h.windows.post(hwnd, 0x8001, 0, STALL_MS), true);
  await waitFor(() => lines().includes('stalled'), { pump, what: 'the other process to stop pumping' });

  assert.deepEqual(await send(['leftDown', 'leftUp'], overExam), [], 'a click over this process is swallowed');
  const started = Date.now();
  assert.equal(m.unlockMouseFromQuorvane(), true);
  const took = Date.now() - started;
  // A hang detector, not a speed target: the unlock waits for no other process.
  assert.ok(took < 1000, `unlock took ${took} ms with the recorded window's thread not pumping`);
  assert.equal(lines().includes('resumed'), false, 'the other process was still not pumping');

  // Once it pumps again, the raise and then the removal run there.
  assert.equal(h.windows.post(hwnd, 0x8002, 0, 0), true);
  await waitFor(() => lines().includes('mark'), { pump, timeoutMs: STALL_MS + 10000, what: 'the other process to pump again' });
  assert.deepEqual(lines().filter((l) => l.startsWith('band ')), ['band -1', 'band -1', 'band -2'], 'a raise for each swallowed message ran there, then the removal');
  assert.equal(h.windows.isTopmost(hwnd), false, 'the window of the other process left the band');
  m.setRendererReference(examWindow);
});

test('a window of another process raised by the confinement leaves the band when the host ends without an unlock', async (t) => {
  const RAISED = { x: EXAM.x, y: EXAM.y + EXAM.h + 40, w: 150, h: 100 };
  const OWN = { x: RAISED.x + RAISED.w + 40, y: RAISED.y, w: 150, h: 100 };
  const dir = fs.mkdtempSync(path.join(buildDir, 'teardown-target-'));
  const file = path.join(dir, 'messages.txt');
  const exe = path.join(buildDir, 'fixtures', 'click_target.exe');
  const child = spawn(exe, [RAISED.x, RAISED.y, RAISED.w, RAISED.h, file].map(String), { stdio: 'ignore' });
  t.after(() => {
    child.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  const lines = () => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split(/\r?\n/).filter(Boolean) : []);
  const ready = await waitFor(() => lines().find((l) => l.startsWith('ready ')),
    { pump, timeoutMs: 20000, what: 'the other process to show its window' });
  const hwnd = Number(ready.split(' ')[1]);
  assert.equal(h.windows.isTopmost(hwnd), false);

  // A host whose confinement raised that window ends with the hook still on
  // (its event loop runs out): its teardown removes the hook, and with it
  // what the hook raised.
  const run = runHost(`
    const path = require('node:path');
    const m = require(addonPath);
    const h = require(path.join(path.dirname(addonPath), 'quorvane_test_helper.node'));
    const own = h.windows.create(${OWN.x}, ${OWN.y}, ${OWN.w}, ${OWN.h});
    const deadline = Date.now() + 20000;
    const until = async (cond) => {
      while (!cond()) {
        if (Date.now() > deadline) process.exit(2);
        h.pump();
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
    };
    (async () => {
      if (!own || m.setRendererReference(${hwnd}) !== true || m.lockMouseToQuorvane() !== true) process.exit(1);
      h.input.setCursor(${OWN.x + 75}, ${OWN.y + 50});
      await until(() => h.input.processUnderPointer() === h.windows.processId());
      // Resent until the raise has landed: Wine can drop the first event after
      // a hook is installed.
      await until(() => {
        h.input.mouse([{ kind: 'leftDown' }, { kind: 'leftUp' }]);
        return h.windows.isTopmost(${hwnd});
      });
      process.exitCode = 3;
    })();
  `, { timeoutMs: 60000 });
  assert.equal(run.error, undefined);
  assert.equal(run.status, 3, `the host raised the window and exited (${run.stdout})`);
  await waitFor(() => !h.windows.isTopmost(hwnd), { pump, timeoutMs: 10000, what: 'the raised window to leave the band' });
});
