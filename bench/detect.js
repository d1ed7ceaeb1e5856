// detectVM: the whole call, then each evidence gatherer and each probe as a
// share of it, with the WMI sessions each opens and the share of the whole
// call spent opening and closing them. The whole call is the add-on's export;
// the steps are the same code run one by one by the helper, which counts and
// times every WMI session (test/helper/detect_timing_probe_binding.cpp).
'use strict';
const { loadAddon, loadHelper, count, median, nowMs, heading, line } = require('./common');

const m = loadAddon();
const h = loadHelper();

async function main() {
  heading('detectVM: each step as a share of the whole call');
  const reps = count(Number(process.env.QV_BENCH_DETECT_REPS) || 21);
  m.detectVM(); // warm-up: libraries, COM
  h.detectTiming.stages();
  const whole = [];
  const runs = [];
  for (let i = 0; i < reps; ++i) {
    const t0 = nowMs();
    m.detectVM();
    whole.push((nowMs() - t0) * 1000);
    runs.push(h.detectTiming.stages());
  }
  const wholeUs = median(whole);
  const names = runs[0].map((s) => s.name);
  let summed = 0;
  let sessionUs = 0;
  let sessions = 0;
  for (const [i, name] of names.entries()) {
    const us = median(runs.map((r) => r[i].us));
    const wmi = median(runs.map((r) => r[i].sessionOpenUs + r[i].sessionCloseUs));
    const opened = Math.max(...runs.map((r) => r[i].sessions));
    summed += us;
    sessionUs += wmi;
    sessions += opened;
    const extra = opened ? `${opened} WMI session${opened > 1 ? 's' : ''}, opening and closing ${us > 0 ? ((100 * wmi) / us).toFixed(0) : 0}% of the step` : 'no WMI';
    line(`${runs[0][i].kind} ${name}`, us, wholeUs, 'of the whole call', extra);
  }
  line('all WMI session opening and closing', sessionUs, wholeUs, 'of the whole call', `${sessions} sessions per call`);
  const cost = [];
  for (let i = 0; i < reps; ++i) {
    const c = h.detectTiming.sessionCost();
    cost.push(c.openUs + c.closeUs);
  }
  line('one WMI session opened and closed alone', median(cost), wholeUs, 'of the whole call');
  line('the steps one by one, summed', summed, wholeUs, 'of the whole call (same work: near x1)', `median of ${reps}`);
}

module.exports = { main };
if (require.main === module) main().catch((e) => { console.error(e); process.exitCode = 1; });
