'use strict';
// The main job's report (examples/report.js --json) says what the lockdown
// does: each key of the lock blocked and reported by its name, Tab alone
// passed, accessibility queries refused while blocking, the foreground event.
// And on a machine with the add-on but not the test helper, it still runs
// everything that needs no injected input and says what it skipped and why.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { root, buildDir, addonPath, loadHelper } = require('./support');
const { windowsBuild } = require('../../scripts/builds');

// Runs the report in a host of its own, its output in a file (the add-on's
// diagnostic lines, if any, come before the JSON), and parses the JSON.
async function report(script) {
  const dir = fs.mkdtempSync(path.join(buildDir, 'report-run-'));
  try {
    const out = path.join(dir, 'stdout.txt');
    const fd = fs.openSync(out, 'w');
    let code;
    try {
      const child = spawn(process.execPath, [script, '--json'], { stdio: ['ignore', fd, fd] });
      code = await new Promise((resolve) => child.once('exit', resolve));
    } finally {
      fs.closeSync(fd);
    }
    const text = fs.readFileSync(out, 'utf8');
    assert.equal(code, 0, `the report exits 0; it printed:\n${text}`);
    const start = text.search(/^\{/m);
    assert.ok(start >= 0, `the report printed JSON:\n${text}`);
    return JSON.parse(text.slice(start));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const SECTIONS = ['Environment', 'Virtual-environment evidence (detectVM)', 'System information (getSystemInfo)',
  'Library-load guard', 'Desktop and process control', 'Sleep prevention', 'Lockdown'];

const LOCKED = [
  { what: 'Alt+Tab', name: 'ALT_TAB_KEY', modifiers: ['Alt down', 'Alt up'] },
  { what: 'Alt+Esc', name: 'ALT_ESC_KEY', modifiers: ['Alt down', 'Alt up'] },
  { what: 'Ctrl+Esc', name: 'CTRL_ESC_KEY', modifiers: ['Ctrl down', 'Ctrl up'] },
  { what: 'Print Screen', name: 'PRINT_SCREEN', modifiers: [] },
  { what: 'left Windows key', name: 'WINDOWS_KEY', modifiers: [] },
  { what: 'right Windows key', name: 'WINDOWS_KEY', modifiers: [] },
  { what: 'typed character "é"', name: 'VK_PACKET', modifiers: [] },
];

test('the report shows each locked key blocked and reported, Tab passed, queries refused and the focus event', async () => {
  const r = await report(path.join(root, 'examples', 'report.js'));
  assert.deepEqual(Object.keys(r), SECTIONS);
  const lock = r.Lockdown;
  assert.equal(lock['lockShortcutKeys()'], true);
  for (const k of LOCKED) {
    const row = lock[`pressed ${k.what}`];
    assert.ok(row, `a row for ${k.what}`);
    assert.equal(row.reachedWindow, false, `${k.what} did not reach the other process's window`);
    assert.deepEqual(row.reported, [k.name, k.name], `${k.what}: press and release reported by name`);
    assert.deepEqual(row.windowGot, k.modifiers, `${k.what}: only its modifiers reached the window`);
    assert.equal(row.verdict, `blocked, reported ${k.name} ×2`);
  }
  const tab = lock['pressed Tab alone'];
  assert.equal(tab.reachedWindow, true, 'Tab alone reached the window');
  assert.deepEqual(tab.reported, []);
  assert.deepEqual(tab.windowGot, ['Tab down', 'Tab up']);
  assert.equal(tab.verdict, 'passed');

  const answer = `answered 0x${loadHelper().windows.queryAnswer.toString(16)}`;
  assert.equal(lock['WM_GETOBJECT before blocking'], answer);
  assert.equal(lock['startMSAABlocking()'], true);
  assert.equal(lock['WM_GETOBJECT while blocking'], 'refused (0)');
  assert.equal(lock['WM_GETOBJECT after blocking'], answer);

  const focus = lock['another window took the focus'];
  assert.equal(focus.reported && focus.reported.processName, 'foreground_window.exe', JSON.stringify(focus));
  assert.equal(lock['unlockShortcutKeys()'], true);
  assert.equal(lock['unlockShortcutKeys() again'], false);
});

test('without the test helper add-on the report runs the rest and names what it skipped and why', async (t) => {
  // A copy of the report beside the add-on and the fixture programs, as on a
  // machine that has no test helper.
  const dir = fs.mkdtempSync(path.join(buildDir, 'report-bare-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.cpSync(path.join(root, 'examples'), path.join(dir, 'examples'), { recursive: true });
  fs.cpSync(path.join(__dirname, 'support.js'), path.join(dir, 'test', 'addon', 'support.js'));
  fs.cpSync(path.join(root, 'scripts', 'builds.js'), path.join(dir, 'scripts', 'builds.js'));
  const copy = windowsBuild(process.arch, dir).dir;
  fs.cpSync(addonPath, path.join(copy, 'quorvane.node'));
  fs.cpSync(path.join(buildDir, 'fixtures'), path.join(copy, 'fixtures'), { recursive: true });
  assert.equal(fs.existsSync(path.join(copy, 'quorvane_test_helper.node')), false);

  const r = await report(path.join(dir, 'examples', 'report.js'));
  assert.deepEqual(Object.keys(r), SECTIONS, 'every section ran');
  const lock = r.Lockdown;
  for (const [label, needs] of [['keys pressed', /SendInput .*observer window in another process/],
    ['mouse confinement', /exam window/], ['accessibility blocking', /messages pumped/]]) {
    assert.match(lock[label], /^skipped: /, label);
    assert.match(lock[label], needs, label);
    assert.match(lock[label], /quorvane_test_helper\.node cannot be loaded \(Cannot find module/, `${label} says why`);
  }
  assert.equal(Object.keys(lock).some((k) => k.startsWith('pressed ')), false, 'no key reported as pressed');
  assert.equal(lock['lockShortcutKeys()'], true, 'the lock itself still runs');
  assert.equal(lock['unlockShortcutKeys()'], true);
  assert.equal(lock['another window took the focus'].reported.processName, 'foreground_window.exe', 'the focus watch needs no helper');
  assert.equal(r['Desktop and process control']['startGrammarlyMonitoring()'], 0);
});

// Each outcome of a press in words, the contradictions a faulty lock shows
// among them: a key that reached the window yet was reported says both.
test('a press verdict names what reached the window and what was reported', () => {
  const { verdict } = require('../../examples/report/lockdown');
  const cases = [
    [true, [], 'passed'],
    [true, ['ALT_TAB_KEY'], 'passed, reported ALT_TAB_KEY ×1'],
    [false, ['PRINT_SCREEN', 'PRINT_SCREEN'], 'blocked, reported PRINT_SCREEN ×2'],
    [false, [], 'blocked, not reported'],
    [null, ['WINDOWS_KEY'], 'unknown: the marker key did not reach the observer window in time'],
  ];
  for (const [reached, reported, words] of cases) assert.equal(verdict(reached, reported), words, JSON.stringify([reached, reported]));
});
