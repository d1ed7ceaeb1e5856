// Keyboard and mouse hooks against their floor: the same injected events
// through the add-on's hook, and through a floor hook on a thread of its own
// that gives the same answer with the least work it takes: a passed key or
// move does nothing, a blocked key is reported through a thread-safe function
// as the add-on reports it ("ON_KEY_BLOCKED"), a click or wheel turn asks who
// owns the window under the pointer. A timing hook of the helper sits above
// either (test/helper/bench_hooks_binding.cpp) and reads the clock around the
// hooks below it; the clock is also read just before SendInput. The two arms
// alternate in blocks, and each pair of blocks side by side is one sample:
// the median event of each. Then a lock and unlock against a hook installed
// and removed on a thread that is already running.
'use strict';
const { loadAddon, loadHelper, count, samples, median, heading, floorLine, pairs, waitFor, sleep, buildDir } = require('./common');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');

const m = loadAddon();
const h = loadHelper();
const rig = h.bench.hooks;
const pump = () => h.pump();

const VK_A = 0x41, VK_SNAPSHOT = 0x2c, VK_LWIN = 0x5b;
const key = (vk, extra = {}) => ({ kind: 'key', vk, ...extra });
const keysPassed = [key(VK_A), key(VK_A, { up: true })];
const keysBlocked = [key(VK_SNAPSHOT, { extended: true, block: true }), key(VK_SNAPSHOT, { up: true, extended: true, block: true }),
  key(VK_LWIN, { extended: true, block: true }), key(VK_LWIN, { up: true, extended: true, block: true })];

// Each arm keeps the count of blocked keys it answered (warm-up included)
// and of events whose answer never came back, to check the reports against.
const tally = () => ({ keysBlocked: 0, lost: 0 });
const floorArm = {
  on: () => rig.floor(true),
  off: () => rig.floor(false),
  ...tally(),
};

// The sender: the main thread, which waits in the helper and dispatches what
// is sent to it meanwhile; or a worker thread, with the main thread idle in
// its event loop or kept busy by script until the worker is done.
const senders = {
  main: { label: ', main thread sending', send: async (events, rounds) => rig.send(events, rounds) },
  idle: { label: ', main thread idle', send: (events, rounds) => rig.sendOnWorker(events, rounds) },
  busy: {
    label: ', main thread busy',
    send: async (events, rounds) => {
      const sent = rig.sendOnWorker(events, rounds);
      const deadline = Date.now() + 60000;
      let x = 0;
      while (!rig.sentOnWorker() && Date.now() < deadline) x += Math.sqrt(x + 1);
      return sent;
    },
  },
};

// One block of one arm: its hook in, the timer above it, a warm-up (Wine may
// drop the first event after a hook change), the events, its hook out.
async function runBlock(arm, events, rounds, sender) {
  if (!arm.on()) throw new Error('a hook could not be installed');
  if (!rig.timeOnTop()) throw new Error('the timing hook could not be installed');
  const warmUp = await sender.send(events, 1);
  const r = await sender.send(events, rounds);
  arm.off();
  // Every answer must be the verdict the event asks for, or the figure is of
  // something else.
  const wrong = r.blocked.filter((b, i) => b !== Boolean(events[i % events.length].block)).length;
  if (wrong > 0) throw new Error(`${wrong} of ${r.blocked.length} events got the other verdict`);
  // Only the events that came back are indexed in order: count the blocked
  // keys among the answers, and the lost events apart.
  const keys = events.every((e) => e.kind === 'key');
  for (const sent of [warmUp, r]) {
    if (keys) arm.keysBlocked += sent.blocked.filter((b) => b).length;
    arm.lost += sent.lost;
  }
  return r;
}

// The figure of one kind of event: blocks of both arms side by side,
// alternating which goes first; each pair of blocks is one sample, the
// median event of each block.
async function figure(label, addonArm, events, sender = senders.main, extra = '') {
  const blocks = samples(30);
  const rounds = Math.max(1, Math.round(count(Number(process.env.QV_BENCH_HOOK_ROUNDS) || 100) / events.length));
  const sides = { chain: [[], []], delivered: [[], []] };
  let lost = 0;
  for (let b = 0; b < blocks; ++b) {
    const order = b % 2 === 0 ? [addonArm, floorArm] : [floorArm, addonArm];
    const first = await runBlock(order[0], events, rounds, sender);
    const second = await runBlock(order[1], events, rounds, sender);
    const [addon, floor] = order[0] === addonArm ? [first, second] : [second, first];
    lost += addon.lost + floor.lost;
    if (addon.chain.length === 0 || floor.chain.length === 0) throw new Error(`${label}: a block lost every event`);
    for (const field of ['chain', 'delivered']) {
      sides[field][0].push(median(addon[field]));
      sides[field][1].push(median(floor[field]));
    }
  }
  const note = `a sample is the median of a block of ${rounds * events.length} events${lost ? `; ${lost} events lost` : ''}${extra ? `; ${extra}` : ''}`;
  floorLine(`${label}${sender.label}, the hooks below the timer`, ...sides.chain, note);
  if (sender === senders.main) floorLine(`${label}${sender.label}, SendInput to the verdict`, ...sides.delivered, note);
}

