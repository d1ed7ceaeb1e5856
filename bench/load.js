// The package's load against its floor: require of the package (its loader,
// the loader's script helper and the binary of this host) and require of a
// trivial Node-API add-on built with the same toolchain
// (bench/floor_addon), each in a fresh host process per sample, the two
// interleaved. Beside it, the package's binary alone required by its path,
// against the same floor: what is the binary's and what the scripts'.
// The child times its own require and writes the microseconds to a file
// (a Windows host's output pipes are not usable under Wine).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { samples, heading, floorLine, pairs, buildDir } = require('./common');
const { prebuild } = require('../lib/targets');

const root = path.resolve(__dirname, '..');
const floorAddon = path.join(buildDir, 'bench_floor_addon.node');
const binary = path.join(root, prebuild(`${process.platform}-${process.arch}`));

// In the child: one require, timed, nothing else loaded before it.
if (process.argv[2] === '--child') {
  const t0 = process.hrtime.bigint();
  require(process.argv[3]);
  const us = Number(process.hrtime.bigint() - t0) / 1000;
  fs.writeFileSync(process.argv[4], String(us));
  process.exit(0);
}

const out = path.join(fs.mkdtempSync(path.join(buildDir, 'bench-load-')), 'us.txt');
function loadUs(target) {
  fs.rmSync(out, { force: true });
  const run = spawnSync(process.execPath, [__filename, '--child', target, out], { stdio: 'ignore', timeout: 60000 });
  if (run.status !== 0 || !fs.existsSync(out)) throw new Error(`the host requiring ${target} ended with ${run.status}`);
  return Number(fs.readFileSync(out, 'utf8'));
}

async function main() {
  heading('package load: a fresh host per sample, against a trivial Node-API add-on\'s load (the floor)');
  for (const f of [floorAddon, binary]) if (!fs.existsSync(f)) throw new Error(`${f} is not built`);
  const n = samples(25);
  // Once each first: the system's file cache, not the first sample, pays for
  // reading the files.
  loadUs(root);
  loadUs(floorAddon);
  const whole = await pairs(n, () => loadUs(root), () => loadUs(floorAddon));
  floorLine('package load (require of the package)', whole.addonUs, whole.floorUs,
    'a fresh host per sample; floor: require of a trivial Node-API add-on by its path');
  const alone = await pairs(n, () => loadUs(binary), () => loadUs(floorAddon));
  floorLine('package load, its binary alone (require by its path)', alone.addonUs, alone.floorUs,
    'a fresh host per sample; the rest of the package load is its scripts');
  fs.rmSync(path.dirname(out), { recursive: true, force: true });
}

module.exports = { main };
if (require.main === module) main().catch((e) => { console.error(e); process.exitCode = 1; });
