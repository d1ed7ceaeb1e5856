'use strict';
// A short lockdown: the shortcut lock, mouse confinement, accessibility
// blocking and the foreground watch switched on and off again, and for each
// key of the lock what happened to it: whether it reached the window of
// another process (the observer, which has the keyboard focus) and which
// events the callback received through the event loop, waited for as the add-on
// tests wait for them. Keys are pressed with SendInput by the test helper
// add-on, which also makes the window standing in for the exam window and
// pumps this thread's messages as an Electron host's loop would.
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { buildDir, waitFor, settle, SENTINEL_VK, throughSentinel } = require('../../test/addon/support');
const { POINTER_BYTES } = require('../../lib/window-handle');
const { shortcutKeys } = require('../../scripts/facts');

const helperPath = path.join(buildDir, 'quorvane_test_helper.node');
const observerExe = path.join(buildDir, 'fixtures', 'input_target.exe');
const focusExe = path.join(buildDir, 'fixtures', 'foreground_window.exe');

const VK = { TAB: 0x09, CONTROL: 0x11, MENU: 0x12, ESCAPE: 0x1b, SNAPSHOT: 0x2c, LWIN: 0x5b, RWIN: 0x5c, F24: 0x87, PACKET: 0xe7 };
const KEY_NAMES = { 0x09: 'Tab', 0x11: 'Ctrl', 0x12: 'Alt', 0x1b: 'Esc', 0x2c: 'Print Screen', 0x5b: 'left Windows', 0x5c: 'right Windows', 0xe7: 'VK_PACKET' };
const MESSAGES = { 0x100: 'down', 0x101: 'up', 0x104: 'down', 0x105: 'up' };
const WM_KEYUP = 0x101;
const WM_GETOBJECT = 0x3d;
const OBJID_CLIENT = -4;

const down = (vk, extra = {}) => ({ vk, ...extra });
const up = (vk, extra = {}) => ({ vk, up: true, ...extra });
const tap = (vk, extra) => [down(vk, extra), up(vk, extra)];
const EXT = { extended: true };

// The input of one row of the lock: its key inside its modifier, a key
// alone as the keyboard's extended key (Print Screen and the Windows keys
// are), and VK_PACKET as a character sent as Unicode ("é"), which is how it
// arrives.
const MODIFIER_KEYS = { alt: VK.MENU, ctrl: VK.CONTROL };
function inputsOf({ virtualKey, modifier }) {
  if (virtualKey === VK.PACKET) return [{ unicode: 0xe9 }, { unicode: 0xe9, up: true }];
  if (modifier) return [down(MODIFIER_KEYS[modifier]), ...tap(virtualKey), up(MODIFIER_KEYS[modifier])];
  return tap(virtualKey, EXT);
}

// Every row of the lock (src/lockdown/shortcut_keys.inc), and Tab alone,
// which it lets pass. `key` is the one whose arrival in the observer's
// window says whether the lock held (the modifiers around it pass on by
// design).
const PRESSES = [
  ...shortcutKeys().map((row) => ({ what: row.what, key: row.virtualKey, inputs: inputsOf(row) })),
  { what: 'Tab alone', key: VK.TAB, inputs: tap(VK.TAB) },
];

// The observer: a window of another process that logs each key message it
// receives (test/fixtures/input_target.c), started with the keyboard focus.
async function startObserver() {
  const dir = fs.mkdtempSync(path.join(buildDir, 'report-observer-'));
  const file = path.join(dir, 'input.txt');
  const child = spawn(observerExe, ['400', '300', '300', '200', file], { stdio: ['pipe', 'ignore', 'ignore'] });
  const lines = () => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split(/\r?\n/).filter(Boolean) : []);
  const end = () => {
    child.stdin.end();
    child.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  };
  try {
    await waitFor(() => lines().some((l) => l.startsWith('ready ')), { timeoutMs: 20000, what: 'the observer window' });
  } catch (e) {
    end();
    throw e;
  }
  return {
    end,
    // Key messages received so far: { msg, vk }.
    keys: () => lines().filter((l) => l.startsWith('key ')).map((l) => {
      const [, msg, vk] = l.split(' ');
      return { msg: Number(msg), vk: Number(vk) };
    }),
  };
}

