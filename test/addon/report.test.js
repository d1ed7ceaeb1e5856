'use strict';
// The main job's report (examples/report.js) run through the package: its
// --json document parsed and held against what happened (every call in
// order with its arguments and result, the package's exports called or
// named with the reason they are not, the lockdown's facts: each key of the
// lock blocked and reported by its name, Tab alone passed, accessibility
// queries refused while blocking, the foreground event), and its text form.
// And on a machine with the package but not the test helper, it still runs
// everything that needs no injected input and says what it skipped and why.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { root, buildDir, loadHelper } = require('./support');
const { windowsBuild } = require('../../scripts/builds');
const { POINTER_BYTES } = require('../../lib/window-handle');
const format = require('../../examples/report/format');
const { MATERIAL } = require('../../examples/report/vmdetect');
const { NEEDS_WINDOW } = require('../../examples/report/lockdown');
const { rawDataRequests, shortcutKeys } = require('../../scripts/facts');

const quorvane = require(root);
const REQUESTS = rawDataRequests();
const SHELL_EXPORTS = ['terminateExplorer', 'startExplorerMonitoring', 'startExplorer'];

// Runs the report in a host of its own, its output in a file, and gives
// what it printed.
async function run(script, args) {
  const dir = fs.mkdtempSync(path.join(buildDir, 'report-run-'));
  try {
    const out = path.join(dir, 'stdout.txt');
    const fd = fs.openSync(out, 'w');
    let code;
    try {
      const child = spawn(process.execPath, [script, ...args], { stdio: ['ignore', fd, fd] });
      code = await new Promise((resolve) => child.once('exit', resolve));
    } finally {
      fs.closeSync(fd);
    }
    const text = fs.readFileSync(out, 'utf8');
    assert.equal(code, 0, `the report exits 0; it printed:\n${text}`);
    return text;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The --json document, found as any reader finds it (after the add-on's
// diagnostics, if any), with lookups by section and label.
async function report(script) {
  const { before, document } = format.parseReport(await run(script, ['--json']));
  const section = (title) => {
    const s = document.sections.find((x) => x.title === title);
    assert.ok(s, `a section ${title}`);
    return s.entries;
  };
  const entry = (title, label, kind) => {
    const found = section(title).filter((e) => e.label === label && (!kind || e.kind === kind));
    assert.equal(found.length, 1, `one ${kind || 'entry'} "${label}" in ${title}`);
    return found[0];
  };
  const calls = document.sections.flatMap((s) => s.entries).filter((e) => e.kind === 'call');
  return { before, document, section, entry, calls };
}

const SECTIONS = ['Environment', 'Virtual-environment evidence (detectVM)', 'System information (getSystemInfo)',
  'Library-load guard', 'Desktop and process control', 'Sleep prevention', 'Lockdown', 'Exports not called'];

// Each row of the lock, pressed: only its modifier reaches the window.
const MODIFIER_NAMES = { alt: 'Alt', ctrl: 'Ctrl' };
const LOCKED = shortcutKeys().map(({ what, name, modifier }) =>
  ({ what, name, modifiers: modifier ? [`${MODIFIER_NAMES[modifier]} down`, `${MODIFIER_NAMES[modifier]} up`] : [] }));

// The shape every document has, whatever the machine.
function checkShape(document) {
  assert.equal(document[format.DOCUMENT_KEY], format.DOCUMENT_VERSION);
  assert.deepEqual(Object.keys(document), [format.DOCUMENT_KEY, 'host', 'package', 'sections']);
  assert.deepEqual(document.host, { node: process.version, platform: process.platform, arch: process.arch });
  assert.deepEqual(document.package, { exports: Object.keys(quorvane) }, 'the exports as the package has them');
  assert.deepEqual(document.sections.map((s) => s.title), SECTIONS);
  for (const s of document.sections) {
    assert.deepEqual(Object.keys(s), ['title', 'entries']);
    for (const e of s.entries) {
      assert.deepEqual(Object.keys(e), format.ENTRY_KEYS[e.kind], `${s.title}: ${JSON.stringify(e).slice(0, 200)}`);
      // Labels are the same in every run: timings are in fields of their own.
      assert.doesNotMatch(e.label, /\d\s*ms\b/, `${s.title}: label ${e.label}`);
      if (e.kind === 'call') assert.ok(typeof e.ms === 'number' && e.ms >= 0, `${e.label}: ms a number`);
    }
  }
  // Each export is called or named as not called, with its reason.
  const called = new Set(document.sections.flatMap((s) => s.entries).filter((e) => e.kind === 'call' && e.on === 'package').map((e) => e.call));
  const leftOut = document.sections.at(-1).entries;
  assert.ok(leftOut.every((e) => e.kind === 'left-out' && e.text.length > 0 && !called.has(e.label)));
  assert.deepEqual([...called, ...leftOut.map((e) => e.label)].sort(), Object.keys(quorvane).sort());
  return Object.fromEntries(leftOut.map((e) => [e.label, e.text]));
}

// The README documents each kind of entry with its keys, as the report makes them.
test('the README documents the report document\'s entries with their keys', () => {
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  for (const [kind, keys] of Object.entries(format.ENTRY_KEYS)) {
    assert.ok(readme.includes(`| \`${kind}\` | ${keys.map((k) => `\`${k}\``).join(', ')} |`), `README row for ${kind}: ${keys}`);
  }
});

test('the JSON document holds every call in order with its arguments and result', async () => {
  const { before, document, section, entry, calls } = await report(path.join(root, 'examples', 'report.js'));
  const notCalled = checkShape(document);
  assert.deepEqual(Object.keys(notCalled), SHELL_EXPORTS, 'only the shell\'s exports are not called');
  for (const why of Object.values(notCalled)) assert.match(why, /shell running as it found it/);

  // Through the package: all its exports, its own detectVMAsync, and its
  // reading of a Buffer for setRendererReference.
  assert.deepEqual(entry('Environment', 'exports').value, Object.keys(quorvane).length);
  assert.equal(entry('Environment', 'stopProcessMonitoring()').result, null, 'undefined as null');
  assert.equal(entry('Environment', 'isRDPSession()').result, quorvane.isRDPSession());
  const vm = entry('Virtual-environment evidence (detectVM)', 'detectVM()');
  assert.deepEqual(entry('Virtual-environment evidence (detectVM)', 'detectVMAsync()').result, vm.result);
  assert.equal(entry('Virtual-environment evidence (detectVM)', 'detectVMAsync() against detectVM()').value, true);
  const renderer = entry('Lockdown', 'setRendererReference(window)');
  assert.equal(renderer.result, true, 'the package read the Buffer as the window');
  assert.equal(renderer.args.length, 1);
  assert.equal(Buffer.from(renderer.args[0].buffer, 'hex').length, POINTER_BYTES[process.arch]);

  // Evidence: the found leaves of each probe (a leaf is found unless it is
  // null, false, "" or []), and the raw tables every machine has shown as
  // material, never found.
  const vmSection = section('Virtual-environment evidence (detectVM)');
  const leaves = (value, at) => (value && typeof value === 'object' && !Array.isArray(value)
    ? Object.entries(value).flatMap(([k, v]) => leaves(v, `${at}.${k}`)) : [[at.slice(1), value]]);
  const empty = (v) => v === null || v === false || v === '' || (Array.isArray(v) && v.length === 0);
  for (const [probe, findings] of Object.entries(vm.result)) {
    const e = vmSection.find((x) => x.label === probe);
    if (MATERIAL[probe]) {
      assert.equal(e.kind, 'material', probe);
    } else {
      assert.equal(e.kind, 'evidence', probe);
      const found = leaves(findings, '').filter(([, v]) => !empty(v)).map(([p]) => `${probe}.${p}`);
      assert.deepEqual(e.found, found, probe);
    }
  }
  assert.equal(entry('Virtual-environment evidence (detectVM)', 'rawData').kind, 'material', 'the raw tables are no evidence');

  // Every request of getSystemInfo, each a call of its own, numbers as numbers.
  const si = calls.filter((c) => c.on === 'getSystemInfo()');
  assert.deepEqual(si.map((c) => c.call), [...REQUESTS, 'getLoadedDLLs']);
  assert.deepEqual(Object.keys(entry('System information (getSystemInfo)', 'getSystemInfo()').result), REQUESTS);
  const screen = entry('System information (getSystemInfo)', 'getGraphicsRawData()').result.displayRawData;
  assert.ok(screen.every((d) => typeof d.dmPelsWidth === 'number'), JSON.stringify(screen));

  // A repeated call keeps both answers, in order.
  const guard = section('Library-load guard').filter((e) => e.call === 'checkHookIntegrity').map((e) => e.result);
  assert.deepEqual(guard, [false, true], 'checkHookIntegrity before and after hooking');

  // The stand-in process: what it is, and its exit code, explained.
  assert.match(entry('Desktop and process control', 'stand-in process').text, /copy of the fixture program idle_process\.exe.*Grammarly\.Desktop\.exe/);
  assert.equal(entry('Desktop and process control', 'stand-in exit code', 'value').value, 1,
    'the add-on ends a process with exit code 1');
  assert.match(entry('Desktop and process control', 'stand-in exit code', 'note').text, /ends a process with/);

  // Sleep: Windows grants a power request; Wine has none, and the report says so.
  const held = entry('Sleep prevention', 'preventSleep()', 'call').result;
  const powerNote = section('Sleep prevention').filter((e) => e.kind === 'note');
  if (loadHelper().desktop.isWine()) {
    assert.equal(held, false, 'Wine has no power requests');
    assert.equal(powerNote.length, 1);
    assert.match(powerNote[0].text, /Wine has no power requests/);
  } else {
    assert.equal(held, true);
    assert.deepEqual(powerNote, []);
  }
  // The add-on's diagnostics come before the document, exactly as printed:
  // with a request held, the second preventSleep writes its line.
  assert.equal(before, held ? 'Power request already exists' : '');

  const lock = (label) => entry('Lockdown', label);
  assert.equal(lock('lockShortcutKeys()').result, true);
  for (const k of LOCKED) {
    const row = lock(`pressed ${k.what}`).value;
    assert.equal(row.reachedWindow, false, `${k.what} did not reach the other process\'s window`);
    assert.deepEqual(row.reported, [k.name, k.name], `${k.what}: press and release reported by name`);
    assert.deepEqual(row.windowGot, k.modifiers, `${k.what}: only its modifiers reached the window`);
    assert.equal(row.verdict, `blocked, reported ${k.name} ×2`);
  }
  const tab = lock('pressed Tab alone').value;
  assert.equal(tab.reachedWindow, true, 'Tab alone reached the window');
  assert.deepEqual(tab.reported, []);
  assert.deepEqual(tab.windowGot, ['Tab down', 'Tab up']);
  assert.equal(tab.verdict, 'passed');

  const answer = loadHelper().windows.queryAnswer;
  assert.deepEqual([lock('WM_GETOBJECT before blocking').value, lock('WM_GETOBJECT while blocking').value,
    lock('WM_GETOBJECT after blocking').value], [answer, 0, answer]);
  assert.equal(lock('WM_GETOBJECT before blocking').text, `answered 0x${answer.toString(16)}`);
  assert.equal(lock('startMSAABlocking()').result, true);

  const focus = lock('another window took the focus').value;
  assert.equal(focus.reported && focus.reported.processName, 'foreground_window.exe', JSON.stringify(focus));
  assert.equal(lock('unlockShortcutKeys()').result, true);
  assert.equal(lock('unlockShortcutKeys() again').result, false);
});

test('the text report starts at its title, counts the package\'s exports and marks no raw table as found', async () => {
  const text = await run(path.join(root, 'examples', 'report.js'), []);
  assert.match(text, /^Quorvane native add-on report\r?\n/);
  assert.match(text, new RegExp(`^ {2}exports +${Object.keys(quorvane).length} functions$`, 'm'));
  const raw = text.split(/\r?\n/).filter((l) => /^\s*[*-]?\s*raw(RSMB|Firmware|Data)\b/.test(l));
  assert.ok(raw.length >= 3, raw.join('\n'));
  for (const l of raw) assert.doesNotMatch(l, /^\s*\*/, `not marked as found: ${l}`);
  for (const name of SHELL_EXPORTS) assert.match(text, new RegExp(`^ {2}${name} +not called: `, 'm'));
});


test('without the test helper add-on the report runs the rest and names what it skipped and why', async (t) => {
  // A copy of the report beside the package (its files as it ships them) and
  // the fixture programs, as on a machine that has no test helper.
  const dir = fs.mkdtempSync(path.join(buildDir, 'report-bare-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const pkg = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  for (const file of ['package.json', ...pkg.files]) {
    if (fs.existsSync(path.join(root, file))) fs.cpSync(path.join(root, file), path.join(dir, file), { recursive: true });
  }
  fs.cpSync(path.join(root, 'examples'), path.join(dir, 'examples'), { recursive: true });
  fs.cpSync(path.join(__dirname, 'support.js'), path.join(dir, 'test', 'addon', 'support.js'));
  fs.cpSync(path.join(root, 'scripts', 'builds.js'), path.join(dir, 'scripts', 'builds.js'));
  // The fact tables the report reads.
  fs.cpSync(path.join(root, 'scripts', 'facts.js'), path.join(dir, 'scripts', 'facts.js'));
  fs.cpSync(path.join(root, 'src'), path.join(dir, 'src'),
    { recursive: true, filter: (f) => fs.statSync(f).isDirectory() || f.endsWith('.inc') });
  const copy = windowsBuild(process.arch, dir).dir;
  fs.cpSync(path.join(buildDir, 'fixtures'), path.join(copy, 'fixtures'), { recursive: true });
  assert.equal(fs.existsSync(path.join(copy, 'quorvane_test_helper.node')), false);

  const { document, entry, section } = await report(path.join(dir, 'examples', 'report.js'));
  const notCalled = checkShape(document);
  const why = /quorvane_test_helper\.node cannot be loaded \(Cannot find module/;
  for (const [label, needs] of [['keys pressed', /SendInput .*observer window in another process/],
    ['mouse confinement', /exam window/], ['accessibility blocking', /messages pumped/]]) {
    const { text } = entry('Lockdown', label);
    assert.match(text, /^skipped: /, label);
    assert.match(text, needs, label);
    assert.match(text, why, `${label} says why`);
  }
  assert.deepEqual(Object.keys(notCalled).sort(), [...SHELL_EXPORTS, ...Object.keys(NEEDS_WINDOW)].sort(),
    'the shell\'s exports and those that need the exam window are not called');
  for (const name of Object.keys(NEEDS_WINDOW)) assert.match(notCalled[name], why, `${name} says why`);
  assert.equal(section('Lockdown').some((e) => e.label.startsWith('pressed ')), false, 'no key reported as pressed');
  assert.equal(entry('Lockdown', 'lockShortcutKeys()').result, true, 'the lock itself still runs');
  assert.equal(entry('Lockdown', 'unlockShortcutKeys()').result, true);
  assert.equal(entry('Lockdown', 'another window took the focus').value.reported.processName, 'foreground_window.exe',
    'the focus watch needs no helper');
  assert.equal(entry('Desktop and process control', 'startGrammarlyMonitoring()').result, 0);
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
