'use strict';
// The Windows builds are named in three places that must agree: the shell's
// use_arch (scripts/env.sh), which the build and test commands follow; the
// script side's table (scripts/builds.js), which tests and benches in a
// Windows host follow; and the package's targets (lib/targets.js), which the
// loader and the packaging follow. The toolchain file of each build says
// which architecture it makes.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { ARCHES, windowsBuild } = require('../../scripts/builds');
const { TARGETS } = require('../../lib/targets');

const root = path.resolve(__dirname, '..', '..');

// Runs `script` in a shell that sourced scripts/env.sh as the commands do.
function shell(script) {
  const run = spawnSync('bash', ['-c', `. "${path.join(root, 'scripts', 'env.sh')}"; ${script}`],
    { encoding: 'utf8', env: { ...process.env, QV_ARCH: '' } });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout.trim();
}

test('QV_ARCHES, the script side\'s builds and the package\'s targets name the same architectures', () => {
  assert.deepEqual(shell('echo $QV_ARCHES').split(/\s+/), ARCHES);
  assert.deepEqual(ARCHES.map((arch) => `win32-${arch}`), TARGETS);
  assert.equal(shell('echo $QV_ARCH'), 'ia32', 'the default');
});

test('for each architecture, use_arch and scripts/builds.js give the same build, host and tools', () => {
  for (const arch of ARCHES) {
    const [dir, host, mingw, toolchain, exported] = shell(
      `use_arch ${arch}; printf '%s\\n' "$BUILD_WIN" "$WIN_NODE" "$QV_MINGW" "$QV_TOOLCHAIN" "$(printenv QV_ARCH)"`)
      .split('\n');
    const build = windowsBuild(arch, root);
    assert.deepEqual({ dir, host, mingw, exported }, { dir: build.dir, host: build.host, mingw: build.mingw, exported: arch },
      arch);
    const file = fs.readFileSync(toolchain, 'utf8');
    const set = (name) => new RegExp(`^set\\(${name} (\\S+)\\)$`, 'm').exec(file)[1];
    assert.equal(set('QV_NODE_ARCH'), arch, toolchain);
    assert.equal(set('QV_MINGW_PREFIX'), build.mingw, toolchain);
  }
  assert.match(shell('use_arch arm64 2>&1 || echo refused'), /^unknown architecture 'arm64'.*\nrefused$/);
});