function counted(names) {
  const counts = new Map();
  for (const n of names) counts.set(n, (counts.get(n) || 0) + 1);
  return [...counts].map(([n, c]) => `${n} ×${c}`).join(', ');
}

// What happened to one press, in words: "blocked, reported ALT_TAB_KEY ×2",
// "passed", and the contradictions a faulty lock would show.
function verdict(reached, reported) {
  if (reached === null) return 'unknown: the marker key did not reach the observer window in time';
  const said = reported.length ? `reported ${counted(reported)}` : 'not reported';
  if (reached) return reported.length ? `passed, ${said}` : 'passed';
  return `blocked, ${said}`;
}

// Presses the keys behind the sentinel key (test/addon/support.js) as a
// marker: once its release is in the observer's window every key before it
// has been through the add-on's hook, and its reports are queued; turning the
// event loop delivers them.
async function press(helper, observer, reported, { key, inputs }) {
  const seenBefore = observer.keys().length;
  const reportedBefore = reported.length;
  let taken = seenBefore;
  const got = await throughSentinel(inputs, {
    send: (keys) => helper.input.keys(keys),
    take: () => {
      const all = observer.keys();
      const fresh = all.slice(taken);
      taken = all.length;
      return fresh;
    },
    isRelease: (k) => k.vk === SENTINEL_VK && k.msg === WM_KEYUP,
    wait: (cond) => waitFor(cond, { pump: () => helper.pump(), what: 'the marker key in the observer window' }),
  }).catch(() => null);
  await settle();
  const windowGot = got || [];
  const reachedWindow = got ? windowGot.some((k) => k.vk === key) : null;
  const names = reported.slice(reportedBefore).filter(([name]) => name === 'ON_KEY_BLOCKED').map(([, payload]) => payload);
  const others = reported.slice(reportedBefore).filter(([name]) => name !== 'ON_KEY_BLOCKED');
  return {
    verdict: verdict(reachedWindow, names),
    reachedWindow,
    windowGot: windowGot.map((k) => `${KEY_NAMES[k.vk] || `0x${k.vk.toString(16)}`} ${MESSAGES[k.msg] || `0x${k.msg.toString(16)}`}`),
    reported: names,
    otherEvents: others,
  };
}

async function pressKeys(helper, reported, { fact }) {
  let observer;
  try {
    observer = await startObserver();
  } catch (e) {
    fact('keys pressed', `skipped: the observer window did not start (${e.message})`);
    return;
  }
  try {
    // Wine never sets the Alt bit on injected keys; the helper's marker hook
    // supplies it from the system's Alt state, as Windows would.
    helper.input.startAltMarker();
    await press(helper, observer, reported, { key: VK.F24, inputs: [] }); // warms the hook chain up
    for (const p of PRESSES) {
      const r = await press(helper, observer, reported, p);
      const got = r.windowGot.length ? ` (the window got: ${r.windowGot.join(', ')})` : '';
      fact(`pressed ${p.what}`, `${r.verdict}${got}`, r);
    }
  } finally {
    helper.input.stopAltMarker();
    observer.end();
  }
}

// Accessibility queries to the exam window, before, during and after blocking.
async function accessibility(q, helper, examWindow, { call, fact }) {
  const query = (label) => {
    const answer = helper.windows.send(examWindow, WM_GETOBJECT, 0, OBJID_CLIENT);
    fact(label, answer === 0 ? 'refused (0)' : `answered 0x${answer.toString(16)}`, answer);
  };
  query('WM_GETOBJECT before blocking');
  await call('startMSAABlocking()', q, 'startMSAABlocking');
  query('WM_GETOBJECT while blocking');
  await call('stopMSAABlocking()', q, 'stopMSAABlocking');
  query('WM_GETOBJECT after blocking');
}

