// The bench's figure form: run on Linux Node.js by the test command, since
// every bench line is built by it.
'use strict';
process.env.QV_BENCH_SCALE = '100';
const test = require('node:test');
const assert = require('node:assert');
const { floorLine, compareLine, spread, pairs, samples, MIN_SAMPLES } = require('./common');

function printed(fn) {
  const lines = [];
  const log = console.log;
  console.log = (text) => lines.push(text);
  try {
    return { value: fn(), lines };
  } finally {
    console.log = log;
  }
}

test('a floor line: the median of the pairs\' ratios and their middle half, min and median of each side, units per side', () => {
  // Ratios 2, 2, 0.5, 1, 1: their median is 1; the medians' ratio would be 0.5.
  const { value, lines } = printed(() => floorLine('op', [2, 2, 2, 9, 9], [1, 1, 4, 9, 9], 'why'));
  assert.strictEqual(value, 1);
  assert.deepStrictEqual(lines, ['op  x1.00 of its floor, middle half x1.00–2.00  (5 samples; add-on min/median 2.00/2.00 µs, floor min/median 1.00/4.00 µs; why)']);
  const big = printed(() => compareLine('peer', [1500, 1500, 1500, 1500, 1500], [3e6, 3e6, 3e6, 3e6, 3e6], { against: 'a child process', other: 'child' }));
  assert.deepStrictEqual(big.lines, ['peer  x0.000500 of a child process, middle half x0.000500–0.000500  (5 samples; add-on min/median 1.50/1.50 ms, child min/median 3.00/3.00 s)']);
});

test('the middle half is the first to the third quartile of the pairs\' ratios, in any order of the pairs', () => {
  // Ratios 1.6, 0.8, 1.2, 1.0, 2.0, 0.9, 1.1, 1.4: sorted 0.8 0.9 1.0 1.1 1.2 1.4 1.6 2.0.
  const floor = [10, 10, 10, 10, 10, 10, 10, 10];
  const { value, lines } = printed(() => floorLine('spread', [16, 8, 12, 10, 20, 9, 11, 14], floor));
  assert.strictEqual(value, 1.1);
  assert.match(lines[0], /^spread {2}x1\.10 of its floor, middle half x0\.900–1\.40 {2}\(8 samples;/);
});

test('a floor line refuses too few samples, unpaired sides and a floor that is not positive', () => {
  const five = [1, 1, 1, 1, 1];
  const cases = [
    [[1, 1, 1, 1], [1, 1, 1, 1], /fewer than 5/],
    [five, [1, 1, 1, 1], /5 add-on samples, 4/],
    [five, [1, 1, 0, 1, 1], /not positive/],
  ];
  for (const [addon, floor, message] of cases) assert.throws(() => printed(() => floorLine('op', addon, floor)), message);
});

test('at least five samples at any scale', () => {
  assert.strictEqual(MIN_SAMPLES, 5);
  assert.strictEqual(samples(7), 5);
  assert.strictEqual(samples(1000), 10);
});

test('pairs flip their order every pair and take a measured time when one is returned', async () => {
  const calls = [];
  const r = await pairs(4, () => { calls.push('a'); return 7; }, async () => { calls.push('f'); });
  assert.strictEqual(calls.join(''), 'affaaffa');
  assert.deepStrictEqual(r.addonUs, [7, 7, 7, 7]);
  assert.strictEqual(r.floorUs.length, 4);
  assert.ok(r.floorUs.every((us) => us >= 0));
});

test('a spread is the middle half of the pairs\' ratios', () => {
  // Ratios 1, 2, 3, 4, 5, 6, 7, 8: the quartiles are 2 and 6.
  assert.strictEqual(spread([1, 2, 3, 4, 5, 6, 7, 8], [1, 1, 1, 1, 1, 1, 1, 1]), 'middle half of the pairs x2.00-6.00');
  assert.strictEqual(spread([3, 3, 3, 3, 3], [2, 2, 2, 2, 2]), 'middle half of the pairs x1.50-1.50');
});

test('two runs agree: lines within 15% pass, others and lines of one run are listed', () => {
  const { ratios, compare } = require('./agree');
  const first = ratios([
    '== hooks: keys', 'key passed  x1.00 of its floor, middle half x0.9–1.1  (15 samples)',
    'key blocked  x1.00 of its floor', '== watch: engine', 'key passed  x2.00 of its floor', 'gone  x1.0 of x',
    'key passed  x0.25 of one snapshot walk, middle half x0.2–0.3', '  step one  x1.3 of its floor',
    '  step one  x2.0 of its floor',
  ].join('\n'));
  const second = ratios([
    '== hooks: keys', 'key passed  x1.149 of its floor', 'key blocked  x1.16 of its floor',
    '== watch: engine', 'key passed  x1.75 of its floor', 'new  x1.0 of x',
    'key passed  x0.40 of one snapshot walk', '  step one  x1.31 of its floor',
  ].join('\n'));
  assert.strictEqual(first.get('hooks / key passed'), 1.0);
  assert.strictEqual(first.get('watch / key passed'), 2.0);
  assert.strictEqual(first.get('watch / key passed (of one snapshot walk)'), 0.25);
  assert.strictEqual(first.get('watch / step one'), 1.3);
  assert.strictEqual(first.get('watch / step one #2'), 2.0);
  const r = compare(first, second);
  assert.strictEqual(r.compared, 5);
  assert.deepStrictEqual(r.apart.map((d) => d.label),
    ['hooks / key blocked', 'watch / key passed (of one snapshot walk)']);
  assert.deepStrictEqual(r.alone.sort(),
    ['watch / gone (of x)', 'watch / new (of x)', 'watch / step one #2']);
});
