'use strict';
// WMI under concurrency: every session of the process takes turns, a blocking
// detectVM goes ahead of queued requests and waits within its bound, and no
// request holds the process's exit. Each case runs in a child host under a
// hard time limit, so that a hang fails the case instead of the stage (a case
// that holds a session has a limit below the helper's 60 s hold): Wine's
// WMI provider deadlocks or crashes when two threads use it at once.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { addonPath, buildDir } = require('./support');
const { detectionKeys } = require('../../scripts/facts');

const helperPath = path.join(buildDir, 'quorvane_test_helper.node');

// The longest a session holds the WMI turn, and so the longest a main-thread
// detectVM waits for it: the session budget (5 s) and 2 s to open and close.
const TURN_HOLD_MS = 7000;
// Every request settles within this long of being made, its time queued
// included: the wait for its turn (twice the hold) and its own session.
const REQUEST_SETTLE_MS = 3 * TURN_HOLD_MS + 1000;

// What every child script starts with: the add-on, the helper's WMI watch,
// a wait for a condition with a deadline, and the check of each kind of
// request's result (a WMI column read, not just an object).
const BASE = `
  const { performance } = require('node:perf_hooks');
  const fs = require('node:fs');
  const report = (value) => fs.writeFileSync(process.env.QV_REPORT, JSON.stringify(value));
`;
const PRELUDE = BASE + `
  const m = require(${JSON.stringify(addonPath)});
  const watch = require(${JSON.stringify(helperPath)}).wmiWatch;
  async function until(cond, ms, what) {
    const end = performance.now() + ms;
    while (!cond()) {
      if (performance.now() > end) throw new Error('timed out waiting for ' + what);
      await new Promise((r) => setTimeout(r, 5));
    }
  }
  const REQUESTS = {
    getCpuRawData: (r) => typeof r.descriptionRawData === 'string',
    getOsInfoRawData: (r) => /Windows/.test(r.distroRawData),
    getSystemRawData: (r) => typeof r.computerSytemProduct.Name === 'string',
    getProcessesRawData: (r) => r.length > 0 && typeof r[0].Name === 'string',
    getGraphicsRawData: (r) => r.displayRawData.length > 0,
    getFsSizeRawData: (r) => r.some((d) => d.Caption === 'C:'),
    getBatteryRawData: (r) => typeof r === 'object' && r !== null,
    getWifiConnectionsRawData: (r) => r.networkAdapters.length > 0,
    getLoadedDLLs: (r) => r.length > 0,
    getRegistryRawData: (r) => 'secureBoot' in r,
  };
  const mainThread = watch.threadId();
  const sessionsOf = (thread) => (watch.tally()[thread] || { sessions: 0, objects: 0 });
  // Each session's COM work runs on a thread of its own: every session, in
  // the order they opened, with its thread and the rows WMI gave it.
  const sessionEntries = () => watch.sessions();
  if (!watch.install(${JSON.stringify(addonPath)})) throw new Error('the WMI watch is not installed');
`;

