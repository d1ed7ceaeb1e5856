'use strict';
// The shipped binary, as installed from the tarball, carries no symbols and
// no debug sections; the build folder keeps the full one for debugging.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.resolve(__dirname, '..', '..');
const shipped = path.join(root, 'build', 'package', 'consumer', 'node_modules', 'quorvane-native', 'prebuilds',
  'win32-ia32', 'quorvane.napi.node');
const full = path.join(root, 'build', 'win32', 'quorvane.node');

function objdump(flag, file) {
  assert.ok(fs.existsSync(file), `${file} is made by scripts/build.sh and scripts/package.sh`);
  const run = spawnSync('i686-w64-mingw32-objdump', [flag, file], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout;
}

const sections = (file) => [...objdump('-h', file).matchAll(/^\s+\d+\s+(\S+)/gm)].map((m) => m[1]);
const hasSymbols = (file) => !/no symbols/.test(objdump('-t', file));

test('the installed binary has no debug sections and no symbols; the build folder keeps them', () => {
  const kept = sections(full);
  assert.ok(kept.some((s) => s.startsWith('.debug_')), `the full build has debug sections: ${kept}`);
  assert.equal(hasSymbols(full), true);

  const names = sections(shipped);
  assert.ok(names.includes('.text') && names.includes('.edata') && names.includes('.reloc'), String(names));
  assert.deepEqual(names.filter((s) => s.startsWith('.debug')), []);
  assert.equal(hasSymbols(shipped), false);
  assert.ok(fs.statSync(shipped).size < fs.statSync(full).size);
});
