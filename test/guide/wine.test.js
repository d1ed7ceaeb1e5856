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
function run(args, env = {}) {
  const r = spawnSync(process.execPath, ['--require', path.join(__dirname, 'electron-stub.cjs'), ...args],
    { cwd: app, encoding: 'utf8', timeout: 60000, env: { ...process.env, GUIDE_REQUIRES: requiresFile, ...env } });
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

// The README's guide, its blanks and line breaks as single spaces: where the
// troubleshooting section quotes a message, the one produced here.
const guide = require('./blocks').guideText().replace(/\s+/g, ' ');
const quoted = (text) => assert.ok(guide.includes(text), `the guide quotes ${text}`);

test('the troubleshooting messages', async (t) => {
  // Inside Electron, as node-gyp-build tells it: this host with
  // process.versions.electron set to the installed electron package's version
  // (the Electron binary cannot be fetched here).
  const electron = require(inApp('node_modules', 'electron', 'package.json')).version;
  const asElectron = { GUIDE_ELECTRON_VERSION: electron };
  const noBuildIn = (out, folder, tail) => {
    const m = new RegExp(`^Error: No native build was found for platform=win32 arch=${process.arch} runtime=electron abi=${process.versions.modules} .*node=${process.versions.node} electron=${electron.replace(/\./g, '\\.')}${tail}\\n\\s+loaded from: (.*)$`, 'm')
      .exec(out);
    assert.ok(m, out);
    assert.equal(m[1].trim(), inApp('dist', folder), 'it names the bundle\'s folder');
    return m;
  };
  const inlined = run([inApp('dist', 'inlined', 'main.js')], asElectron);
  assert.notEqual(inlined.status, 0);
  const noBuild = noBuildIn(inlined.out, 'inlined', '');
  quoted(`"Error: No native build was found for platform=win32 arch=ia32 runtime=electron abi=... node=... electron=${electron}"`);

  const webpacked = run([inApp('dist', 'webpack-inlined', 'main.js')], asElectron);
  assert.notEqual(webpacked.status, 0);
  const noBuildWebpack = noBuildIn(webpacked.out, 'webpack-inlined', ' webpack=true');
  quoted(`electron=${electron} webpack=true"`);

  // Vite's library build replaced the loader's built-in modules with empty ones.
  const vite = run([inApp('dist', 'vite-lib', 'main.js')], asElectron);
  assert.notEqual(vite.status, 0);
  const viteError = /^TypeError: \S+ is not a function$/m.exec(vite.out);
  assert.ok(viteError, vite.out);
  quoted(`"${viteError[0]}"`);

  const esm = run([inApp('dist', 'esm', 'main.mjs')]);
  assert.notEqual(esm.status, 0);
  assert.match(esm.out, /^Error: Dynamic require of "node:path" is not supported$/m);

  const esmExternal = run([inApp('dist', 'esm-external', 'main.mjs')]);
  assert.notEqual(esmExternal.status, 0);
  const dynamic = /^Error: Dynamic require of "quorvane-native" is not supported$/m.exec(esmExternal.out);
  assert.ok(dynamic, esmExternal.out);
  quoted(`"${dynamic[0]}"`);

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

  // Two copies of the binary in one process: the installed package's, then
  // the one copied beside a bundle. The guide shows the paths shortened.
  const copy = inApp('dist', 'copied', 'prebuilds', `win32-${process.arch}`, 'quorvane.napi.node');
  const twice = run(['-e', `const q = require('quorvane-native'); try { require(${JSON.stringify(copy)}); } catch (e) { console.log(e.code + ': ' + e.message); } console.log(typeof q.isRDPSession());`]);
  const [refusal, after] = twice.out.trim().split(/\r?\n/);
  assert.match(refusal, /^ERR_QUORVANE_SECOND_COPY: /, twice.out);
  assert.ok(refusal.includes(inApp('node_modules', 'quorvane-native')), `it names the copy loaded: ${refusal}`);
  assert.equal(after, 'boolean', 'the first copy goes on working');
  quoted(`"${refusal.replace(/^ERR_QUORVANE_SECOND_COPY: /, '').replace(/[A-Za-z]:\\[^;()]*\\quorvane\.napi\.node/g, 'C:\\...\\quorvane.napi.node')}"`);

  for (const [what, text] of [['inlined', noBuild[0]], ['webpack', noBuildWebpack[0]], ['vite', viteError[0]], ['esm', esm.out], ['esm-external', dynamic[0]], ['copied', JSON.stringify(gathered)], ['worker', worker.out], ['init', init.out], ['twice', twice.out]]) {
    t.diagnostic(`${what}: ${text.trim().split(/\r?\n/).slice(0, 2).join(' | ')}`);
  }
});
