// Keyboard and mouse hooks against their floor: the same injected events
// through the add-on's hook, and through a floor hook that gives the same
// verdict (pass or block) and does nothing else, on a thread of its own. A
// timing hook of the helper sits above either (test/helper/bench_hooks_binding.cpp)
// and reads the clock around the hooks below it; the clock is also read just
// before SendInput. The two arms alternate in blocks, and event i of an
// add-on block is paired with event i of the floor block beside it.
// The add-on's blocked keys include its report ("ON_KEY_BLOCKED").
'use strict';
const { loadAddon, loadHelper, count, samples, heading, floorLine, waitFor, buildDir } = require('./common');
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

const floorArm = {
  on: () => rig.floor(true),
  off: () => rig.floor(false),
};

// One block of one arm: its hook in, the timer above it, a warm-up (Wine may
// drop the first event after a hook change), the events, its hook out.
function runBlock(arm, events, rounds) {
  if (!arm.on()) throw new Error('a hook could not be installed');
  if (!rig.timeOnTop()) throw new Error('the timing hook could not be installed');
  rig.send(events, 1);
  const r = rig.send(events, rounds);
  arm.off();
  // Every answer must be the verdict the event asks for, or the figure is of
  // something else.
  const wrong = r.blocked.filter((b, i) => b !== Boolean(events[i % events.length].block)).length;
  if (wrong > 0) throw new Error(`${wrong} of ${r.blocked.length} events got the other verdict`);
  return r;
}

// The figure of one kind of event: blocks of both arms, alternating which
// goes first, paired event by event.
function figure(label, addonArm, events) {
  const blocks = samples(10);
  const rounds = Math.max(1, Math.round(count(Number(process.env.QV_BENCH_HOOK_ROUNDS) || 200) / events.length));
  const pairs = { chain: [[], []], delivered: [[], []] };
  let lost = 0;
  for (let b = 0; b < blocks; ++b) {
    const order = b % 2 === 0 ? [addonArm, floorArm] : [floorArm, addonArm];
    const [first, second] = order.map((arm) => runBlock(arm, events, rounds));
    const [addon, floor] = order[0] === addonArm ? [first, second] : [second, first];
    lost += addon.lost + floor.lost;
    const n = Math.min(addon.chain.length, floor.chain.length);
    for (const field of ['chain', 'delivered']) {
      pairs[field][0].push(...addon[field].slice(0, n));
      pairs[field][1].push(...floor[field].slice(0, n));
    }
  }
  const note = `${blocks} blocks of each arm${lost ? `; ${lost} events lost` : ''}`;
  floorLine(`${label}, the hooks below the timer`, ...pairs.chain, note);
  floorLine(`${label}, SendInput to the verdict`, ...pairs.delivered, note);
}

async function keys() {
  let blocked = 0;
  m.init((name) => { if (name === 'ON_KEY_BLOCKED') blocked++; });
  const addonArm = { on: () => m.lockShortcutKeys(), off: () => m.unlockShortcutKeys() };
  figure('key passed (A)', addonArm, keysPassed);
  figure('key blocked (PrtSc, Win) and reported', addonArm, keysBlocked);
  // Reports reach script on the main thread, perhaps only once it is free.
  await waitFor(() => blocked > 0, { pump, what: 'the add-on reporting a blocked key' });
  m.cleanup();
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
    const addonArm = { on: () => m.lockMouseToQuorvane(), off: () => m.unlockMouseFromQuorvane() };
    const clicks = (block) => [{ kind: 'leftDown', block }, { kind: 'leftUp', block }, { kind: 'wheel', block }];
    await pointAt(overExam, h.windows.processId());
    figure('mouse move (passed)', addonArm, [{ kind: 'moveTo', ...overExam }, { kind: 'moveTo', x: overExam.x + 1, y: overExam.y }]);
    figure('click/wheel, own window (passed)', addonArm, clicks(false));
    await pointAt(overOther, otherPid);
    figure('click/wheel, other process (blocked)', addonArm, clicks(true));
  } finally {
    child.kill();
    h.windows.close(exam);
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function main() {
  heading('hooks against a floor hook of the same verdict on a thread of its own');
  if (!rig.start()) throw new Error('the hook rig could not start');
  try {
    await keys();
    await mouse();
  } finally {
    rig.stop();
  }
}

module.exports = { main };
if (require.main === module) main().catch((e) => { console.error(e); process.exitCode = 1; });