// Another application's window takes the foreground while the watch is on.
// (Wine never raises the foreground event itself; the fixture's window
// raises it for itself, as Windows would for it.)
async function focusWatch(q, reported, { call, fact }) {
  if (!fs.existsSync(focusExe)) {
    fact('another window took the focus', `skipped: the window of another process (${path.relative(buildDir, focusExe)}) is not built`);
    return;
  }
  await call('startFocusMonitoring()', q, 'startFocusMonitoring');
  const before = reported.length;
  const other = spawn(focusExe, ['stay'], { stdio: 'ignore' });
  const focus = await waitFor(() => reported.slice(before).find(([name]) => name === 'FOCUS_WINDOW'), { timeoutMs: 10000, what: 'FOCUS_WINDOW' })
    .catch(() => null);
  other.kill();
  await call('stopFocusMonitoring()', q, 'stopFocusMonitoring');
  fact('another window took the focus', focus ? `reported FOCUS_WINDOW ${JSON.stringify(focus[1])}` : 'not reported within 10 s',
    { reported: focus ? focus[1] : null });
}

function loadHelper() {
  try {
    return { helper: require(helperPath) };
  } catch (e) {
    return { why: `${path.basename(helperPath)} cannot be loaded (${e.message.split('\n')[0]})` };
  }
}

// The window as Electron's getNativeWindowHandle() hands it out: its handle
// in this host's pointer size, little-endian, which the package reads.
function nativeWindowHandle(hwnd) {
  const b = Buffer.alloc(POINTER_BYTES[process.arch]);
  b.writeUInt32LE(hwnd, 0);
  return b;
}

// The exports that need the test helper add-on's exam window, and why.
const NEEDS_WINDOW = {
  setRendererReference: 'it needs an exam window, which the test helper add-on makes',
  lockMouseToQuorvane: 'mouse confinement needs an exam window, which the test helper add-on makes',
  unlockMouseFromQuorvane: 'mouse confinement needs an exam window, which the test helper add-on makes',
  startMSAABlocking: 'accessibility blocking needs an exam window and this thread\u2019s messages pumped, both by the test helper add-on',
  stopMSAABlocking: 'accessibility blocking needs an exam window and this thread\u2019s messages pumped, both by the test helper add-on',
};

async function run(q, format) {
  const { heading, call, fact, skip } = format;
  heading('Lockdown');
  const reported = [];
  await call('init(callback)', q, 'init', [function recordEvent(name, payload) { reported.push([name, payload]); }]);
  const { helper, why } = loadHelper();
  if (helper) {
    const examWindow = helper.windows.create(40, 40, 320, 200);
    await call('setRendererReference(window)', q, 'setRendererReference', [nativeWindowHandle(examWindow)]);
    await call('lockShortcutKeys()', q, 'lockShortcutKeys');
    await call('lockMouseToQuorvane()', q, 'lockMouseToQuorvane');
    if (fs.existsSync(observerExe)) await pressKeys(helper, reported, format);
    else fact('keys pressed', `skipped: what passes the lock is seen only by a window of another process, and ${path.relative(buildDir, observerExe)} is not built`);
    await accessibility(q, helper, examWindow, format);
    await call('unlockMouseFromQuorvane()', q, 'unlockMouseFromQuorvane');
    helper.windows.close(examWindow);
  } else {
    // Without the helper nothing presses keys, no window stands in for the
    // exam window, and nothing pumps this thread's messages.
    fact('keys pressed', `skipped: pressing them needs SendInput from the test helper add-on, and ${why}; what passes the lock is seen only by an observer window in another process`);
    fact('mouse confinement', `skipped: it needs an exam window, which the test helper add-on makes, and ${why}`);
    fact('accessibility blocking', `skipped: it needs an exam window and this thread's messages pumped, both by the test helper add-on, and ${why}`);
    for (const [name, needs] of Object.entries(NEEDS_WINDOW)) skip(name, `${needs}, and ${why}`);
    await call('lockShortcutKeys()', q, 'lockShortcutKeys');
  }
  await call('unlockShortcutKeys()', q, 'unlockShortcutKeys');
  await call('unlockShortcutKeys() again', q, 'unlockShortcutKeys');
  await focusWatch(q, reported, format);
  await call('cleanup()', q, 'cleanup');
}

module.exports = { run, verdict, NEEDS_WINDOW };
