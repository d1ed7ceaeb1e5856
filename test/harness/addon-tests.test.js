'use strict';
// scripts/addon-tests.js, the add-on stage's runner, on files written here
// that pass, fail or hang in each way it must end; run by Linux Node.js
// (the same runner API as the Windows host's).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const runner = path.resolve(__dirname, '..', '..', 'scripts', 'addon-tests.js');
const LIMIT = 3000;
const GRACE = 1500;

const bodies = {
  passes: "test('passes', () => {});",
  fails: "test('fails', () => { throw new Error('as it should'); });",
  todo: "test('known to fail', { todo: 'a known difference' }, () => { throw new Error('todo'); });",
  'never-ends': "test('never ends', () => new Promise(() => setInterval(() => {}, 1000)));",
  blocks: "test('passes first', () => {});\n" +
    "test('blocks', () => { Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0); });",
  'stays-alive': "test('passes but keeps the loop running', () => { setInterval(() => {}, 1000); });",
};

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'addon-tests-'));
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));
const file = (name) => {
  const f = path.join(dir, `${name}.test.js`);
  fs.writeFileSync(f, `'use strict';\nconst test = require('node:test');\n${bodies[name]}\n`);
  return f;
};

function runFiles(...names) {
  const started = Date.now();
  // As the stage starts it: not as a file of this test run, whose context
  // variable would make the runner's own runs report to this one.
  const env = { ...process.env };
  delete env.NODE_TEST_CONTEXT;
  const run = spawnSync(process.execPath, [runner, `--limit=${LIMIT}`, `--grace=${GRACE}`, ...names.map(file)], {
    encoding: 'utf8',
    timeout: 60000,
    env,
  });
  assert.equal(run.error, undefined);
  const ended = [...run.stdout.matchAll(/^# ended (\S+): (.*)$/gm)].map((m) => [path.basename(m[1], '.test.js'), m[2]]);
  return { status: run.status, stdout: run.stdout, ended, took: Date.now() - started };
}

test('files that end by themselves are not touched; a failure, not a todo, fails the run', () => {
  const cases = [
    [['passes'], 0],
    [['todo'], 0],
    [['fails'], 1],
    [['passes', 'fails', 'passes'], 1],
  ];
  for (const [names, status] of cases) {
    const r = runFiles(...names);
    assert.equal(r.status, status, `${names}: ${r.stdout}`);
    assert.deepEqual(r.ended, [], names.join());
    const ran = r.stdout.match(/^(not )?ok \d+ - (passes|fails|known to fail)\b/gm) || [];
    assert.equal(ran.length, names.length, `${names}: each file's test ran\n${r.stdout}`);
    assert.match(r.stdout, new RegExp(`^# files ${names.length}, failed ${status ? 1 : 0}, ended by the watch 0$`, 'm'));
  }
});

test('a file that hangs is ended within its limit, says why, and the next file still runs', () => {
  const cases = [
    ['never-ends', /^the test "never ends" ran past the limit of 3 s$/, LIMIT],
    ['blocks', /^no test began or ended within the limit of 3 s|^no test started within the limit of 3 s|ran past the limit/, LIMIT],
    ['stays-alive', /^its tests ended \d+ s ago but its process did not \(something keeps its event loop alive\)$/, GRACE],
  ];
  for (const [name, reason, bound] of cases) {
    const r = runFiles(name, 'passes');
    assert.equal(r.status, 1, r.stdout);
    assert.equal(r.ended.length, 1, r.stdout);
    assert.equal(r.ended[0][0], name);
    assert.match(r.ended[0][1], reason);
    assert.match(r.stdout, /^ok \d+ - passes$/m, `${name}: the next file ran`);
    // Ended at its bound, not at the other: the grace is well under the limit.
    assert.ok(r.took < bound + LIMIT, `${name} took ${r.took} ms`);
  }
});
