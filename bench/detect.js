// detectVM against its floor: the whole call, then each evidence gatherer
// and each probe, beside the system calls and queries it must make, each
// made once with a large enough buffer (one WMI connection to ROOT\CIMV2,
// each object directory walked once, each firmware table read once), measured
// as interleaved pairs in this run. The add-on's steps are its own rows run
// one by one by the helper (test/helper/detect_timing_probe_binding.cpp);
// the WMI sessions they open are counted by the helper's WMI watch, installed
// on the helper itself.
'use strict';
const path = require('node:path');
const { buildDir, loadAddon, loadHelper, samples, median, heading, floorLine, pairs } = require('./common');

const m = loadAddon();
const h = loadHelper();
const helperPath = path.join(buildDir, 'quorvane_test_helper.node');
// The timer's resolution: steps whose floor makes no call measure 0 there.
const RESOLUTION_US = 0.1;

async function main() {
  heading('detectVM against its floor');
  if (!h.wmiWatch.install(helperPath)) throw new Error('the WMI watch cannot patch the helper');
  const reps = samples(Number(process.env.QV_BENCH_DETECT_REPS) || 21);
  // Warm-up: libraries, COM, the WMI service's first connection.
  m.detectVM();
  h.detectTiming.floor();
  h.detectTiming.stages();

  // The whole call, pairs in alternating order.
  const whole = await pairs(reps, () => m.detectVM(), () => h.detectTiming.floor());
  floorLine('detectVM whole call', whole.addonUs, whole.floorUs);

  // Each step beside its own floor step, from the same interleaved runs.
  const runs = { addon: [], floor: [] };
  for (let i = 0; i < reps; ++i) {
    if (i % 2 === 0) {
      runs.addon.push(h.detectTiming.stages());
      runs.floor.push(h.detectTiming.floor());
    } else {
      runs.floor.push(h.detectTiming.floor());
      runs.addon.push(h.detectTiming.stages());
    }
  }
  for (const [i, step] of runs.addon[0].entries()) {
    const floorStep = runs.floor[0][i];
    if (!floorStep || floorStep.name !== step.name) throw new Error(`step ${i}: ${step.name} has no floor step`);
    const sessions = Math.max(...runs.addon.map((r) => r[i].sessions));
    const floorUs = runs.floor.map((r) => Math.max(r[i].us, RESOLUTION_US));
    const note = sessions ? `${sessions} WMI session${sessions > 1 ? 's' : ''} opened`
      : median(floorUs) < 1 ? `the floor makes no call here (clamped to the timer's ${RESOLUTION_US} µs): the step only reads what was gathered or what failed at once` : '';
    floorLine(`  ${step.kind} ${step.name}`, runs.addon.map((r) => r[i].us), floorUs, note);
  }
  const sessions = runs.addon[0].reduce((n, s) => n + s.sessions, 0);
  console.log(`  WMI sessions per call: ${sessions}`);
}

module.exports = { main };
if (require.main === module) main().catch((e) => { console.error(e); process.exitCode = 1; });
