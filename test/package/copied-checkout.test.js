'use strict';
// A checkout copied with its build folder: the copy's CMake cache names the
// original tree. scripts/build.sh must configure the copy afresh and build
// it, and leave the original tree's build files alone.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.resolve(__dirname, '..', '..');
const original = path.join(root, 'build', 'host');
const copy = path.join(root, 'build', 'copied-checkout');

// The files of the checkout as git sees them (tracked and new, not ignored).
function checkoutFiles() {
  const run = spawnSync('git', ['ls-files', '-co', '--exclude-standard', '-z'], { cwd: root, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout.split('\0').filter((f) => f && fs.existsSync(path.join(root, f)));
}

// The configured state of a build folder, without what it built.
const configuredState = (file) => fs.statSync(file).isDirectory() || /(\.txt|\.ninja|\.cmake)$/.test(file);

const cacheValue = (dir, key) =>
  fs.readFileSync(path.join(dir, 'CMakeCache.txt'), 'utf8').match(new RegExp(`^${key}:INTERNAL=(.*)$`, 'm'))[1];

test('a copied checkout with its stale build folder builds', { timeout: 900000 }, () => {
  assert.ok(fs.existsSync(path.join(original, 'build.ninja')), 'the host build is configured (scripts/build.sh)');
  fs.rmSync(copy, { recursive: true, force: true });
  for (const f of checkoutFiles()) fs.cpSync(path.join(root, f), path.join(copy, f));
  fs.cpSync(original, path.join(copy, 'build', 'host'), { recursive: true, filter: configuredState });
  assert.equal(cacheValue(path.join(copy, 'build', 'host'), 'CMAKE_HOME_DIRECTORY'), root, 'the copy starts stale');
  const before = fs.statSync(path.join(original, 'build.ninja')).mtimeMs;

  const run = spawnSync('bash', [path.join(copy, 'scripts', 'build.sh'), 'host'], { encoding: 'utf8' });
  assert.equal(run.status, 0, `${run.stdout.slice(-3000)}\n${run.stderr.slice(-3000)}`);
  assert.match(run.stdout, /configuring it afresh/);
  const built = path.join(copy, 'build', 'host');
  assert.equal(cacheValue(built, 'CMAKE_HOME_DIRECTORY'), copy);
  assert.ok(fs.existsSync(path.join(built, 'qv_unit_tests')), 'the unit tests were built in the copy');
  assert.equal(fs.statSync(path.join(original, 'build.ninja')).mtimeMs, before, 'the original tree was not regenerated');

  // A second run keeps the now matching folder.
  const again = spawnSync('bash', [path.join(copy, 'scripts', 'build.sh'), 'host'], { encoding: 'utf8' });
  assert.equal(again.status, 0, again.stderr);
  assert.doesNotMatch(again.stdout, /afresh/);
  fs.rmSync(copy, { recursive: true, force: true });
});
