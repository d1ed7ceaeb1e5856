'use strict';
// The value rules, run through the same converters the exports use.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadHelper } = require('./support');
const { runHost } = require('./desktop_support');

const { values } = loadHelper();

test('wide text reaches script with the same characters', () => {
  const cases = [
    ['', 'empty'],
    ['C:\\Windows\\System32\\kernel32.dll', 'ascii'],
    ['C:\\Users\\Zoë\\Café\\résumé.pdf', 'accented'],
    ['Ελληνικά и кириллица 中文 文件.txt', 'non-Latin'],
    ['emoji \u{1F600} and \u{10FFFF}', 'surrogate pairs'],
  ];
  for (const [text, what] of cases) assert.equal(values.wideText(text), text, what);
});

test('an unpaired surrogate becomes U+FFFD', () => {
  assert.equal(values.wideText('a\uD800b'), 'a\uFFFDb');
  assert.equal(values.wideText('\uDC00'), '\uFFFD');
  assert.equal(values.wideText('end\uDBFF'), 'end\uFFFD');
});

test('numbers: unsigned 32-bit exact, 64-bit rounded, zero as absent', () => {
  assert.equal(values.unsigned32(0x80000000), 2147483648);
  assert.equal(values.unsigned32(4294967295), 4294967295);
  assert.equal(values.unsigned64(2n ** 64n - 1n), 18446744073709551616);
  assert.equal(values.unsigned64(2n ** 53n + 1n), 9007199254740992);
  assert.equal(values.zeroAsAbsent(0n), null);
  assert.equal(values.zeroAsAbsent(1n), 1);
});

test('a six-byte block becomes a Buffer of those bytes', () => {
  const b = values.bytes(['2', '252', '0', '0', '0', '255']);
  assert.ok(Buffer.isBuffer(b));
  assert.deepEqual([...b], [2, 252, 0, 0, 0, 255]);
});

test('lists keep their order; sets are byte-wise ordered without duplicates', () => {
  assert.deepEqual(values.textList([]), []);
  assert.deepEqual(values.textList(['b', 'a', 'b']), ['b', 'a', 'b']);
  assert.deepEqual(values.textSet([]), []);
  assert.deepEqual(values.textSet(['b', 'a', 'B']), ['B', 'a', 'b']);
  // Byte-wise on UTF-8: é (C3 A9) sorts after z, and duplicates collapse.
  assert.deepEqual(values.textSet(['é', 'z', 'a', 'z']), ['a', 'z', 'é']);
});

test('records keep key order; an absent optional text is null in its place', () => {
  const r = values.record('');
  assert.deepEqual(Object.keys(r), ['present', 'absent']);
  assert.equal(r.present, '');
  assert.equal(r.absent, null);
  assert.notEqual(values.record('x'), values.record('x'), 'every conversion is a fresh object');
});

