// The watch engine: CPU time (and wall time) per pass with 50 and with 300
// processes running, against a pass with none started, all in this run. The
// engine is the add-on's own code over the real process list, run by the
// helper with a thread that reads its CPU time and no pause between passes
// (see test/helper/bench_probe_binding.cpp). Under Wine the snapshot itself is
// built by wineserver, whose time no thread of this process is charged for,
// so the wall time per pass is shown too.
'use strict';
const path = require('node:path');
const { spawn } = require('node:child_process');
const { loadHelper, buildDir, count, median, heading, line, waitFor } = require('./common');

const h = loadHelper();
const exe = path.join(buildDir, 'fixtures', 'idle_process.exe');
const watched = ['Grammarly.Desktop.exe', 'explorer.exe'];

function passes(n) {
  const runs = [];
  for (let i = 0; i < 3; ++i) runs.push(h.bench.watchPasses(watched, n));
  return { cpu: median(runs.map((r) => r.cpuUsPerPass)), wall: median(runs.map((r) => r.wallUsPerPass)) };
}

async function main() {
  heading('watch engine: per pass, against a pass with no extra processes');
  const n = count(Number(process.env.QV_BENCH_WATCH_PASSES) || 200);
  const children = [];
  const base = passes(n);
  try {
    for (const target of [50, 300]) {
      while (children.length < target) children.push(spawn(exe, ['600'], { stdio: 'ignore' }));
      await waitFor(() => h.bench.countProcesses('idle_process.exe') >= target,
        { timeoutMs: 120000, what: `${target} fixture processes` });
      const r = passes(n);
      line(`${target} processes running: CPU per pass`, r.cpu, base.cpu, 'of a pass with none started', `${n} passes, median of 3`);
      line(`${target} processes running: wall time per pass`, r.wall, base.wall, 'of a pass with none started', `${n} passes, median of 3`);
    }
  } finally {
    for (const c of children) c.kill();
    await waitFor(() => h.bench.countProcesses('idle_process.exe') === 0,
      { timeoutMs: 60000, what: 'the fixture processes to end' }).catch(() => {});
  }
}

module.exports = { main };
if (require.main === module) main().catch((e) => { console.error(e); process.exitCode = 1; });
