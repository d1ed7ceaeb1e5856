'use strict';
// A short lockdown: the shortcut lock, mouse confinement and accessibility
// blocking switched on and off again. An Electron host pumps its main
// thread's messages by itself; plain node.exe does not, so the test helper
// add-on pumps them here, and it also presses the keys a user would press
// (with SendInput) and makes the window standing in for the exam window.
const path = require('node:path');
const { spawn } = require('node:child_process');

const buildDir = path.join(__dirname, '..', '..', 'build', 'win32');
const helperPath = path.join(buildDir, 'quorvane_test_helper.node');

const KEYS = [
  ['Alt+Tab', [[0x12], [0x09], [0x09, 'up'], [0x12, 'up']]],
  ['Ctrl+Esc', [[0x11], [0x1b], [0x1b, 'up'], [0x11, 'up']]],
  ['Print Screen', [[0x2c, 'ext'], [0x2c, 'up', 'ext']]],
  ['left Windows key', [[0x5b, 'ext'], [0x5b, 'up', 'ext']]],
  ['typed character "é"', [[{ unicode: 0xe9 }], [{ unicode: 0xe9 }, 'up']]],
  ['Tab alone', [[0x09], [0x09, 'up']]],
];

function toInput([key, ...opts]) {
  const base = typeof key === 'object' ? { ...key } : { vk: key };
  if (opts.includes('up')) base.up = true;
  if (opts.includes('ext')) base.extended = true;
  return base;
}

// Lets the pumped hooks run until cond() holds or the deadline passes.
async function until(helper, cond, ms = 3000) {
  const deadline = Date.now() + ms;
  while (!cond() && Date.now() < deadline) {
    helper.pump();
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  return cond();
}

async function run(addon, { heading, show, fact }) {
  heading('Lockdown');
  let helper;
  try {
    helper = require(helperPath);
  } catch (e) {
    fact('demonstration', `skipped: the test helper add-on is not built (${e.message})`);
    return;
  }
  const reported = [];
  addon.init((name, payload) => reported.push([name, payload]));
  const text = ([name, payload]) => `${name} ${typeof payload === 'string' ? payload : JSON.stringify(payload)}`;

  // Installed first, so called last: an F24 tap reaching it marks the end of each key sequence.
  helper.input.observeKeys();
  const examWindow = helper.windows.create(40, 40, 320, 200);
  show('setRendererReference(window)', addon.setRendererReference(examWindow));
  show('lockShortcutKeys()', addon.lockShortcutKeys());
  show('lockMouseToQuorvane()', addon.lockMouseToQuorvane());
  show('startMSAABlocking()', addon.startMSAABlocking());

  // Wine never sets the Alt bit on injected keys; the helper's marker hook
  // supplies it from the system's Alt state, as Windows would.
  helper.input.startAltMarker();
  for (const [what, keys] of KEYS) {
    const before = reported.length;
    helper.input.takeSeenKeys();
    helper.input.keys([...keys.map(toInput), { vk: 0x87 }, { vk: 0x87, up: true }]);
    await until(helper, () => helper.input.takeSeenKeys().some((k) => k.vk === 0x87 && (k.flags & 0x80)) || false);
    const got = reported.slice(before).map(text);
    fact(`pressed ${what}`, got.length ? got.join(', ') : 'passed, not reported');
  }
  helper.input.stopAltMarker();

  const query = helper.windows.send(examWindow, 0x3d, 0, -4);
  fact('WM_GETOBJECT to the window', query === 0 ? 'refused (0)' : `answered ${query}`);

  // Another application's window takes the foreground while the watch is on.
  // (Wine never raises the foreground event itself; the fixture's window
  // raises it for itself, as Windows would for it.)
  show('startFocusMonitoring()', addon.startFocusMonitoring());
  const before = reported.length;
  const other = spawn(path.join(buildDir, 'fixtures', 'foreground_window.exe'), ['stay'], { stdio: 'ignore' });
  const focused = await until(helper, () => reported.slice(before).some(([name]) => name === 'FOCUS_WINDOW'), 10000);
  other.kill();
  const focus = reported.slice(before).find(([name]) => name === 'FOCUS_WINDOW');
  fact('another window took the focus', focused ? text(focus) : 'not reported within 10 s');
  addon.stopFocusMonitoring();

  show('stopMSAABlocking()', addon.stopMSAABlocking());
  show('unlockMouseFromQuorvane()', addon.unlockMouseFromQuorvane());
  show('unlockShortcutKeys()', addon.unlockShortcutKeys());
  show('unlockShortcutKeys() again', addon.unlockShortcutKeys());
  addon.cleanup();
  helper.windows.close(examWindow);
}

module.exports = { run };
