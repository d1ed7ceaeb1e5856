// Shared by the Wine benches: the built modules, order statistics and the
// one output form: every figure is a ratio against a baseline measured in the
// same run, because absolute times on shared machines are noise.
'use strict';
const path = require('node:path');
const { windowsBuild } = require('../scripts/builds');

const root = path.resolve(__dirname, '..');
// The build made for this host's architecture.
const buildDir = windowsBuild(process.arch, root).dir;

const loadAddon = () => require(path.join(buildDir, 'quorvane.node'));
const loadHelper = () => require(path.join(buildDir, 'quorvane_test_helper.node'));

// QV_BENCH_SCALE=10 divides every soak and repetition count by 10 (quick run).
const scale = Math.max(1, Number(process.env.QV_BENCH_SCALE) || 1);
const count = (n) => Math.max(1, Math.round(n / scale));
// A figure against its floor needs a median of pairs at any scale.
const MIN_SAMPLES = 5;
const samples = (n) => Math.max(MIN_SAMPLES, count(n));

function quantile(values, q) {
  if (values.length === 0) return NaN;
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(q * s.length) - 1))];
}
const median = (values) => quantile(values, 0.5);

const nowMs = () => Number(process.hrtime.bigint()) / 1e6;
async function timeMs(fn) {
  const t0 = nowMs();
  await fn();
  return nowMs() - t0;
}

function ratio(value, baseline) {
  if (!(baseline > 0) || !Number.isFinite(value)) return '   n/a';
  const r = value / baseline;
  return `x${r >= 100 ? r.toFixed(0) : r >= 0.1 ? r.toFixed(2) : r.toPrecision(2)}`.padStart(7);
}

function heading(text) {
  console.log(`\n== ${text}`);
}
// One figure: a label, its ratio, and what the ratio is against.
function line(label, value, baseline, against, extra = '') {
  console.log(`${label.padEnd(58)} ${ratio(value, baseline)}  ${against}${extra ? `  (${extra})` : ''}`);
}

// Microseconds in the unit that keeps a median readable.
function unitFor(us) {
  if (us >= 1e6) return { div: 1e6, name: 's' };
  if (us >= 1e3) return { div: 1e3, name: 'ms' };
  return { div: 1, name: 'µs' };
}
const sig = (v) => (Math.abs(v) >= 1000 ? v.toFixed(0) : v.toPrecision(3));

// One figure against what it is set beside: addonUs[i] and otherUs[i] are a
// pair measured back to back, and the ratio is the median of the pairs'
// ratios, so a slow stretch of the machine lands in both halves of a pair and
// cancels out. Beside it, the spread: the middle half of the pairs' ratios
// (first to third quartile), which says how far one run's figure can be
// trusted to repeat.
function compareLine(label, addonUs, otherUs, { against, other, note = '' }) {
  if (addonUs.length !== otherUs.length) throw new Error(`${label}: ${addonUs.length} add-on samples, ${otherUs.length} of ${other}`);
  if (addonUs.length < MIN_SAMPLES) throw new Error(`${label}: ${addonUs.length} samples, fewer than ${MIN_SAMPLES}`);
  if (!otherUs.every((v) => v > 0)) throw new Error(`${label}: a sample of ${other} is not positive`);
  const ratios = addonUs.map((a, i) => a / otherUs[i]);
  const r = median(ratios);
  const pair = (v) => {
    const u = unitFor(median(v));
    return `${sig(Math.min(...v) / u.div)}/${sig(median(v) / u.div)} ${u.name}`;
  };
  console.log(`${label}  x${sig(r)} of ${against}, middle half x${sig(quantile(ratios, 0.25))}–${sig(quantile(ratios, 0.75))}  ` +
    `(${addonUs.length} samples; add-on min/median ${pair(addonUs)}, ${other} min/median ${pair(otherUs)}${note ? `; ${note}` : ''})`);
  return r;
}

// How far a figure's pairs spread: the middle half of their ratios, as
// "x<q1>-<q3>", to print beside the median.
function spread(addonUs, otherUs) {
  const r = addonUs.map((a, i) => a / otherUs[i]);
  return `middle half of the pairs x${sig(quantile(r, 0.25))}-${sig(quantile(r, 0.75))}`;
}

// One figure against its floor, the least work the operation must do,
// measured in the same run.
const floorLine = (label, addonUs, floorUs, note = '') =>
  compareLine(label, addonUs, floorUs, { against: 'its floor', other: 'floor', note });

// n interleaved pairs, the order flipped every pair so neither side always
// runs second (warm caches, a just-woken thread). Either function may be async
// and may return its own measured microseconds (a number) instead of being
// timed whole here.
async function pairs(n, addon, floor) {
  const addonUs = [];
  const floorUs = [];
  const run = async (fn, into) => {
    const t0 = nowMs();
    const own = await fn();
    into.push(typeof own === 'number' ? own : (nowMs() - t0) * 1000);
  };
  for (let i = 0; i < n; ++i) {
    if (i % 2 === 0) {
      await run(addon, addonUs);
      await run(floor, floorUs);
    } else {
      await run(floor, floorUs);
      await run(addon, addonUs);
    }
  }
  return { addonUs, floorUs };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(cond, { timeoutMs = 10000, what = 'condition', pump } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (pump) pump();
    const v = await cond();
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(10);
  }
}

module.exports = { root, buildDir, loadAddon, loadHelper, scale, count, samples, MIN_SAMPLES, quantile, median, nowMs, timeMs, ratio, heading, line, compareLine, floorLine, spread, pairs, sleep, waitFor };