// A lock and an unlock on the kept input thread against the least the pair
// must do: a hook installed and removed on a thread that is already running
// (at the input thread's priority, placed by the system as the input thread
// is: neither is kept to a processor), each asked for from the main thread
// and waited for; for the mouse, the removal also posts the exam window out
// of the topmost band, as the unlock must. A sample is `cycles` of them, each
// request timed on its own after a pause of the caller (untimed), so that it
// finds its thread waiting in its message loop as a lock from script does:
// back to back, the next request races the thread's way back into its wait,
// and an arm whose thread loses the race skips that wait and its wake, which
// is the bench's pace and no work of either. The pairs come in series a
// while apart, each series' ratio printed beside the whole, so that a slow
// stretch of one arm shows as a series of its own rather than hiding in the
// median. The bench runs this with node and the wineserver on two processors
// (scripts/bench.sh says why), which the note names.
const pauseMs = 1;
const pauseCell = new Int32Array(new SharedArrayBuffer(4));
function timedRequest(request, failure) {
  Atomics.wait(pauseCell, 0, 0, pauseMs);
  const t0 = process.hrtime.bigint();
  const done = request();
  const us = Number(process.hrtime.bigint() - t0) / 1000;
  if (!done) throw new Error(failure);
  return us;
}

async function lockCycle(label, addonArm, kind, examWindow) {
  const cycles = Math.max(1, count(20));
  const series = Math.max(2, count(8));
  const all = { addonUs: [], floorUs: [] };
  const each = [];
  const perCycle = (v) => (median(v) / cycles).toFixed(0);
  const addonFailed = `${label}: the add-on's lock or unlock failed`;
  const floorFailed = `${label}: the floor's hook could not be installed or removed`;
  rig.keptHops();
  for (let s = 0; s < series; ++s) {
    const r = await pairs(samples(40), () => {
      let us = 0;
      for (let i = 0; i < cycles; ++i) us += timedRequest(addonArm.on, addonFailed) + timedRequest(addonArm.off, addonFailed);
      return us;
    }, () => {
      let us = 0;
      for (let i = 0; i < cycles; ++i) {
        us += timedRequest(() => rig.keptHook(kind, true), floorFailed) + timedRequest(() => rig.keptHook(kind, false, examWindow), floorFailed);
      }
      return us;
    });
    all.addonUs.push(...r.addonUs);
    all.floorUs.push(...r.floorUs);
    const hops = rig.keptHops();
    each.push(`x${median(r.addonUs.map((a, i) => a / r.floorUs[i])).toFixed(3)} (${perCycle(r.addonUs)}/${perCycle(r.floorUs)} µs a cycle; ` +
      `floor's request: post ${hops.post.toFixed(0)}, wake ${hops.wake.toFixed(0)}, work ${hops.work.toFixed(0)}, answer ${hops.answer.toFixed(0)} µs)`);
    // Apart in time: where the system places the threads changes between series.
    await sleep(250);
  }
  const where = process.env.QV_BENCH_PROCESSORS ? `node and the wineserver on processors ${process.env.QV_BENCH_PROCESSORS}, ` : '';
  const note = `a sample is ${cycles} cycles, each request timed after a ${pauseMs} ms pause; ${where}neither answering thread kept to a processor` +
    `${examWindow ? '; both post the exam window out of the topmost band on each unlock' : ''}; ${series} series of pairs: ${each.join(', ')}`;
  floorLine(`${label}, kept input thread`, all.addonUs, all.floorUs, note);
}

// Both lock cycles, first in the run: the input thread started and kept, no
// event sent yet.
async function lockCycles() {
  const exam = h.windows.create(20, 20, 200, 150);
  try {
    if (!m.setRendererReference(exam)) throw new Error('setRendererReference failed');
    const keysArm = { on: () => m.lockShortcutKeys(), off: () => m.unlockShortcutKeys() };
    const mouseArm = { on: () => m.lockMouseToQuorvane(), off: () => m.unlockMouseFromQuorvane() };
    if (!keysArm.on() || !keysArm.off()) throw new Error('the input thread could not be started');
    await lockCycle('lock and unlock the shortcut keys', keysArm, 'key');
    await lockCycle('lock and unlock the mouse', mouseArm, 'mouse', exam);
  } finally {
    h.windows.close(exam);
  }
}

