// Prints the host micro-benchmarks (Google Benchmark's JSON on stdin's file
// argument) as ratios against the do-nothing baseline of the same call shape,
// measured in the same run, with the heap allocations per event. They time the
// deciding logic alone: the key-state read and the query of the window under
// the pointer are constants standing in for the system, so a ratio near or
// under x1 says the decision costs about as much as the call, not that a
// blocked click is cheaper than nothing. The hooks' cost with the system's
// calls in it is the hook bench under Wine.
'use strict';
const fs = require('node:fs');

// Google Benchmark writes NaN (not JSON) for the spread of a constant counter.
const data = JSON.parse(fs.readFileSync(process.argv[2], 'utf8').replace(/\bNaN\b/g, 'null'));
// Each benchmark's repetitions, in repetition order (they ran interleaved at
// random with every other benchmark's).
const runs = new Map();
for (const b of data.benchmarks) {
  if (b.run_type === 'aggregate') continue;
  const name = b.run_name || b.name;
  if (!runs.has(name)) runs.set(name, []);
  runs.get(name).push(b);
}
const baselineOf = (name) => (name.startsWith('BM_Key_') ? 'BM_Baseline_KeyEvent' : name.startsWith('BM_Mouse_') ? 'BM_Baseline_MouseEvent' : null);
const quantile = (sorted, q) => {
  const at = (sorted.length - 1) * q;
  const lo = Math.floor(at);
  return sorted[lo] + (sorted[Math.min(lo + 1, sorted.length - 1)] - sorted[lo]) * (at - lo);
};
const fmt = (v) => (v >= 10 ? v.toFixed(1) : v >= 1 ? v.toFixed(2) : v.toFixed(3));

console.log('\n== host micro-benchmarks: the deciding logic alone (system queries stood in by constants), per event, against the same call shape deciding nothing');
let failed = false;
for (const [name, reps] of [...runs].sort(([a], [b]) => a.localeCompare(b))) {
  const base = runs.get(baselineOf(name));
  if (!base) continue;
  const label = name.replace(/^BM_/, '').padEnd(58);
  const error = reps.find((b) => b.error_occurred);
  if (error) {
    console.log(`${label} FAILED: ${error.error_message}`);
    failed = true;
    continue;
  }
  // Repetition i beside the baseline's repetition i: the median of those
  // ratios, with their middle half.
  const n = Math.min(reps.length, base.length);
  const ratios = [];
  for (let i = 0; i < n; ++i) ratios.push(reps[i].cpu_time / base[i].cpu_time);
  ratios.sort((a, b) => a - b);
  const allocs = Math.max(...reps.map((b) => b.allocs_per_event ?? NaN));
  console.log(`${label} ${`x${fmt(quantile(ratios, 0.5))}`.padStart(7)}  of ${baselineOf(name).replace(/^BM_/, '')}, ` +
    `middle half x${fmt(quantile(ratios, 0.25))}–${fmt(quantile(ratios, 0.75))}  (${n} repetitions; ${allocs.toFixed(2)} allocations per event at most)`);
  if (name.startsWith('BM_Key_Passed') && allocs !== 0) {
    console.log('  a passed key allocated: it must not');
    failed = true;
  }
}
if (failed) process.exitCode = 1;