// Runs the script in a child host; its report (JSON) and how it ended.
function runChild(t, body, { timeoutMs, prelude = PRELUDE }) {
  const dir = fs.mkdtempSync(path.join(buildDir, 'turns-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const script = path.join(dir, 'child.js');
  fs.writeFileSync(script, prelude + body);
  const reportFile = path.join(dir, 'report.json');
  const outFile = path.join(dir, 'out.txt');
  const fd = fs.openSync(outFile, 'w');
  const started = process.hrtime.bigint();
  const run = spawnSync(process.execPath, [script], {
    stdio: ['ignore', fd, fd], timeout: timeoutMs, env: { ...process.env, QV_REPORT: reportFile },
  });
  const elapsedMs = Number(process.hrtime.bigint() - started) / 1e6;
  fs.closeSync(fd);
  const output = fs.readFileSync(outFile, 'latin1');
  const timedOut = run.error !== undefined && run.error.code === 'ETIMEDOUT';
  assert.ok(!timedOut, `the child host ended within ${timeoutMs} ms (it hung); output:\n${output}`);
  const report = fs.existsSync(reportFile) ? JSON.parse(fs.readFileSync(reportFile, 'utf8')) : null;
  return { status: run.status, report, output, elapsedMs };
}

test('two requests at once on the first WMI use both resolve with their data', (t) => {
  const { status, report, output } = runChild(t, `
    (async () => {
      const si = m.getSystemInfo();
      const [cpu, os] = await Promise.all([si.getCpuRawData(), si.getOsInfoRawData()]);
      report({ cpu: REQUESTS.getCpuRawData(cpu), os: REQUESTS.getOsInfoRawData(os) });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 30000 });
  assert.equal(status, 42, output);
  assert.deepEqual(report, { cpu: true, os: true });
});

test('a request and detectVM at once on the first WMI use: both get their rows', (t) => {
  const { status, report, output } = runChild(t, `
    (async () => {
      const pending = m.getSystemInfo().getCpuRawData();
      const result = m.detectVM();
      const cpu = await pending;
      report({ cpu: REQUESTS.getCpuRawData(cpu), keys: Object.keys(result).length,
               sessions: sessionEntries() });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 30000 });
  assert.equal(status, 42, output);
  assert.equal(report.cpu, true);
  assert.equal(report.keys, 9);
  assert.equal(report.sessions.length, 2, 'the request and detectVM opened a session each');
  for (const s of report.sessions) assert.ok(s.objects > 0, 'and WMI gave each its rows');
  assert.equal(output, '', 'neither missed its turn');
});

test('the requests run on one named thread of the add-on, the same for every request', (t) => {
  const { status, report, output } = runChild(t, `
    (async () => {
      const si = m.getSystemInfo();
      await Promise.all([si.getOsInfoRawData(), si.getCpuRawData(), si.getRegistryRawData()]);
      const named = (watch.threadNames() || []).filter((e) => e.name === 'quorvane raw-data requests');
      // The threads that checked their apartment for a session: the sessions' callers.
      const callers = Object.entries(watch.tally())
        .filter(([, e]) => e.sessions === 0 && e.apartments + e.rejoined > 0).map(([t]) => Number(t));
      const sessionThreads = (watch.threadNames() || []).filter((e) => e.name === 'quorvane WMI session');
      report({ named, callers, sessions: sessionEntries(), sessionThreads, mainThread });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 30000 });
  assert.equal(status, 42, output);
  assert.equal(report.named.length, 1, 'one request thread, named');
  assert.deepEqual(report.callers, [report.named[0].thread], 'every request session opened on it');
  assert.notEqual(report.named[0].thread, report.mainThread);
  // Their WMI work ran on the session thread, which the request thread keeps.
  assert.equal(report.sessionThreads.length, 1, 'one session thread, named, kept while the request thread serves');
  assert.equal(report.sessions.length, 2, 'the two WMI requests');
  for (const s of report.sessions) assert.equal(s.thread, report.sessionThreads[0].thread);
});

test('the request thread enters its COM apartment once; each request session finds it entered', (t) => {
  const { status, report, output } = runChild(t, `
    (async () => {
      const si = m.getSystemInfo();
      const names = ['getOsInfoRawData', 'getCpuRawData', 'getBatteryRawData', 'getSystemRawData'];
      const answered = [];
      for (let round = 0; round < 2; round++) {
        for (const name of names) answered.push(REQUESTS[name](await si[name]()));
      }
      const named = (watch.threadNames() || []).filter((e) => e.name === 'quorvane raw-data requests');
      report({ answered, thread: named.length === 1 ? sessionsOf(named[0].thread) : null,
               sessions: sessionEntries().length });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 30000 });
  assert.equal(status, 42, output);
  assert.deepEqual(report.answered, Array(8).fill(true), 'every request answered with its data');
  assert.ok(report.thread, 'the request thread was found by its name');
  assert.equal(report.sessions, 8, 'a session per request');
  assert.equal(report.thread.apartments, 1, 'one apartment for the thread\'s life');
  assert.equal(report.thread.rejoined, 8, 'each session\'s own CoInitializeEx found it');
});

test('each request and detectVM connect only the WMI namespaces they query, each once', (t) => {
  const CIMV2 = 'ROOT\\CIMV2';
  const WMI = 'ROOT\\WMI';
  // What each asks WMI, by namespace: connections made and queries sent.
  const expected = {
    getCpuRawData: { connects: { [CIMV2]: 1 }, queries: { [CIMV2]: 1 } },
    getOsInfoRawData: { connects: { [CIMV2]: 1 }, queries: { [CIMV2]: 1 } },
    getSystemRawData: { connects: { [CIMV2]: 1 }, queries: { [CIMV2]: 2 } },
    getProcessesRawData: { connects: { [CIMV2]: 1 }, queries: { [CIMV2]: 1 } },
    getGraphicsRawData: { connects: { [WMI]: 1 }, queries: { [WMI]: 2 } },
    getFsSizeRawData: { connects: { [CIMV2]: 1 }, queries: { [CIMV2]: 1 } },
    getBatteryRawData: { connects: { [CIMV2]: 1 }, queries: { [CIMV2]: 1 } },
    getWifiConnectionsRawData: { connects: { [CIMV2]: 1 }, queries: { [CIMV2]: 1 } },
    getLoadedDLLs: { connects: {}, queries: {} },
    getRegistryRawData: { connects: {}, queries: {} },
    detectVM: { connects: { [CIMV2]: 1 }, queries: { [CIMV2]: 3 } },
  };
  const { status, report, output } = runChild(t, `
    // The counts of every thread together, and what one call added to them.
    const totals = () => {
      const sum = { connects: {}, queries: {} };
      for (const entry of Object.values(watch.tally())) {
        for (const kind of ['connects', 'queries']) {
          for (const [ns, n] of Object.entries(entry[kind])) sum[kind][ns] = (sum[kind][ns] || 0) + n;
        }
      }
      return sum;
    };
    const added = (before, after) => {
      const out = { connects: {}, queries: {} };
      for (const kind of ['connects', 'queries']) {
        for (const [ns, n] of Object.entries(after[kind])) {
          if (n - (before[kind][ns] || 0) > 0) out[kind][ns] = n - (before[kind][ns] || 0);
        }
      }
      return out;
    };
    (async () => {
      const si = m.getSystemInfo();
      const seen = {};
      const answered = {};
      for (const name of Object.keys(REQUESTS)) {
        const before = totals();
        answered[name] = REQUESTS[name](await si[name]());
        seen[name] = added(before, totals());
      }
      const before = totals();
      answered.detectVM = Object.keys(m.detectVM()).length === ${detectionKeys().length};
      seen.detectVM = added(before, totals());
      report({ seen, answered });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 60000 });
  assert.equal(status, 42, output);
  for (const [name, ok] of Object.entries(report.answered)) assert.equal(ok, true, `${name} answered with its data`);
  assert.deepEqual(report.seen, expected);
});

test('1,000 requests at once, on first use and after it: every one resolves with its data, the host lives', (t) => {
  const { status, report, output } = runChild(t, `
    (async () => {
      const rounds = [];
      for (let round = 0; round < 2; round++) {
        const si = m.getSystemInfo();
        const names = Object.keys(REQUESTS);
        const asked = [];
        for (let i = 0; i < 1000; i++) asked.push(names[i % names.length]);
        const results = await Promise.all(asked.map((name) => si[name]()));
        rounds.push(results.filter((r, i) => REQUESTS[asked[i]](r)).length);
      }
      report({ rounds });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 100000 });
  assert.equal(status, 42, output);
  assert.deepEqual(report.rounds, [1000, 1000]);
});

// The session budget (5 s, counted once it has the turn) bounds every step of
// it, its locator and connects included.
const SESSION_BUDGET_MS = 5000;
const TIMED_OUT = 'Failed to create IWbemLocator object. Err code = 0x800705b4';

// The output's lines, checked as pairs of the locator time-out (the code's
// text is the system's: Windows has one for a time-out, Wine gives the
// fallback with the code); how many pairs.
function timeOutPairs(output) {
  const lines = output.split(/\r?\n/).filter((line) => line !== '');
  assert.equal(lines.length % 2, 0, output);
  for (let i = 0; i < lines.length; i += 2) {
    assert.equal(lines[i], TIMED_OUT, output);
    assert.match(lines[i + 1], /time-?out|0x800705b4/i, output);
  }
  return lines.length / 2;
}

test('detectVM while a request holds the WMI turn waits for it within its bound, then goes without WMI', (t) => {
  const { status, report, output } = runChild(t, `
    const sessions = () => sessionEntries().length;
    const objects = () => sessionEntries().reduce((n, e) => n + e.objects, 0);
    (async () => {
      watch.hold(1);
      const pending = m.getSystemInfo().getCpuRawData();
      await until(() => watch.held() === 1, 20000, 'the request session held');
      const before = sessions();
      const t0 = performance.now();
      const result = m.detectVM();
      const waitedMs = performance.now() - t0;
      const opened = sessions() - before;
      watch.hold(0);
      const cpu = await pending;
      // The turn is free again once the held thread is out of WMI: the next
      // call has its session and its rows.
      await until(() => watch.held() === 0, 20000, 'the held session released');
      const o0 = objects();
      m.detectVM();
      report({ waitedMs, opened, keys: Object.keys(result).length, cpu, after: objects() - o0 });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 40000 });
  assert.equal(status, 42, output);
  assert.equal(report.keys, 9, 'detectVM answered in full');
  assert.equal(report.opened, 0, 'no second session while the first holds the turn');
  // Two reports, nothing else: the request's session ran past its budget
  // inside its opening, and detectVM missed its turn, which the held thread
  // kept while it was inside WMI.
  assert.equal(timeOutPairs(output), 2, output);
  assert.ok(report.waitedMs >= TURN_HOLD_MS - 200, `it waited for the session in progress (${report.waitedMs} ms)`);
  assert.ok(report.waitedMs < TURN_HOLD_MS + 5000, `and no longer than its bound (${report.waitedMs} ms)`);
  assert.equal(typeof report.cpu.brandRawData, 'string', 'the held request settled');
  assert.equal(report.cpu.descriptionRawData, null, 'without its WMI column');
  assert.ok(report.after > 0, 'a later call gets its rows');
});

// A session that the system holds inside its locator or its connect, past
// its budget: its caller answers by the budget, empty, with the time-out
// pair; the held thread keeps the turn while it is inside WMI, so a request
// made behind it misses its turn and still settles within its bound.
for (const where of ['locator', 'connect']) {
  test(`a request whose session is held inside its ${where} answers by its budget; one behind it settles in time`, (t) => {
    const { status, report, output } = runChild(t, `
      (async () => {
        watch.hold(1, ${JSON.stringify(where)});
        const si = m.getSystemInfo();
        const t0 = performance.now();
        const first = si.getCpuRawData().then((r) => ({ ms: performance.now() - t0, r }));
        await until(() => watch.held() === 1, 20000, 'the request session held');
        const t1 = performance.now();
        const behind = si.getOsInfoRawData().then((r) => ({ ms: performance.now() - t1, r }));
        const answers = [await first, await behind];
        const stillHeld = watch.held();
        watch.hold(0);
        report({ answers, stillHeld });
        process.exitCode = 42;
      })();
    `, { timeoutMs: 60000 });
    assert.equal(status, 42, output);
    const [first, behind] = report.answers;
    t.diagnostic(`answered after ${Math.round(first.ms)} ms and ${Math.round(behind.ms)} ms`);
    assert.equal(report.stillHeld, 1, 'both answered while the session was still held');
    assert.ok(first.ms < SESSION_BUDGET_MS + 2000, `the held request answered by its budget (${first.ms} ms)`);
    assert.equal(typeof first.r.brandRawData, 'string');
    assert.equal(first.r.descriptionRawData, null, 'without its WMI column');
    assert.ok(behind.ms < REQUEST_SETTLE_MS, `the one behind settled in time (${behind.ms} ms)`);
    assert.equal(behind.r.distroRawData, null, 'without the turn');
    assert.equal(timeOutPairs(output), 2, 'one report each, nothing else');
  });
}

test('detectVM on the main thread whose session is held inside its connect answers by its budget', (t) => {
  const { status, report, output } = runChild(t, `
    (async () => {
      // The next session is the main thread's own: its thread is held.
      watch.hold(1, 'connect');
      const t0 = performance.now();
      const result = m.detectVM();
      const ms = performance.now() - t0;
      const stillHeld = watch.held();
      watch.hold(0);
      report({ ms, stillHeld, keys: Object.keys(result).length,
               objects: sessionEntries().reduce((n, e) => n + e.objects, 0) });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 40000 });
  assert.equal(status, 42, output);
  assert.equal(report.stillHeld, 1, 'it answered while its session was still held');
  assert.ok(report.ms < SESSION_BUDGET_MS + 3000, `by its budget (${report.ms} ms)`);
  assert.equal(report.keys, 9);
  assert.equal(report.objects, 0, 'without its WMI rows');
  assert.equal(timeOutPairs(output), 1, 'one report: its other queries did not claim the turn again');
});

test('a host whose request session is held inside WMI ends on its own soon after the request settled', (t) => {
  const { status, report, output, elapsedMs } = runChild(t, `
    (async () => {
      watch.hold(1);
      const t0 = performance.now();
      m.getSystemInfo().getCpuRawData().then((r) => {
        const settledMs = performance.now() - t0;
        process.on('exit', () => report({ settledMs, exitMs: performance.now() - t0,
                                          held: watch.held(), desc: r.descriptionRawData }));
      });
      await until(() => watch.held() === 1, 20000, 'the request session held');
      // Nothing else: the host's event loop ends once the request has settled.
    })();
  `, { timeoutMs: 40000 });
  assert.equal(status, 0, output);
  t.diagnostic(`settled after ${Math.round(report.settledMs)} ms, exit event at ${Math.round(report.exitMs)} ms, host ended after ${Math.round(elapsedMs)} ms`);
  assert.equal(report.held, 1, 'the session was still held at the end');
  assert.equal(report.desc, null);
  assert.ok(report.settledMs < SESSION_BUDGET_MS + 2000, `the request settled by its budget (${report.settledMs} ms)`);
  // The host's own start and end under Wine take a few seconds; the held
  // thread (60 s in the watch) holds none of it.
  assert.ok(elapsedMs < report.exitMs + 8000, `the host ended soon after (${elapsedMs} ms in all)`);
  assert.equal(timeOutPairs(output), 1, output);
});

test('detectVM with 500 requests queued goes ahead of them', (t) => {
  const { status, report, output } = runChild(t, `
    (async () => {
      await m.getSystemInfo().getOsInfoRawData();
      const si = m.getSystemInfo();
      const pending = [];
      for (let i = 0; i < 500; i++) pending.push(si.getOsInfoRawData());
      // The request thread works through them while the main thread waits here.
      const start = watch.order().length;
      await until(() => watch.order().length > start, 20000, 'a queued request in progress');
      const asked = watch.order().length;
      m.detectVM();
      // detectVM's session is the one of that time with more than one row (each
      // request's query gives one).
      const mine = sessionEntries().map((e, i) => ({ ...e, i })).filter((e) => e.i >= asked && e.objects > 1);
      const results = await Promise.all(pending);
      report({ between: mine.length === 1 ? mine[0].i - asked : null,
               mine: mine.length, settled: results.filter(REQUESTS.getOsInfoRawData).length });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 100000 });
  assert.equal(status, 42, output);
  assert.equal(report.mine, 1, 'detectVM opened one session and got its rows');
  // Request sessions opened after detectVM was called and before its own:
  // those of the time its first steps take (the firmware and PCI reads come
  // before its WMI session) and the one in progress when it claims the turn.
  // Queued behind the requests, it would come after all 500.
  assert.ok(report.between >= 0 && report.between < 250, `request sessions before detectVM's: ${report.between}`);
  assert.equal(report.settled, 500);
});

// In a child's async body: a Worker's detectVM holding the WMI turn inside
// its session (the watch holds its thread) once this returns; \`answered\`
// resolves with its key count, by the session's budget (its caller gives the
// held session up) or once the watch lets go, whichever comes first.
const HOLD_DETECTVM_IN_A_WORKER = `
      watch.hold(1);
      const holder = new Worker(\`
        const { parentPort } = require('node:worker_threads');
        const m = require(\${JSON.stringify(${JSON.stringify(addonPath)})});
        parentPort.postMessage('start');
        parentPort.postMessage(Object.keys(m.detectVM()).length);
      \`, { eval: true });
      await new Promise((resolve) => holder.once('message', resolve));
      const answered = new Promise((resolve) => holder.once('message', resolve));
      await until(() => watch.held() === 1, 20000, 'the detectVM session held');
`;


test('requests made while 4 Workers loop detectVM are not starved: each settles in time with its data', (t) => {
  const { status, report, output } = runChild(t, `
    const { Worker } = require('node:worker_threads');
    (async () => {
      const stop = new Int32Array(new SharedArrayBuffer(4));
      const workers = [];
      for (let i = 0; i < 4; i++) {
        workers.push(new Worker(\`
          const { parentPort, workerData } = require('node:worker_threads');
          const m = require(\${JSON.stringify(${JSON.stringify(addonPath)})});
          m.detectVM();
          parentPort.postMessage('looping');
          let calls = 1;
          while (Atomics.load(workerData, 0) === 0) { m.detectVM(); calls++; }
          parentPort.postMessage(calls);
        \`, { eval: true, workerData: stop }));
      }
      await Promise.all(workers.map((w) => new Promise((resolve) => w.once('message', resolve))));
      const counted = workers.map((w) => new Promise((resolve) => w.once('message', resolve)));
      const si = m.getSystemInfo();
      const settled = await Promise.all(Array.from({ length: 10 }, () => {
        const t0 = performance.now();
        return si.getOsInfoRawData().then((r) => ({ ms: performance.now() - t0, ok: REQUESTS.getOsInfoRawData(r) }));
      }));
      Atomics.store(stop, 0, 1);
      const calls = await Promise.all(counted);
      report({ settled, calls });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 90000 });
  assert.equal(status, 42, output);
  t.diagnostic(`settled after (ms): ${report.settled.map((r) => Math.round(r.ms))}; detectVM calls: ${report.calls}`);
  assert.deepEqual(report.settled.map((r) => r.ok), Array(10).fill(true), 'every request has its data');
  for (const { ms } of report.settled) assert.ok(ms < REQUEST_SETTLE_MS, `settled in ${ms} ms`);
  // The Workers went on calling while the requests ran, so the turn was contended.
  assert.ok(report.calls.every((n) => n > 1), `detectVM calls per Worker: ${report.calls}`);
  assert.ok(!/IWbemLocator/.test(output), 'no session missed its turn');
});

test('requests queued behind a held detectVM each settle in time, empty, each reporting its missed turn', (t) => {
  const { status, report, output } = runChild(t, `
    const { Worker } = require('node:worker_threads');
    (async () => {
${HOLD_DETECTVM_IN_A_WORKER}      const si = m.getSystemInfo();
      const settled = await Promise.all(Array.from({ length: 5 }, () => {
        const t0 = performance.now();
        return si.getOsInfoRawData().then((r) => ({ ms: performance.now() - t0, distro: r.distroRawData }));
      }));
      watch.hold(0);
      report({ settled, keys: await answered });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 60000 });
  assert.equal(status, 42, output);
  t.diagnostic(`settled after (ms): ${report.settled.map((r) => Math.round(r.ms))}`);
  for (const { ms, distro } of report.settled) {
    assert.ok(ms < REQUEST_SETTLE_MS, `settled in ${ms} ms`);
    assert.equal(distro, null, 'no WMI answer without the turn');
  }
  // Five missed turns, and the held detectVM's own session past its budget.
  assert.equal(timeOutPairs(output), 6, output);
  assert.equal(report.keys, 9, 'the held detectVM answered');
});

// process.exit with requests pending: queued in their thousands, or one held
// inside its session as a stuck provider would hold it.
for (const { name, code, body } of [
  {
    name: '1,000 requests queued',
    code: 13,
    body: `
      const si = m.getSystemInfo();
      for (let i = 0; i < 1000; i++) si.getProcessesRawData();
      setImmediate(() => process.exit(13));
    `,
  },
  {
    name: 'a request held inside its WMI session',
    code: 7,
    body: `
      (async () => {
        watch.hold(1);
        const si = m.getSystemInfo();
        for (let i = 0; i < 10; i++) si.getCpuRawData();
        await until(() => watch.held() === 1, 20000, 'the request session held');
        process.exit(7);
      })();
    `,
  },
  {
    name: 'a request whose session was given up inside its connect',
    code: 9,
    body: `
      (async () => {
        watch.hold(1, 'connect');
        const cpu = await m.getSystemInfo().getCpuRawData();
        if (watch.held() !== 1 || cpu.descriptionRawData !== null) throw new Error('not given up while held');
        process.exit(9);
      })();
    `,
  },
]) {
  test(`process.exit(${code}) with ${name} ends the host at once with that code`, (t) => {
    const { status, output, report, elapsedMs } = runChild(t, `
      process.on('exit', () => report({ exitMs: performance.now() }));
    ` + body, { timeoutMs: 30000 });
    assert.equal(status, code, output);
    t.diagnostic(`process.exit at ${Math.round(report.exitMs)} ms, host ended after ${Math.round(elapsedMs)} ms`);
    // The host's own start and end under Wine take a few seconds.
    assert.ok(elapsedMs < report.exitMs + 8000, `the host ended soon after process.exit (${elapsedMs} ms)`);
  });
}

test('a Worker that ends with requests pending drops them; the main thread\'s requests still resolve', (t) => {
  const { status, report, output } = runChild(t, `
    const { Worker } = require('node:worker_threads');
    (async () => {
      const worker = new Worker(\`
        const { parentPort } = require('node:worker_threads');
        const si = require(\${JSON.stringify(${JSON.stringify(addonPath)})}).getSystemInfo();
        for (let i = 0; i < 200; i++) si.getOsInfoRawData();
        parentPort.postMessage('queued');
      \`, { eval: true });
      await new Promise((resolve) => worker.once('message', resolve));
      await worker.terminate();
      const os = await m.getSystemInfo().getOsInfoRawData();
      report({ os: REQUESTS.getOsInfoRawData(os) });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 60000 });
  assert.equal(status, 42, output);
  assert.deepEqual(report, { os: true });
});

test('a Worker torn down while its request is held inside WMI ends within the join bound; the thread serves on', (t) => {
  const { status, report, output } = runChild(t, `
    const { Worker } = require('node:worker_threads');
    (async () => {
      watch.hold(1);
      const worker = new Worker(\`
        const { parentPort } = require('node:worker_threads');
        require(\${JSON.stringify(${JSON.stringify(addonPath)})}).getSystemInfo().getCpuRawData();
        parentPort.postMessage('asked');
      \`, { eval: true });
      await new Promise((resolve) => worker.once('message', resolve));
      await until(() => watch.held() === 1, 20000, "the Worker's request session held");
      // Its teardown stops the request thread, which does not end while held:
      // the wait for it is bounded, and the thread is kept as it is.
      await worker.terminate();
      const stillHeld = watch.held();
      watch.hold(0);
      const os = await m.getSystemInfo().getOsInfoRawData();
      report({ stillHeld, os: REQUESTS.getOsInfoRawData(os) });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 45000 });
  assert.equal(status, 42, output);
  assert.equal(report.stillHeld, 1, 'the Worker ended while its request was still held');
  assert.equal(report.os, true, 'the main thread\'s request is served afterwards');
});

test("a Worker's end while its request is held in WMI does not hold the main thread's first request", (t) => {
  const { status, report, output } = runChild(t, `
    const { Worker } = require('node:worker_threads');
    (async () => {
      watch.hold(1);
      const ending = new Int32Array(new SharedArrayBuffer(4));
      const worker = new Worker(\`
        const { parentPort, workerData } = require('node:worker_threads');
        require(\${JSON.stringify(${JSON.stringify(addonPath)})}).getSystemInfo().getCpuRawData();
        // Set just before the environment's teardown, which stops and joins
        // the request thread.
        process.on('exit', () => Atomics.store(workerData, 0, 1));
        parentPort.on('message', () => process.exit(0));
        parentPort.postMessage('asked');
      \`, { eval: true, workerData: ending });
      const exited = new Promise((resolve) => worker.once('exit', () => resolve(performance.now())));
      await new Promise((resolve) => worker.once('message', resolve));
      await until(() => watch.held() === 1, 20000, "the Worker's request session held");
      worker.postMessage('end');
      await until(() => Atomics.load(ending, 0) === 1, 20000, "the Worker's end");
      const t0 = performance.now();
      const pending = m.getSystemInfo().getOsInfoRawData();
      const callMs = performance.now() - t0;
      const endMs = (await exited) - t0;
      const stillHeld = watch.held();
      watch.hold(0);
      const os = await pending;
      report({ callMs, endMs, stillHeld, os: REQUESTS.getOsInfoRawData(os) });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 45000 });
  assert.equal(status, 42, output);
  assert.equal(report.stillHeld, 1, 'the request was still held when the Worker had ended');
  assert.ok(report.callMs < 1000, `the main thread's first request returned at once (${report.callMs} ms)`);
  assert.ok(report.endMs < 5000, `the Worker's end stopped waiting once the thread served on (${report.endMs} ms)`);
  assert.equal(report.os, true, "the main thread's request is served after the held one");
});

test('a request still waiting for its turn at the last teardown is withdrawn: the join ends at once', (t) => {
  const { status, report, output } = runChild(t, `
    const { Worker } = require('node:worker_threads');
    (async () => {
      // A Worker's detectVM holds the turn inside its session; the other
      // Worker's request waits for it on the request thread.
${HOLD_DETECTVM_IN_A_WORKER}      const asker = new Worker(\`
        const { parentPort } = require('node:worker_threads');
        require(\${JSON.stringify(${JSON.stringify(addonPath)})}).getSystemInfo().getOsInfoRawData();
        parentPort.postMessage('asked');
      \`, { eval: true });
      await new Promise((resolve) => asker.once('message', resolve));
      const named = () => (watch.threadNames() || []).filter((e) => e.name === 'quorvane raw-data requests');
      await until(() => named().length === 1, 20000, 'the request thread');
      const requestThread = named()[0].thread;
      const t0 = performance.now();
      await asker.terminate();
      const terminateMs = performance.now() - t0;
      const threadsLeft = named().length;
      // The withdrawn request went no further than its claim: no apartment
      // checked for it, no session.
      const requestApartments = sessionsOf(requestThread).rejoined;
      const sessions = sessionEntries().length;
      watch.hold(0);
      report({ terminateMs, threadsLeft, requestApartments, sessions, keys: await answered });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 45000 });
  assert.equal(status, 42, output);
  assert.ok(report.terminateMs < 5000, `the Worker ended without waiting out the turn (${report.terminateMs} ms)`);
  assert.equal(report.threadsLeft, 0, 'the request thread was joined');
  assert.equal(report.requestApartments, 0, 'the withdrawn request opened no session');
  assert.equal(report.sessions, 1, 'the held detectVM\'s is the only one');
  assert.equal(report.keys, 9, 'the held detectVM answered');
  // Its caller reports its own session if the budget ran out before the
  // watch let go; the withdrawn request reports nothing.
  assert.ok(timeOutPairs(output) <= 1, output);
});

test('Workers that make requests and end leave no handle or thread behind beyond what loading leaves', (t) => {
  const { status, report, output } = runChild(t, `
    const { Worker } = require('node:worker_threads');
    const helper = require(${JSON.stringify(helperPath)});
    const handles = () => helper.vmdetect.handleCount();
    const threads = () => helper.bench.processStats().threads;
    // Only Workers load the add-on here (it stays pinned once loaded), so
    // the request thread is started and joined with each Worker that asks.
    async function one(request) {
      const worker = new Worker(\`
        const { parentPort } = require('node:worker_threads');
        const si = require(\${JSON.stringify(${JSON.stringify(addonPath)})}).getSystemInfo();
        (\${request} ? si.getOsInfoRawData() : Promise.resolve({ distroRawData: 'Windows' }))
          .then((r) => parentPort.postMessage(/Windows/.test(r.distroRawData)));
      \`, { eval: true });
      const answered = await new Promise((resolve) => worker.once('message', resolve));
      await worker.terminate();
      return answered;
    }
    async function growth(request) {
      for (let i = 0; i < 3; i++) await one(request);
      const before = { handles: handles(), threads: threads() };
      let answered = 0;
      for (let i = 0; i < 20; i++) answered += (await one(request)) ? 1 : 0;
      return { handles: handles() - before.handles, threads: threads() - before.threads, answered };
    }
    (async () => {
      report({ loading: await growth(false), requesting: await growth(true) });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 100000, prelude: BASE });
  assert.equal(status, 42, output);
  assert.equal(report.requesting.answered, 20, "every Worker's request resolved");
  for (const what of ['handles', 'threads']) {
    assert.ok(report.requesting[what] <= report.loading[what],
      `${what} after 20 Workers: ${report.requesting[what]} more with a request each, ${report.loading[what]} without`);
  }
});

// The turn queue is the binary's own, so a second copy of it (another path)
// in one process is refused: the package's prebuilt copy after the build's.
// The same copy loaded again (a Worker, a cleared require cache) works.
test('a second copy of the binary refuses to load with a coded error; the first, and the same copy again, work', (t) => {
  const { prebuild } = require('../../lib/targets');
  const { root } = require('./support');
  const second = path.join(root, prebuild(`${process.platform}-${process.arch}`));
  assert.ok(fs.existsSync(second), `${second} is built`);
  const { status, report, output } = runChild(t, `
    const { Worker } = require('node:worker_threads');
    const first = ${JSON.stringify(addonPath)};
    (async () => {
      const m = require(first);
      let refused = null;
      try {
        require(${JSON.stringify(second)});
      } catch (error) {
        refused = { code: error.code, message: error.message, isError: error instanceof Error };
      }
      const os = await m.getSystemInfo().getOsInfoRawData();
      delete require.cache[first];
      const again = require(first);
      const worker = new Worker(\`
        const { parentPort } = require('node:worker_threads');
        const m = require(\${JSON.stringify(first)});
        m.getSystemInfo().getOsInfoRawData().then((r) => parentPort.postMessage(
          { keys: Object.keys(m).length, distro: r.distroRawData }));
      \`, { eval: true });
      const inWorker = await new Promise((resolve) => worker.once('message', resolve));
      report({ refused, distro: os.distroRawData, againKeys: Object.keys(again).length,
               againWorks: typeof again.isRDPSession() === 'boolean', inWorker });
      process.exitCode = 42;
    })();
  `, { timeoutMs: 40000, prelude: BASE });
  assert.equal(status, 42, output);
  assert.ok(report.refused, 'the second copy threw');
  assert.equal(report.refused.code, 'ERR_QUORVANE_SECOND_COPY');
  assert.equal(report.refused.isError, true);
  // Windows paths: the loaded copy's, as the system gives it (Wine: Z:\...).
  const tail = (p) => p.split(/[\\/]/).slice(-3).join('\\');
  assert.ok(report.refused.message.includes(tail(addonPath)), `it names the loaded copy: ${report.refused.message}`);
  assert.ok(report.refused.message.includes(tail(second)), `and itself: ${report.refused.message}`);
  assert.match(report.distro, /Windows/, 'the first copy still answers');
  assert.equal(report.againKeys, 29, 'the same copy loads again once its require cache entry is gone');
  assert.equal(report.againWorks, true);
  assert.deepEqual(report.inWorker, { keys: 29, distro: report.distro }, 'and in a Worker');
  assert.equal(output, '');
});
