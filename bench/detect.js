// detectVM against its floor: the whole call, then each evidence gatherer
// and each probe, beside the system calls and queries it must make, each
// made once with a large enough buffer (one WMI connection to ROOT\CIMV2,
// each object directory walked once, each firmware table read once), measured
// as interleaved pairs in this run. The add-on's steps are its own rows run
// one by one by the helper (test/helper/detect_timing_probe_binding.cpp),
// which also times every WMI session they open.
'use strict';
const { loadAddon, loadHelper, count, median, nowMs, heading } = require('./common');

const m = loadAddon();
const h = loadHelper();
const MIN_SAMPLES = 5;

const sig = (v) => (Math.abs(v) >= 1000 ? v.toFixed(0) : v.toPrecision(3));
function unitFor(us) {
  if (us >= 1e3) return { div: 1e3, name: 'ms' };
  return { div: 1, name: 'µs' };
}
// `<label>  x<R> of its floor  (<n> samples; add-on min/median a/b, floor min/median c/d)`,
// R the median of the pairs' ratios.
function floorLine(label, addonUs, floorUs, note = '') {
  if (addonUs.length < MIN_SAMPLES) throw new Error(`${label}: fewer than ${MIN_SAMPLES} samples`);
  const r = median(addonUs.map((a, i) => a / Math.max(floorUs[i], 0.01)));
  const pair = (v) => {
    const u = unitFor(median(v));
    return `${sig(Math.min(...v) / u.div)}/${sig(median(v) / u.div)} ${u.name}`;
  };
  console.log(`${label}  x${sig(r)} of its floor  (${addonUs.length} samples; add-on min/median ${pair(addonUs)}, ` +
    `floor min/median ${pair(floorUs)}${note ? `; ${note}` : ''})`);
  return r;
}

async function main() {
  heading('detectVM against its floor');
  const reps = Math.max(MIN_SAMPLES, count(Number(process.env.QV_BENCH_DETECT_REPS) || 21));
  // Warm-up: libraries, COM, the WMI service's first connection.
  m.detectVM();
  h.detectTiming.floor();
  h.detectTiming.stages();

  // The whole call, pairs in alternating order.
  const whole = { addon: [], floor: [] };
  const time = (fn) => { const t0 = nowMs(); fn(); return (nowMs() - t0) * 1000; };
  for (let i = 0; i < reps; ++i) {
    if (i % 2 === 0) {
      whole.addon.push(time(() => m.detectVM()));
      whole.floor.push(time(() => h.detectTiming.floor()));
    } else {
      whole.floor.push(time(() => h.detectTiming.floor()));
      whole.addon.push(time(() => m.detectVM()));
    }
  }
  floorLine('detectVM whole call', whole.addon, whole.floor);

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
    const floorUs = runs.floor.map((r) => r[i].us);
    const note = sessions ? `${sessions} WMI session${sessions > 1 ? 's' : ''} opened`
      : median(floorUs) < 1 ? 'the floor makes no call here: the step only reads what was gathered or what failed at once' : '';
    floorLine(`  ${step.kind} ${step.name}`, runs.addon.map((r) => r[i].us), runs.floor.map((r) => r[i].us), note);
  }
  const sessions = runs.addon[0].reduce((n, s) => n + s.sessions, 0);
  console.log(`  WMI sessions per call: ${sessions}`);
}

module.exports = { main };
if (require.main === module) main().catch((e) => { console.error(e); process.exitCode = 1; });
