'use strict';
// The guide under the Windows host (each architecture's in turn): the
// bundles its configurations built load the add-on from node_modules, and
// the messages of its troubleshooting section are the ones a team meets,
// each produced here as it describes.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

// The application folder scripts/guide.sh set up, as this host names it.
const app = `Z:${process.env.GUIDE_APP.replace(/\//g, '\\')}`;
const inApp = (...parts) => path.join(app, ...parts);

// Each run has the stand-in electron (test/guide/electron-stub.cjs)
// preloaded, which records what the main script required from outside it.
const requiresFile = inApp('wine-requires.json');
function run(args) {
  const r = spawnSync(process.execPath, ['--require', path.join(__dirname, 'electron-stub.cjs'), ...args],
    { cwd: app, encoding: 'utf8', timeout: 60000, env: { ...process.env, GUIDE_REQUIRES: requiresFile } });
  return { status: r.status, out: `${r.stdout}${r.stderr}`.replace(/\r\n/g, '\n') };
}
const requiredFromOutside = () => JSON.parse(require('node:fs').readFileSync(requiresFile, 'utf8'));
const lastLine = (text) => JSON.parse(text.trim().split(/\r?\n/).pop());

test('the bundles of the guide\'s configurations require electron, node:path and the package from outside, load the add-on and run detectVMAsync', () => {
  for (const bundle of ['dist/esbuild/main.js', 'dist/webpack/main.js', 'dist/vite/main.js', 'out/main/main.js']) {
    const r = run([inApp(bundle)]);
    assert.equal(r.status, 0, `${bundle}:\n${r.out}`);
    const result = lastLine(r.out);
    assert.deepEqual(requiredFromOutside(), ['node:path', 'electron', 'quorvane-native'], bundle);
    assert.equal(result.main, 'main.js', `${bundle}: node:path answered`);
    assert.equal(typeof result.rdp, 'boolean', bundle);
    assert.ok(result.probes.includes('virtualBox'), `${bundle}: detectVM's evidence`);
  }
});

test('the troubleshooting messages', async (t) => {
  const inlined = run([inApp('dist', 'inlined', 'main.js')]);
  assert.notEqual(inlined.status, 0);
  const noBuild = new RegExp(`^Error: No native build was found for platform=win32 arch=${process.arch} .*\\n\\s+loaded from: (.*)$`, 'm')
    .exec(inlined.out);
  assert.ok(noBuild, inlined.out);
  assert.equal(noBuild[1].trim(), inApp('dist', 'inlined'), 'it names the bundle\'s folder');

  const esm = run([inApp('dist', 'esm', 'main.mjs')]);
  assert.notEqual(esm.status, 0);
  assert.match(esm.out, /^Error: Dynamic require of "node:path" is not supported$/m);

  // The package bundled with its binaries copied beside the bundle: the
  // add-on loads and detectVMAsync works, since it loads nothing of the
  // package again.
  const copied = run([inApp('dist', 'copied', 'main.js')]);
  assert.equal(copied.status, 0, copied.out);
  const gathered = lastLine(copied.out);
  assert.ok(gathered.probes && gathered.probes.includes('virtualBox'), copied.out);

  const worker = run(['-e', "const { Worker } = require('node:worker_threads');" +
    "new Worker(\"const q = require('quorvane-native'); try { q.init(() => {}); } catch (e) { console.log(e.code + ': ' + e.message); }\", { eval: true });"]);
  assert.match(worker.out.trim(), /^ERR_QUORVANE_MAIN_THREAD_ONLY: .*init/);

  const init = run(['-e', "try { require('quorvane-native').init('log'); } catch (e) { console.log(e.name + ' ' + e.code + ': ' + e.message); }"]);
  assert.match(init.out.trim(), /^TypeError ERR_QUORVANE_INVALID_ARGUMENT: /);

  for (const [what, text] of [['inlined', noBuild[0]], ['esm', esm.out], ['copied', JSON.stringify(gathered)], ['worker', worker.out], ['init', init.out]]) {
    t.diagnostic(`${what}: ${text.trim().split(/\r?\n/).slice(0, 2).join(' | ')}`);
  }
});
