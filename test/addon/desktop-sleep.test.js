// Sleep prevention, each sequence in a host of its own so that its standard
// output (where the diagnostics go) can be read back exactly.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { runHost } = require('./desktop_support');

// Runs the calls in order; resolves with their results and the host's output.
function sequence(calls) {
  const run = runHost(`
    const m = require(addonPath);
    const results = [];
    for (const call of ${JSON.stringify(calls)}) {
      if (call === '|') process.stdout.write('|'); else results.push(m[call]());
    }
    process.stdout.write('#' + JSON.stringify(results));
  `);
  assert.equal(run.error, undefined);
  assert.equal(run.status, 0);
  const at = run.stdout.lastIndexOf('#');
  return { output: run.stdout.slice(0, at), results: JSON.parse(run.stdout.slice(at + 1)) };
}

const WINE_NO_POWER = 'Wine has no power requests (PowerCreateRequest gives the invalid handle, error 120); ' +
  'the held path is covered by the unit tests';

test('allowSleep before any preventSleep is false and prints nothing', () => {
  assert.deepEqual(sequence(['allowSleep']), { output: '', results: [false] });
});

test('a failed creation returns false, prints nothing, and the next call tries again', (t) => {
  const run = sequence(['preventSleep', 'preventSleep', 'allowSleep']);
  if (run.results[0] === true) {
    t.skip('power requests are granted here; the failed creation is covered by the unit tests');
    return;
  }
  assert.deepEqual(run, { output: '', results: [false, false, false] },
    'no "Power request already exists" after a failed creation');
});

test('preventSleep twice: the second prints the exists text with no line end', (t) => {
  const run = sequence(['preventSleep', 'preventSleep', '|', 'allowSleep']);
  if (run.results[0] === false) {
    t.skip(WINE_NO_POWER);
    return;
  }
  assert.deepEqual(run, { output: 'Power request already exists|', results: [true, true, true] });
});

test('preventSleep, allowSleep, allowSleep gives true, true, false', (t) => {
  const run = sequence(['preventSleep', 'allowSleep', 'allowSleep']);
  if (run.results[0] === false) {
    t.skip(WINE_NO_POWER);
    return;
  }
  assert.deepEqual(run, { output: '', results: [true, true, false] });
});
