// Shared by the Wine benches: the built modules, order statistics and the
// one output form: every figure is a ratio against a baseline measured in the
// same run, because absolute times on shared machines are noise.
'use strict';
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const buildDir = path.join(root, 'build', 'win32');

const loadAddon = () => require(path.join(buildDir, 'quorvane.node'));
const loadHelper = () => require(path.join(buildDir, 'quorvane_test_helper.node'));

// QV_BENCH_SCALE=10 divides every soak and repetition count by 10 (quick run).
const scale = Math.max(1, Number(process.env.QV_BENCH_SCALE) || 1);
const count = (n) => Math.max(1, Math.round(n / scale));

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

module.exports = { root, buildDir, loadAddon, loadHelper, scale, count, quantile, median, nowMs, timeMs, ratio, heading, line, sleep, waitFor };