// Results are made of own properties, as JSON.parse makes them: setters that
// script put on Object.prototype and Array.prototype do not run while a
// result or an event payload is built. In a host of its own: the named
// setters throw while the calls run; the indexed ones (an array's elements
// are set by the host's own script all the time) do what an assignment does
// and note the object they ran for.
test('setters on Object.prototype and Array.prototype run for no result, element or payload', () => {
  const run = runHost(`
    const path = require('node:path');
    const m = require(addonPath);
    const { spawn } = require('node:child_process');
    const fromFixture = ([name, payload]) => name === 'FOCUS_WINDOW' && payload && payload.processName === 'foreground_window.exe';
    const say = (line) => process.stdout.write(line + '\\n');
    // The host's own lazily loaded parts, loaded before the setters go in.
    void process.stdout;
    const settled = (promise) => {
      let timer;
      return Promise.race([
        promise.then((value) => ({ value }), (e) => ({ rejected: String(e) })),
        new Promise((resolve) => { timer = setTimeout(() => resolve({ unsettled: true }), 30000); }),
      ]).finally(() => clearTimeout(timer));
    };
    // Requests whose results change between two calls: compared by shape.
    const VOLATILE = ['getProcessesRawData', 'getFsSizeRawData', 'getLoadedDLLs'];
    const shape = (v) => (Array.isArray(v) ? v.map(shape) : Buffer.isBuffer(v) ? 'Buffer'
      : v && typeof v === 'object' ? Object.fromEntries(Object.keys(v).map((k) => [k, shape(v[k])])) : typeof v);
    const collect = async () => {
      const results = { detectVM: m.detectVM() };
      const info = m.getSystemInfo();
      results.requests = Object.keys(info);
      for (const name of results.requests) results[name] = await settled(info[name]());
      return results;
    };
    const comparable = (r) => Object.fromEntries(Object.entries(r).map(([k, v]) => [k, VOLATILE.includes(k) ? shape(v) : v]));
    const keys = new Set(['processName', 'executablePath', 'code']);
    let longest = 0;
    const walk = (v) => {
      if (!v || typeof v !== 'object' || Buffer.isBuffer(v)) return;
      if (Array.isArray(v)) { longest = Math.max(longest, v.length); v.forEach(walk); return; }
      for (const k of Object.keys(v)) { keys.add(k); walk(v[k]); }
    };
    (async () => {
      // The foreground watch and the window of another process that it
      // reports (the fixture raises the event itself: Wine never does), set
      // up before the setters: no part of the host's own runs under them.
      const events = [];
      m.init((name, payload) => events.push([name, payload]));
      m.startFocusMonitoring();
      const win = spawn(path.join(fixturesDir, 'foreground_window.exe'), ['stay'], { stdio: 'ignore', windowsHide: true });
      const exited = new Promise((resolve) => win.once('exit', resolve));
      const before = await collect();
      walk(before.detectVM);
      for (const name of before.requests) walk(before[name].value);
      const ranFor = new WeakSet();
      let named = 0;
      for (const k of keys) {
        Object.defineProperty(Object.prototype, k, { configurable: true, set() { named++; throw new Error('setter ' + k); } });
      }
      for (const proto of [Array.prototype, Object.prototype]) {
        for (let i = 0; i < longest; i++) {
          if (Object.getOwnPropertyDescriptor(proto, i)) continue;
          Object.defineProperty(proto, i, { configurable: true, set(value) {
            ranFor.add(this);
            Object.defineProperty(this, i, { value, writable: true, enumerable: true, configurable: true });
          } });
        }
      }
      let after, again, refused = [];
      try {
        after = await collect();
        // Payloads built meanwhile: the foreground watch reporting the
        // fixture's window, which raises the event again and again.
        events.length = 0;
        const deadline = Date.now() + 15000;
        while (!events.some(fromFixture) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 10));
        try { m.init(0); } catch (e) { refused.push(e.code); }
      } finally {
        for (const k of keys) delete Object.prototype[k];
        for (let i = 0; i < longest; i++) { delete Array.prototype[i]; delete Object.prototype[i]; }
      }
      m.stopFocusMonitoring();
      m.cleanup();
      win.kill();
      await exited;
      // The module object's exports, made anew by a fresh load, under setters
      // of their names (the loader itself sets other keys of its own).
      for (const k of Object.keys(m)) {
        Object.defineProperty(Object.prototype, k, { configurable: true, set() { named++; throw new Error('setter ' + k); } });
      }
      try {
        delete require.cache[addonPath];
        again = Object.keys(require(addonPath));
      } finally {
        for (const k of Object.keys(m)) delete Object.prototype[k];
      }
      const unsettled = before.requests.filter((k) => !('value' in before[k]) || !('value' in after[k]));
      const marked = [];
      const find = (v, where) => {
        if (!v || typeof v !== 'object') return;
        if (ranFor.has(v)) marked.push(where);
        if (!Buffer.isBuffer(v)) for (const k of Object.keys(v)) find(v[k], where + '.' + k);
      };
      find(after, 'results');
      events.forEach(([, payload], i) => find(payload, 'event ' + i));
      say(JSON.stringify({ named, marked: marked.slice(0, 5), unsettled, sameResults: JSON.stringify(comparable(after)) === JSON.stringify(comparable(before)),
        sameExports: JSON.stringify(again) === JSON.stringify(Object.keys(m)),
        focus: events.filter(fromFixture).slice(0, 1).map(([name, payload]) => [name, Object.keys(payload), payload.processName]), refused }));
    })().catch((e) => { say('failed: ' + (e && e.stack || e)); process.exitCode = 3; });
  `, { timeoutMs: 110000 });
  assert.equal(run.error, undefined, `the host did not end: ${run.stdout}`);
  assert.equal(run.status, 0, run.stdout);
  const outcome = JSON.parse(run.stdout);
  assert.deepEqual(outcome, {
    named: 0, marked: [], unsettled: [], sameResults: true, sameExports: true,
    focus: [['FOCUS_WINDOW', ['processName', 'executablePath'], 'foreground_window.exe']],
    refused: ['ERR_QUORVANE_INVALID_ARGUMENT'],
  });
});
