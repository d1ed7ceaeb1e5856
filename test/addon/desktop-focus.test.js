// The foreground watch with a window of another process. Wine never raises
// the foreground event itself, so the fixture window raises it for itself
// (NotifyWinEvent) after SetForegroundWindow; the event then reaches the
// hook out of context on the add-on's input thread, and the report comes
// through the event loop: nothing here pumps this thread's messages.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { loadAddon, loadHelper, waitFor, settle } = require('./support');
const { fixturesDir, start } = require('./desktop_support');

const m = loadAddon();
const helper = loadHelper();
const windowExe = path.join(fixturesDir, 'foreground_window.exe');
const events = [];
const running = [];

// Starts the window fixture; `raised()` counts the events it has raised.
async function startWindow(mode) {
  const p = await start(windowExe, [mode], { stdout: 'pipe' });
  let raised = 0;
  p.child.stdout.on('data', (chunk) => { raised += (String(chunk).match(/raised/g) || []).length; });
  p.raised = () => raised;
  running.push(p);
  return p;
}

const fromFixture = (e) => e[1] && e[1].processName === 'foreground_window.exe';

test.before(() => m.init((name, payload) => events.push([name, payload])));
test.after(async () => {
  m.stopFocusMonitoring();
  m.cleanup();
  await Promise.all(running.map((p) => p.end()));
});

test('stopFocusMonitoring without a hook does nothing', () => {
  assert.equal(m.stopFocusMonitoring(), undefined);
});

test("another process's window in the foreground is reported with its image name and path", async () => {
  assert.equal(m.startFocusMonitoring(), 0);
  const win = await startWindow('stay');
  await waitFor(() => events.some(fromFixture), { timeoutMs: 15000, what: 'a FOCUS_WINDOW event' });
  const [name, payload] = events.find(fromFixture);
  assert.equal(name, 'FOCUS_WINDOW');
  assert.deepEqual(Object.keys(payload), ['processName', 'executablePath']);
  assert.equal(payload.executablePath.toLowerCase(), windowExe.toLowerCase());
  // Every change is reported, also to the same window again.
  await waitFor(() => events.filter(fromFixture).length >= 3, { timeoutMs: 15000, what: 'repeated events' });
  await win.end();
});

test('a second start sets no second hook: one stop ends the reports', async () => {
  assert.equal(m.startFocusMonitoring(), 0, 'a hook is set already');
  assert.equal(m.stopFocusMonitoring(), undefined);
  await settle();
  events.length = 0;
  const win = await startWindow('stay');
  await waitFor(() => win.raised() >= 4, { timeoutMs: 15000, what: 'the fixture raising events' });
  await settle();
  assert.deepEqual(events, [], 'no hook is left');
  await win.end();
});

test('a window gone before the report gives window_no_longer_available', async () => {
  assert.equal(m.startFocusMonitoring(), 0);
  await settle();
  events.length = 0;
  // The fixture destroys its window, then raises the event for it.
  const win = await startWindow('vanish');
  await win.exited;
  await waitFor(() => events.length >= 1, { timeoutMs: 15000, what: 'the event of the vanished window' });
  assert.deepEqual(events[0], ['FOCUS_WINDOW', {
    processName: 'window_no_longer_available',
    executablePath: 'window_no_longer_available',
  }]);
  m.stopFocusMonitoring();
});

test("foreground changes among the add-on's own windows are not reported", async (t) => {
  if (helper.desktop.isWine()) {
    t.skip('Wine ignores WINEVENT_SKIPOWNPROCESS: it delivers the own process\'s foreground events');
    return;
  }
  assert.equal(m.startFocusMonitoring(), 0);
  await settle();
  events.length = 0;
  assert.equal(helper.desktop.raiseOwnForeground(), true);
  const win = await startWindow('stay');  // a later event from elsewhere, as a marker
  await waitFor(() => events.some(fromFixture), { timeoutMs: 15000, what: 'the marker event' });
  const own = path.basename(process.execPath).toLowerCase();
  assert.equal(events.some((e) => e[1].processName.toLowerCase() === own), false);
  await win.end();
  m.stopFocusMonitoring();
});
