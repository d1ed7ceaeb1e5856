// Soak: many calls of each kind, with this process's memory, handle count and
// thread count before and after each phase. Flat is the goal; the growth is
// reported as a ratio of the figure before and as the difference.
// QV_BENCH_SCALE divides the counts (quick run); the default is the full soak.
'use strict';
const { loadAddon, loadHelper, count, heading, nowMs, waitFor } = require('./common');

const m = loadAddon();
const h = loadHelper();

function settle() {
  // Collect script garbage so that what is left is what the add-on holds.
  if (global.gc) for (let i = 0; i < 3; ++i) global.gc();
  h.pump();
  return h.bench.processStats();
}

// The growth over the whole phase, and over its second half alone: heaps
// grow to their working size during the first calls, so a leak shows as
// growth that goes on in the second half.
function report(label, n, before, after, ms, middle) {
  console.log(`${label} (${n}${ms ? `, ${(ms / 1000).toFixed(0)} s` : ''})`);
  const show = (what, key, unit, div) => {
    const r = after[key] / before[key];
    const diff = (a, b) => {
      const d = (a[key] - b[key]) / div;
      return `${d >= 0 ? '+' : ''}${d.toFixed(0)}${unit}`;
    };
    const half = middle ? `; second half ${diff(after, middle)}` : '';
    console.log(`  ${what.padEnd(56)} ${`x${r.toFixed(3)}`.padStart(7)}  of before  (${diff(after, before)}${half})`);
  };
  show('committed bytes', 'committedBytes', ' KB', 1024);
  show('working set', 'workingSet', ' KB', 1024);
  show('handles', 'handles', '', 1);
  show('threads', 'threads', '', 1);
}

// Worker and watch threads end asynchronously; give them a moment to go.
async function settleAfterWork() {
  await new Promise((r) => setTimeout(r, 500));
  return settle();
}

async function phase(label, n, body) {
  const before = settle();
  const t0 = nowMs();
  const first = Math.floor(n / 2);
  await body(first);
  const middle = await settleAfterWork();
  await body(n - first);
  const ms = nowMs() - t0;
  report(label, n, before, await settleAfterWork(), ms, middle);
}

// Every request of getSystemInfo, as the add-on registers them.
const requests = Object.keys(m.getSystemInfo());

// One at a time: under Wine 8.0 WMI queries on several threads at once crash
// the emulator's WMI provider within a few hundred queries (a program of four
// COM threads and nothing else shows it too); Windows serves them in parallel.
async function rawData(n) {
  const info = m.getSystemInfo();
  for (let i = 0; i < n; ++i) await info[requests[i % requests.length]]();
}

function detect(n) {
  for (let i = 0; i < n; ++i) m.detectVM();
}

async function hookEvents(n) {
  let blocked = 0;
  m.init((name) => { if (name === 'ON_KEY_BLOCKED') blocked++; });
  if (!m.lockShortcutKeys()) throw new Error('lockShortcutKeys failed');
  const exam = h.windows.create(20, 20, 200, 150);
  m.setRendererReference(exam);
  if (!m.lockMouseToQuorvane()) throw new Error('lockMouseToQuorvane failed');
  const rig = h.bench.hooks;
  if (!rig.start() || !rig.timeOnTop()) throw new Error('the hook rig could not start');
  h.input.setCursor(120, 95);
  const keys = [{ vk: 0x41 }, { vk: 0x41, up: true }, { vk: 0x2c, extended: true, block: true }, { vk: 0x2c, up: true, extended: true, block: true }]
    .map((k) => ({ kind: 'key', ...k }));
  const mouse = [{ kind: 'moveTo', x: 120, y: 95 }, { kind: 'leftDown' }, { kind: 'leftUp' }, { kind: 'wheel' }];
  // In short runs, so that the per-event arrays the rig returns stay small
  // and what grows is the add-on's, not the bench's.
  let lost = 0;
  const send = (events, rounds) => {
    for (let done = 0; done < rounds; done += 50) lost += rig.send(events, Math.min(50, rounds - done)).lost;
  };
  send(keys, Math.ceil(n / 2 / keys.length));
  send(mouse, Math.ceil(n / 2 / mouse.length));
  rig.stop();
  m.unlockMouseFromQuorvane();
  m.unlockShortcutKeys();
  h.windows.close(exam);
  await waitFor(() => blocked > 0, { pump: () => h.pump(), what: 'a blocked key reported' }).catch(() => {});
  m.cleanup();
  if (blocked === 0 || lost > n / 10) throw new Error(`hook soak: ${blocked} blocked, ${lost} lost`);
}

// Blocked keys only, every report delivered before the next batch is sent:
// what the report's path (hook, queue, delivery) keeps, apart from how many
// reports were waiting at once.
async function keyReports(n) {
  let reported = 0;
  m.init((name) => { if (name === 'ON_KEY_BLOCKED') reported++; });
  if (!m.lockShortcutKeys()) throw new Error('lockShortcutKeys failed');
  const batch = [];
  for (let i = 0; i < 50; ++i) batch.push({ vk: 0x2c, extended: true }, { vk: 0x2c, extended: true, up: true });
  try {
    for (let sent = 0; sent < n; sent += batch.length) {
      const want = reported + batch.length;
      if (h.input.keys(batch) !== batch.length) throw new Error('SendInput refused the keys');
      await waitFor(() => reported >= want, { timeoutMs: 10000, what: 'the batch\'s reports' });
    }
  } finally {
    m.unlockShortcutKeys();
    m.cleanup();
  }
}

function watches(n) {
  for (let i = 0; i < n; ++i) {
    m.startExplorerMonitoring();
    m.stopExplorerMonitoring();
    m.startGrammarlyMonitoring();
    m.stopGrammarlyMonitoring();
    m.startFocusMonitoring();
    m.stopFocusMonitoring();
  }
}

async function main() {
  heading('soak: this process before and after each phase');
  // One of each first, one after another, so that what loads once (COM, WMI,
  // libraries) is in the "before". Not at once: under Wine 8.0 two threads
  // making their first WMI locator at the same time deadlock (a program of
  // four COM threads and nothing else shows it); later ones are fine.
  for (const r of requests) await m.getSystemInfo()[r]();
  m.detectVM();
  watches(1);
  const start = settle();
  await phase('raw-data requests, each in turn', count(10000), rawData);
  await phase('detectVM calls', count(1000), detect);
  await phase('hook events (keys and mouse, half blocked)', count(10000), hookEvents);
  await phase('blocked-key reports, each batch delivered before the next', count(60000), keyReports);
  await phase('start/stop cycles of each watch (shell, writing assistant, foreground)', count(1000), watches);
  report('whole soak', 'all phases', start, settle(), 0);
}

module.exports = { main };
if (require.main === module) main().catch((e) => { console.error(e); process.exitCode = 1; });
