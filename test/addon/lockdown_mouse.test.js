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
    // Wine once dropped the first event after a hook was installed: move again.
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
  assert.equal(h.windows.isTopmost(examWindow), false, 'the exam window left the topmost band');
  assert.equal(m.unlockMouseFromQuorvane(), true, 'unlock again, without a hook');

  // Released: a click reaches the other process, and it is the only one it ever got.
  await pointAt(overOther, other.pid);
  assert.deepEqual(await send(['leftDown', 'leftUp'], overOther), [WM.LBUTTONDOWN, WM.LBUTTONUP]);
  await waitFor(() => targetLines().length >= 3, { pump, what: 'the other process to receive the click' });
  assert.deepEqual(targetLines().slice(1), ['0x0201', '0x0202'], 'none of the swallowed messages arrived');
});

test('a reference of 0 or to no window keeps the recorded process confining, raising no window', async () => {
  // For a handle naming no window, the owner lookup writes the system's answer
  // into the record; Wine leaves it as it was, so confinement goes on.
  for (const [what, handle] of [['zero', 0], ['a handle naming no window', 0x7ffffff0]]) {
    assert.equal(m.setRendererReference(examWindow), true);
    assert.equal(m.setRendererReference(handle), false, what);
    h.windows.leaveTopmostBand(examWindow);
    const locked = m.lockMouseToQuorvane();
    if (handle !== 0 && !locked) {
      assert.equal(m.unlockMouseFromQuorvane(), true, `${what}: the lookup cleared the process, no hook`);
      continue;
    }
    assert.equal(locked, true, `${what}: the process recorded before still counts`);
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
