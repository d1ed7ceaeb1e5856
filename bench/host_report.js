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
// The median of the repetitions, by the benchmark's own name.
const medians = data.benchmarks
  .filter((b) => b.run_type !== 'aggregate' || b.aggregate_name === 'median')
  .map((b) => ({ ...b, name: b.run_name || b.name }));
const byName = new Map(medians.map((b) => [b.name, b]));
const baselineOf = (name) => (name.startsWith('BM_Key_') ? 'BM_Baseline_KeyEvent' : name.startsWith('BM_Mouse_') ? 'BM_Baseline_MouseEvent' : null);

console.log('\n== host micro-benchmarks: the deciding logic alone (system queries stood in by constants), per event, against the same call shape deciding nothing');
let failed = false;
const reported = new Set();
for (const b of medians) {
  const base = byName.get(baselineOf(b.name));
  if (!base) continue;
  if (b.error_occurred) {
    // A failed benchmark has no aggregate: each repetition comes alone.
    if (!reported.has(b.name)) console.log(`${b.name.padEnd(58)} FAILED: ${b.error_message}`);
    reported.add(b.name);
    failed = true;
    continue;
  }
  const r = b.cpu_time / base.cpu_time;
  const allocs = b.allocs_per_event ?? NaN;
  console.log(`${b.name.replace(/^BM_/, '').padEnd(58)} ${`x${r.toFixed(2)}`.padStart(7)}  of ${base.name.replace(/^BM_/, '')}  (${allocs.toFixed(2)} allocations per event)`);
  if (b.name.startsWith('BM_Key_Passed') && allocs !== 0) {
    console.log('  a passed key allocated: it must not');
    failed = true;
  }
}
if (failed) process.exitCode = 1;
