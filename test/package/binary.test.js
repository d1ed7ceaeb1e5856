'use strict';
// The shipped binaries, as installed from the tarball, one per target: each
// is a DLL of its target's machine, carries no symbols and no debug sections
// (the build folder keeps the full one for debugging), and both import the
// same system DLLs and export the same two entry points, read by the import
// rule the Windows unit tests apply (cmake/check-imports.sh).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { ARCHES, windowsBuild } = require('../../scripts/builds');
const { prebuild } = require('../../lib/targets');

const root = path.resolve(__dirname, '..', '..');
const installed = path.join(root, 'build', 'package', 'consumer', 'node_modules', 'quorvane-native');
// The PE header's machine field of each architecture.
const MACHINE = { ia32: 0x14c, x64: 0x8664 };

const builds = ARCHES.map((arch) => ({
  ...windowsBuild(arch, root),
  shipped: path.join(installed, prebuild(`win32-${arch}`)),
}));

function objdump(build, flag, file) {
  assert.ok(fs.existsSync(file), `${file} is made by scripts/build.sh and scripts/package.sh`);
  // A full build's symbol table runs to many megabytes.
  const run = spawnSync(`${build.mingw}-objdump`, [flag, file], { encoding: 'utf8', maxBuffer: 1 << 28 });
  assert.equal(run.status, 0, `${build.mingw}-objdump ${flag} ${file}: ${run.error || run.stderr}`);
  return run.stdout;
}

const sections = (build, file) => [...objdump(build, '-h', file).matchAll(/^\s+\d+\s+(\S+)/gm)].map((m) => m[1]);
const hasSymbols = (build, file) => !/no symbols/.test(objdump(build, '-t', file));

function machine(file) {
  const image = fs.readFileSync(file);
  return image.readUInt16LE(image.readUInt32LE(0x3c) + 4);
}

test('each installed binary is its target\'s DLL, without debug sections or symbols; the build folder keeps them', () => {
  for (const build of builds) {
    const { arch, addon: full, shipped } = build;
    const kept = sections(build, full);
    assert.ok(kept.some((s) => s.startsWith('.debug_')), `${arch}: the full build has debug sections: ${kept}`);
    assert.equal(hasSymbols(build, full), true, arch);

    assert.equal(machine(shipped), MACHINE[arch], `${arch}: the machine of ${shipped}`);
    const names = sections(build, shipped);
    assert.ok(names.includes('.text') && names.includes('.edata') && names.includes('.reloc'), `${arch}: ${names}`);
    assert.deepEqual(names.filter((s) => s.startsWith('.debug')), [], arch);
    assert.equal(hasSymbols(build, shipped), false, arch);
    assert.ok(fs.statSync(shipped).size < fs.statSync(full).size, arch);
  }
});

test('the installed binaries import the same system DLLs and export the same entry points', () => {
  const tables = builds.map((build) => {
    assert.ok(fs.existsSync(build.shipped), `${build.shipped} is made by scripts/package.sh`);
    const run = spawnSync('bash', [path.join(root, 'cmake', 'check-imports.sh'), build.mingw, build.shipped],
      { encoding: 'utf8' });
    assert.equal(run.status, 0, `${build.arch}: ${run.stdout}${run.stderr}`);
    const line = (name) => new RegExp(`^${name}: (.*)$`, 'm').exec(run.stdout)[1].trim().split(/\s+/);
    return { arch: build.arch, imports: line('imports'), exports: line('exports') };
  });
  const [first, ...others] = tables;
  assert.ok(first.imports.includes('kernel32.dll'), String(first.imports));
  for (const other of others) {
    assert.deepEqual(other.imports, first.imports, `${other.arch} imports as ${first.arch} does`);
    assert.deepEqual(other.exports, first.exports, `${other.arch} exports as ${first.arch} does`);
  }
});