// Whether the add-on's hooks answer with the main thread in its event loop,
// that is, whether they run on a thread of their own.
async function hooksOffMain(addonArm, events) {
  if (!addonArm.on() || !rig.timeOnTop()) throw new Error('a hook could not be installed');
  // A hook whose thread does not answer is skipped after the system's
  // timeout (2 s under Wine), and SendInput waits for that.
  const r = await rig.sendOnWorker(events.slice(0, 1), 2);
  addonArm.off();
  return r.chain.length > 0 && r.chain.every((us) => us < 200000);
}

// The figure sent from the main thread, and, where the add-on's hooks run on
// a thread of their own, sent from a worker with the main thread idle and busy.
async function figures(label, addonArm, events, offMain, extra = '') {
  await figure(label, addonArm, events, senders.main, extra);
  if (!offMain) return;
  await figure(label, addonArm, events, senders.idle, extra);
  await figure(label, addonArm, events, senders.busy, extra);
}

// Every blocked key an arm answered must reach script: at least one report
// for each, and no more than the lost events could add.
async function checkReports(arm, reported, who) {
  if (arm.keysBlocked === 0) throw new Error(`${who}: no blocked key came back`);
  // Reports reach script on the main thread, perhaps only once it is free.
  await waitFor(() => reported() >= arm.keysBlocked, { pump, what: `${who} reporting each of its ${arm.keysBlocked} blocked keys (${reported()} so far)` });
  if (reported() > arm.keysBlocked + arm.lost) throw new Error(`${who}: ${reported()} reports for ${arm.keysBlocked} blocked keys and ${arm.lost} lost events`);
}

async function keys() {
  let blocked = 0;
  m.init((name) => { if (name === 'ON_KEY_BLOCKED') blocked++; });
  let floorBlocked = 0;
  if (!rig.floorReports((name) => { if (name === 'ON_KEY_BLOCKED') floorBlocked++; })) throw new Error('the floor\'s report queue could not be made');
  const addonArm = { on: () => m.lockShortcutKeys(), off: () => m.unlockShortcutKeys(), ...tally() };
  // The channel's queue keeps the event loop alive: closed also on a failure.
  try {
    const offMain = await hooksOffMain(addonArm, keysPassed);
    if (!offMain) {
      console.log('(the add-on\'s hooks run on the main thread: they are called only while it dispatches messages, so only the main thread sends)');
    }
    await figures('key passed (A)', addonArm, keysPassed, offMain);
    await figures('key blocked (PrtSc, Win) and reported', addonArm, keysBlocked, offMain);
    await checkReports(addonArm, () => blocked, 'the add-on');
    await checkReports(floorArm, () => floorBlocked, 'the floor');
  } finally {
    m.cleanup();
  }
}

async function mouse() {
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
    if (!m.setRendererReference(exam)) throw new Error('setRendererReference failed');
    const addonArm = { on: () => m.lockMouseToQuorvane(), off: () => m.unlockMouseFromQuorvane(), ...tally() };
    const clicks = (block) => [{ kind: 'leftDown', block }, { kind: 'leftUp', block }, { kind: 'wheel', block }];
    await pointAt(overExam, h.windows.processId());
    const moves = [{ kind: 'moveTo', ...overExam }, { kind: 'moveTo', x: overExam.x + 1, y: overExam.y }];
    const offMain = await hooksOffMain(addonArm, moves);
    await figures('mouse move (passed)', addonArm, moves, offMain);
    await figures('click/wheel, own window (passed)', addonArm, clicks(false), offMain);
    await pointAt(overOther, otherPid);
    await figures('click/wheel, other process (blocked)', addonArm, clicks(true), offMain,
      'the add-on also raises the exam window, which its floor does not');
  } finally {
    child.kill();
    h.windows.close(exam);
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// part: 'cycles' (the lock cycles, with the heading), 'events' (the rest,
// under the same heading), or both, in one process.
async function main(part = process.argv[2]) {
  if (part !== 'events') heading('hooks against a floor hook of the same verdict on a thread of its own');
  if (!rig.start()) throw new Error('the hook rig could not start');
  try {
    if (part !== 'events') await lockCycles();
    if (part === 'cycles') return;
    await keys();
    await mouse();
  } finally {
    rig.stop();
  }
}

module.exports = { main };
if (require.main === module) main().catch((e) => { console.error(e); process.exitCode = 1; });
