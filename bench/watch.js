// The watch engine against its floor: one pass of the engine (the add-on's
// own code over the real process list, run by the helper on a thread that
// reads its CPU time, with no pause between passes) against one bare walk of
// the same toolhelp snapshot on a thread of its own, and against the process
// list of NtQuerySystemInformation as a second reference; with none, 50 and
// 300 extra processes running. The three alternate in turn, so each sample is
// a set of passes next to the same number of walks.
'use strict';
const path = require('node:path');
const { spawn } = require('node:child_process');
const { loadHelper, buildDir, count, samples, median, heading, floorLine, compareLine, waitFor } = require('./common');

const h = loadHelper();
const exe = path.join(buildDir, 'fixtures', 'idle_process.exe');
const watched = ['Grammarly.Desktop.exe', 'explorer.exe'];

function figures(label, reps, passes) {
  const runs = { watch: [], toolhelp: [], nt: [] };
  const step = {
    watch: () => { const r = h.bench.watchPasses(watched, passes); return { cpu: r.cpuUsPerPass, wall: r.wallUsPerPass }; },
    toolhelp: () => { const r = h.bench.floors.snapshotWalks('toolhelp', passes); return { cpu: r.cpuUsPerWalk, wall: r.wallUsPerWalk }; },
    nt: () => { const r = h.bench.floors.snapshotWalks('nt', passes); return { cpu: r.cpuUsPerWalk, wall: r.wallUsPerWalk }; },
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
  const note = `${passes} passes a sample; thread CPU is ${share('watch')} of the wall time for the engine, ${share('toolhelp')} for the bare walk`;
  floorLine(`watch pass, ${label}, wall time`, of('watch', 'wall'), of('toolhelp', 'wall'), note);
  floorLine(`watch pass, ${label}, thread CPU`, of('watch', 'cpu'), of('toolhelp', 'cpu'));
  compareLine(`watch pass, ${label}, wall time`, of('watch', 'wall'), of('nt', 'wall'),
    { against: 'NtQuerySystemInformation\'s process list', other: 'NtQuerySystemInformation' });
}

async function main() {
  heading('watch engine: a pass against one bare snapshot walk');
  const passes = count(Number(process.env.QV_BENCH_WATCH_PASSES) || 100);
  const reps = samples(7);
  const children = [];
  figures('none started', reps, passes);
  try {
    for (const target of [50, 300]) {
      while (children.length < target) children.push(spawn(exe, ['600'], { stdio: 'ignore' }));
      await waitFor(() => h.bench.countProcesses('idle_process.exe') >= target,
        { timeoutMs: 120000, what: `${target} fixture processes` });
      figures(`${target} processes running`, reps, passes);
    }
  } finally {
    for (const c of children) c.kill();
    await waitFor(() => h.bench.countProcesses('idle_process.exe') === 0,
      { timeoutMs: 60000, what: 'the fixture processes to end' }).catch(() => {});
  }
}

module.exports = { main };
if (require.main === module) main().catch((e) => { console.error(e); process.exitCode = 1; });
