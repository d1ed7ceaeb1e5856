// The watch engine and the process searches against their floors, with none,
// 50 and 300 extra processes running.
//
// The floor is the physical limit: one bare NtQuerySystemInformation listing
// (the process table in one call into a block kept from the last call, each
// record's id and name read out). A watch pass is the add-on's engine over
// the real process list, run by the helper on a thread that reads its CPU
// time, with no pause between passes; the listing runs on a thread of its
// own. A search is the isExplorerRunning export called from script, against
// the same listing on the main thread. Beside them, the floor of a listing by
// snapshot, which the process table replaces: one bare toolhelp snapshot
// walk; and the idle watch (a pass a second) against the same engine listing
// by snapshot (its fallback when the table cannot be read).
// The arms alternate in turn, each sample a set of passes next to the same
// number of walks.
'use strict';
const path = require('node:path');
const { spawn } = require('node:child_process');
const { loadAddon, loadHelper, buildDir, count, samples, median, heading, floorLine, compareLine, spread, waitFor, nowMs } = require('./common');

const addon = loadAddon();
const h = loadHelper();
const exe = path.join(buildDir, 'fixtures', 'idle_process.exe');
const watched = ['Grammarly.Desktop.exe', 'explorer.exe'];

const percent = (v) => `${v.toFixed(v >= 10 ? 0 : v >= 1 ? 1 : 2)}%`;

function figures(label, reps, passes) {
  const runs = { watch: [], snapshot: [], listing: [], toolhelp: [], search: [], here: [] };
  const walk = (r) => ({ cpu: r.cpuUsPerWalk, wall: r.wallUsPerWalk });
  const pass = (r) => ({ cpu: r.cpuUsPerPass, wall: r.wallUsPerPass });
  const step = {
    watch: () => pass(h.bench.watchPasses(watched, passes)),
    snapshot: () => pass(h.bench.watchPasses(watched, passes, 'toolhelp')),
    listing: () => walk(h.bench.floors.snapshotWalks('nt', passes)),
    toolhelp: () => walk(h.bench.floors.snapshotWalks('toolhelp', passes)),
    search: () => {
      const t0 = nowMs();
      for (let i = 0; i < passes; ++i) addon.isExplorerRunning();
      return { cpu: 0, wall: ((nowMs() - t0) * 1000) / passes };
    },
    here: () => walk(h.bench.floors.walksHere('nt', passes)),
  };
  const kinds = Object.keys(step);
  for (let i = 0; i < reps; ++i) {
    for (let j = 0; j < kinds.length; ++j) {
      const kind = kinds[(i + j) % kinds.length];
      runs[kind].push(step[kind]());
    }
  }
  const of = (kind, field) => runs[kind].map((r) => r[field]);
  const share = (kind) => `${(100 * median(runs[kind].map((r) => r.cpu / r.wall))).toFixed(0)}%`;
  const paired = (a, b) => spread(a, b);

  const floorNote = `floor: the bare NtQuerySystemInformation listing; ${passes} passes a sample; ` +
    `thread CPU is ${share('watch')} of the wall time for the engine, ${share('listing')} for the listing`;
  floorLine(`watch pass, ${label}, wall time`, of('watch', 'wall'), of('listing', 'wall'),
    `${floorNote}; ${paired(of('watch', 'wall'), of('listing', 'wall'))}`);
  floorLine(`watch pass, ${label}, thread CPU`, of('watch', 'cpu'), of('listing', 'cpu'),
    paired(of('watch', 'cpu'), of('listing', 'cpu')));
  floorLine(`process search (isExplorerRunning), ${label}, wall time`, of('search', 'wall'), of('here', 'wall'),
    `floor: the same listing on the main thread, where the exports search; ${paired(of('search', 'wall'), of('here', 'wall'))}`);
  compareLine(`watch pass, ${label}, wall time`, of('watch', 'wall'), of('toolhelp', 'wall'),
    { against: 'one bare toolhelp snapshot walk (the snapshot floor)', other: 'toolhelp',
      note: paired(of('watch', 'wall'), of('toolhelp', 'wall')) });
  // A watch that finds nothing new makes one pass a second: its CPU a second
  // is a pass's thread CPU over one second plus the pass. The bare listing
  // made once a second, from the same samples, is what any watch pays.
  const idle = (kind) => runs[kind].map((r) => r.cpu / (1 + r.wall / 1e6));
  const cores = (kind) => percent(median(idle(kind)) / 1e4);
  const ofListing = median(idle('watch').map((w, i) => w / idle('listing')[i]));
  compareLine(`idle watch (a pass a second), ${label}, CPU a second`, idle('watch'), idle('snapshot'),
    { against: 'the same engine listing by toolhelp snapshot (its fallback)', other: 'snapshot engine',
      note: `${cores('watch')} of a core, x${ofListing.toPrecision(3)} of the bare listing once a second ` +
        `(${cores('listing')}; the pairs' median), the snapshot engine ${cores('snapshot')}; ` +
        paired(idle('watch'), idle('snapshot')) });
}

async function main() {
  heading('watch engine and process searches: against the bare NtQuerySystemInformation listing (the limit), and the toolhelp snapshot walk (the snapshot floor); ' +
    'the gain over the snapshot was measured under Wine, where a snapshot walk costs several listings: expect less on Windows');
  const reps = samples(15);
  // Passes per sample: enough CPU time per sample for Wine's 10 ms steps.
  const passesAt = { 0: count(Number(process.env.QV_BENCH_WATCH_PASSES) || 300), 50: count(50), 300: count(30) };
  const children = [];
  figures('none started', reps, passesAt[0]);
  try {
    for (const target of [50, 300]) {
      while (children.length < target) children.push(spawn(exe, ['600'], { stdio: 'ignore' }));
      await waitFor(() => h.bench.countProcesses('idle_process.exe') >= target,
        { timeoutMs: 120000, what: `${target} fixture processes` });
      figures(`${target} processes running`, reps, passesAt[target]);
    }
  } finally {
    for (const c of children) c.kill();
    await waitFor(() => h.bench.countProcesses('idle_process.exe') === 0,
      { timeoutMs: 60000, what: 'the fixture processes to end' }).catch(() => {});
  }
}

module.exports = { main };
if (require.main === module) main().catch((e) => { console.error(e); process.exitCode = 1; });
