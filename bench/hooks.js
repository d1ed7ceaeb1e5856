// Keyboard and mouse hooks end to end: the same injected events with the
// add-on's hook installed and without it. A timing hook of the helper sits
// above every other hook (so the system calls it first) and reads the clock
// around the rest of the chain; the clock is also read before SendInput.
// Figures: p50 and p99 per event, as ratios of the same figure without the
// add-on's hook. Blocked keys include the script callback ("ON_KEY_BLOCKED").
'use strict';
const { loadAddon, loadHelper, count, quantile, heading, line, waitFor, buildDir } = require('./common');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');

const m = loadAddon();
const h = loadHelper();
const pump = () => h.pump();

const VK_A = 0x41, VK_SNAPSHOT = 0x2c, VK_LWIN = 0x5b;
const keysPassed = [{ vk: VK_A }, { vk: VK_A, up: true }];
const keysBlocked = [{ vk: VK_SNAPSHOT, extended: true }, { vk: VK_SNAPSHOT, up: true, extended: true },
  { vk: VK_LWIN, extended: true }, { vk: VK_LWIN, up: true, extended: true }];

function measure(fn, events, rounds) {
  fn(events, Math.max(2, Math.round(rounds / 20))); // warm-up: Wine may drop the first event after a hook change
  return fn(events, rounds);
}

function report(label, withHook, without) {
  for (const [field, name] of [['delivered', 'delivery'], ['inChain', 'chain']]) {
    for (const q of [0.5, 0.99]) {
      line(`${label}, ${name}, p${q * 100}`, quantile(withHook[field], q), quantile(without[field], q),
        'of the same without the add-on hook', `${withHook[field].length} events, ${withHook.lost} lost`);
    }
  }
}

async function keys(rounds) {
  let blocked = 0;
  m.init((name) => { if (name === 'ON_KEY_BLOCKED') blocked++; });
  h.bench.startTimers();
  const basePassed = measure(h.bench.timeKeys, keysPassed, rounds);
  const baseBlocked = measure(h.bench.timeKeys, keysBlocked, rounds / 2);
  if (!m.lockShortcutKeys()) throw new Error('lockShortcutKeys failed');
  h.bench.startTimers(); // above the add-on's hook
  const passed = measure(h.bench.timeKeys, keysPassed, rounds);
  const before = blocked;
  const blockedRun = measure(h.bench.timeKeys, keysBlocked, rounds / 2);
  m.unlockShortcutKeys();
  h.bench.stopTimers();
  m.cleanup();
  if (blocked === before) throw new Error('no key was reported blocked: the measurement would be of nothing');
  report('key passed (A)', passed, basePassed);
  report('key blocked (PrtSc, Win), callback', blockedRun, baseBlocked);
}

async function mouse(rounds) {
  const EXAM = { x: 20, y: 20, w: 200, h: 150 };
  const OTHER = { x: 500, y: 300, w: 300, h: 200 };
  const overExam = { x: EXAM.x + 100, y: EXAM.y + 75 };
  const overOther = { x: OTHER.x + 150, y: OTHER.y + 100 };
  const exam = h.windows.create(EXAM.x, EXAM.y, EXAM.w, EXAM.h);
  const dir = fs.mkdtempSync(path.join(buildDir, 'bench-click-'));
  const file = path.join(dir, 'messages.txt');
  const child = spawn(path.join(buildDir, 'fixtures', 'click_target.exe'),
    [OTHER.x, OTHER.y, OTHER.w, OTHER.h, file].map(String), { stdio: 'ignore' });
  try {
    const ready = await waitFor(() => fs.existsSync(file) && fs.readFileSync(file, 'utf8').split(/\r?\n/).find((l) => l.startsWith('ready ')),
      { pump, timeoutMs: 20000, what: 'the click target window' });
    const otherPid = Number(ready.split(' ')[2]);
    const pointAt = async (at, pid) => {
      h.input.setCursor(at.x, at.y);
      await waitFor(() => h.input.processUnderPointer() === pid, { pump, what: `process ${pid} under the pointer` });
    };
    const moves = [{ kind: 'moveTo', ...overExam }, { kind: 'moveTo', x: overExam.x + 1, y: overExam.y }];
    const clicks = [{ kind: 'leftDown' }, { kind: 'leftUp' }, { kind: 'wheel' }];
    const run = async () => {
      await pointAt(overExam, h.windows.processId());
      const mv = measure(h.bench.timeMouse, moves, rounds);
      const own = measure(h.bench.timeMouse, clicks, rounds / 2);
      await pointAt(overOther, otherPid);
      const other = measure(h.bench.timeMouse, clicks, rounds / 2);
      return { mv, own, other };
    };
    h.bench.startTimers();
    const base = await run();
    if (!m.setRendererReference(exam) || !m.lockMouseToQuorvane()) throw new Error('mouse lock failed');
    h.bench.startTimers();
    const withHook = await run();
    m.unlockMouseFromQuorvane();
    h.bench.stopTimers();
    report('mouse move (passed)', withHook.mv, base.mv);
    report('click/wheel, own window (passed)', withHook.own, base.own);
    report('click/wheel, other process (blocked)', withHook.other, base.other);
  } finally {
    child.kill();
    h.windows.close(exam);
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function main() {
  heading('hooks end to end under Wine: with the add-on hook vs without');
  const rounds = count(Number(process.env.QV_BENCH_HOOK_ROUNDS) || 1000);
  await keys(rounds);
  await mouse(rounds);
}

module.exports = { main };
if (require.main === module) main().catch((e) => { console.error(e); process.exitCode = 1; });
