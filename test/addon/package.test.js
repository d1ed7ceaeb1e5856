'use strict';
// The add-on as an application receives it: the npm pack tarball, installed as
// a dependency of a clean folder (scripts/package.sh, run by scripts/test.sh),
// loads by its package name in the Windows host, through require and through
// the ES module entry (named, namespace and default imports; read as another
// architecture, it keeps its coded error for every import), and its
// setRendererReference takes the Buffer Electron's getNativeWindowHandle()
// returns.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { createRequire } = require('node:module');
const { spawnSync } = require('node:child_process');
const { root, loadHelper } = require('./support');
const { TARGETS, prebuild } = require('../../lib/targets');
const { POINTER_BYTES } = require('../../lib/window-handle');

const packageDir = path.join(root, 'build', 'package');
const consumer = path.join(packageDir, 'consumer');
const installed = path.join(consumer, 'node_modules', 'quorvane-native');
const shapesFile = path.join(root, 'build', 'typings', 'declared-shapes.json');

function requireFromConsumer() {
  assert.ok(fs.existsSync(installed), `${consumer} has no quorvane-native: scripts/test.sh makes it (bash scripts/package.sh)`);
  return createRequire(path.join(consumer, 'package.json'));
}

// The exports index.d.ts declares, in order (test/types/declared-shapes.js).
function declaredNames() {
  assert.ok(fs.existsSync(shapesFile), `${shapesFile} is written by scripts/test.sh`);
  return JSON.parse(fs.readFileSync(shapesFile, 'utf8')).exports.map((e) => e.name);
}

// Runs a script of the clean folder in its own host process; it reports
// through its exit code, 42 for success (node.exe's output pipes are not
// usable under Wine).
function runInConsumer(file, source) {
  requireFromConsumer();
  fs.writeFileSync(path.join(consumer, file), source);
  const run = spawnSync(process.execPath, [file], { cwd: consumer, stdio: 'ignore', timeout: 60000 });
  assert.equal(run.error, undefined);
  return run.status;
}

test('the tarball holds the loader, the declarations and the prebuilt binaries, nothing else', () => {
  requireFromConsumer();
  const [packed] = JSON.parse(fs.readFileSync(path.join(packageDir, 'pack.json'), 'utf8'));
  const files = packed.files.map((f) => f.path).sort();
  const core = ['README.md', 'index.d.mts', 'index.d.ts', 'index.js', 'index.mjs', 'package.json', ...TARGETS.map(prebuild)];
  for (const f of [...core, 'lib/targets.js', 'lib/window-handle.js']) assert.ok(files.includes(f), `${f} is packed: ${files}`);
  // Beside those, only the loader's script files that package.json lists.
  const pkg = JSON.parse(fs.readFileSync(path.join(installed, 'package.json'), 'utf8'));
  const listed = (f) => pkg.files.some((entry) => (entry.endsWith('/') ? f.startsWith(entry) : f === entry));
  assert.deepEqual(files.filter((f) => !core.includes(f) && !(listed(f) && f.endsWith('.js'))), []);
  assert.ok(fs.existsSync(path.join(installed, pkg.types)), 'the declarations are installed');
  assert.ok(fs.existsSync(path.join(consumer, 'node_modules', 'node-gyp-build', 'package.json')),
    'its loader dependency is installed beside it');
});

test('require("quorvane-native") in the clean folder gives every declared export from the packed binary', () => {
  const req = requireFromConsumer();
  assert.equal(req.resolve('quorvane-native'), path.join(installed, 'index.js'));
  const m = req('quorvane-native');
  assert.deepEqual(Object.keys(m), declaredNames());
  for (const name of Object.keys(m)) assert.equal(typeof m[name], 'function', name);
  assert.equal(m.startProcessMonitoring(), 0);
  assert.equal(typeof m.isRDPSession(), 'boolean');
  // Opened by process.dlopen, as require() opens a .node file: the process
  // holds that file.
  const binary = path.join(installed, prebuild(`${process.platform}-${process.arch}`));
  const opened = process.report.getReport().sharedObjects.map((f) => f.toLowerCase());
  assert.ok(opened.includes(binary.toLowerCase()), `the module came from ${binary}: ${opened.filter((f) => f.endsWith('.node'))}`);
  // Found by its path: node-gyp-build, which would read the folders, was not asked.
  const gypBuild = path.join(consumer, 'node_modules', 'node-gyp-build') + path.sep;
  assert.deepEqual(Object.keys(require.cache).filter((f) => f.startsWith(gypBuild)), []);
  // Of its script files only the loader: its targets are read only without
  // a binary, the window-handle reader at the first Buffer.
  const own = Object.keys(require.cache).filter((f) => f.startsWith(installed + path.sep) && f.endsWith('.js'));
  assert.deepEqual(own, [path.join(installed, 'index.js')]);
});

test('import { every export } from "quorvane-native" works in its own host process, and require too', () => {
  const names = declaredNames();
  const esm = runInConsumer('import-by-name.mjs', `
    import { ${names.join(', ')} } from 'quorvane-native';
    import whole from 'quorvane-native';
    import { createRequire } from 'node:module';
    const imported = [${names.join(', ')}];
    const required = createRequire(import.meta.url)('quorvane-native');
    const same = imported.every((f, i) => typeof f === 'function' && f === whole[${JSON.stringify(names)}[i]] &&
      f === required[${JSON.stringify(names)}[i]]);
    process.exitCode = same && startProcessMonitoring() === 0 && typeof isRDPSession() === 'boolean' ? 42 : 3;
  `);
  assert.equal(esm, 42, 'the child imported every export by name and called it');

  const cjs = runInConsumer('require-by-name.js', `
    const m = require('quorvane-native');
    process.exitCode = Object.keys(m).length === ${names.length} && m.startProcessMonitoring() === 0 ? 42 : 3;
  `);
  assert.equal(cjs, 42, 'the child required quorvane-native by name and called it');
});

test('import * as of "quorvane-native" holds every declared export, each require()\'s, and the default is its module object', () => {
  const names = declaredNames();
  const status = runInConsumer('import-namespace.mjs', `
    import * as ns from 'quorvane-native';
    import { createRequire } from 'node:module';
    const required = createRequire(import.meta.url)('quorvane-native');
    const names = Object.keys(ns).filter((n) => n !== 'default');
    const declared = ${JSON.stringify(names)};
    const same = names.length === declared.length && declared.every((n) => typeof ns[n] === 'function' && ns[n] === required[n]);
    process.exitCode = !same ? 3 : ns.default !== required ? 4 : ns.isRDPSession() === required.isRDPSession() ? 42 : 5;
  `);
  assert.equal(status, 42, '42: the namespace matched; 3: its names or functions, 4: its default');
});

test('in the Windows host read as win32-arm64, every import after a caught guarded one throws the same coded error', () => {
  // The guide's order (src/load.mts, then src/exam.mts), then a named import.
  fs.writeFileSync(path.join(consumer, 'arm64-namespace.mjs'), "import * as q from 'quorvane-native';\nq.init(() => {});\n");
  fs.writeFileSync(path.join(consumer, 'arm64-named.mjs'), "import { init } from 'quorvane-native';\ninit(() => {});\n");
  const status = runInConsumer('arm64-import-order.mjs', `
    Object.defineProperty(process, 'arch', { value: 'arm64' });
    const errors = [];
    for (const load of [() => import('quorvane-native'), () => import('./arm64-namespace.mjs'), () => import('./arm64-named.mjs')]) {
      try { await load(); errors.push(null); } catch (e) { errors.push(e); }
    }
    const coded = errors.every((e) => e && e.code === 'ERR_QUORVANE_UNSUPPORTED_PLATFORM' &&
      e.message.includes('this process is win32-arm64') && e === errors[0]);
    // Set once the event loop has run dry: a host ended by the failure never gets here.
    process.once('beforeExit', () => { process.exitCode = coded ? 42 : 3; });
  `);
  assert.equal(status, 42, '42: each import threw the one coded error and the host ran on; 3: an import did not; 1: the host died');
});

// A Worker whose loop is one export call ends at terminate() about as soon
// as one whose loop is a plain add-on call (the test helper's), and
// process.exit() then ends the host: the package reaches each export through
// a script function, where V8 looks for the termination at every call.
test('a Worker looping on an export ends at terminate() as soon as one looping on a plain call, and the host exits', () => {
  const { buildDir } = require('./support');
  const helper = path.join(buildDir, 'quorvane_test_helper.node');
  const resultFile = path.join(consumer, 'terminate-result.json');
  fs.rmSync(resultFile, { force: true });
  const loops = {
    control: `const h = require(${JSON.stringify(helper)}); for (;;) h.windows.processId();`,
    detectVM: `const q = require('quorvane-native'); for (;;) q.detectVM();`,
    isExplorerRunning: `const q = require('quorvane-native'); for (;;) q.isExplorerRunning();`,
    isGrammarlyRunning: `const q = require('quorvane-native'); for (;;) q.isGrammarlyRunning();`,
    getSystemInfo: `const q = require('quorvane-native'); for (;;) q.getSystemInfo();`,
  };
  const status = runInConsumer('terminate-workers.js', `
    const { Worker } = require('node:worker_threads');
    const fs = require('node:fs');
    const loops = ${JSON.stringify(loops)};
    const settled = (p, ms) => Promise.race([p, new Promise((r) => setTimeout(() => r('pending'), ms))]);
    (async () => {
      const ended = {};
      for (const [name, loop] of Object.entries(loops)) {
        const worker = new Worker("require('node:worker_threads').parentPort.postMessage('looping');" + loop,
          { eval: true });
        const exited = new Promise((resolve) => worker.once('exit', resolve));
        await new Promise((resolve) => worker.once('message', resolve));
        // Long enough for V8 to have compiled the loop as it runs for good.
        await new Promise((resolve) => setTimeout(resolve, 1000));
        const from = Date.now();
        void worker.terminate();
        ended[name] = (await settled(exited, 20000)) === 'pending' ? null : Date.now() - from;
      }
      // A Worker still looping when the host exits.
      new Worker("const q = require('quorvane-native'); require('node:worker_threads').parentPort.postMessage(0); for (;;) q.detectVM();",
        { eval: true }).once('message', () => {
        fs.writeFileSync(${JSON.stringify(resultFile)}, JSON.stringify(ended));
        process.exit(42);
      });
    })();
  `);
  assert.equal(status, 42, 'the host ended by process.exit() with a Worker looping on detectVM');
  const ended = JSON.parse(fs.readFileSync(resultFile, 'utf8'));
  assert.notEqual(ended.control, null, 'the control loop ended');
  for (const [name, ms] of Object.entries(ended)) {
    assert.notEqual(ms, null, `${name}: terminate() settled`);
    assert.ok(ms <= ended.control + 2000, `${name}: ended ${ms} ms after terminate(), the control ${ended.control} ms`);
  }
});

test('in the Windows host, the loader passes each target and refuses every other platform and architecture', () => {
  // The real host loads the package (above). Made to read as the other
  // target, it passes the check and the system loader refuses that target's
  // binary (Windows: "not a valid Win32 application"; Wine: "Bad EXE format");
  // made to read as anything else, it gets the coded error naming the
  // targets and what it read as.
  const own = `${process.platform}-${process.arch}`;
  const others = [['win32', 'arm64'], ['win32', 'arm'], ['linux', 'ia32'], ['linux', 'x64'], ['darwin', 'arm64']];
  const cases = [...TARGETS.map((t) => t.split('-')), ...others];
  for (const [platform, arch] of cases) {
    const here = `${platform}-${arch}`;
    const binary = TARGETS.includes(here) ? path.join(installed, prebuild(here)) : null;
    const status = runInConsumer(`require-as-${here}.js`, `
      Object.defineProperty(process, 'platform', { value: ${JSON.stringify(platform)} });
      Object.defineProperty(process, 'arch', { value: ${JSON.stringify(arch)} });
      let outcome = 3;
      try {
        outcome = typeof require('quorvane-native').detectVM === 'function' ? 40 : 4;
      } catch (e) {
        const named = ${JSON.stringify(TARGETS)}.every((t) => e.message.includes(t)) &&
          e.message.includes('this process is ' + ${JSON.stringify(here)});
        const refusedBinary = e.code === 'ERR_DLOPEN_FAILED' && e.message.includes(${JSON.stringify(binary)});
        outcome = e.code === 'ERR_QUORVANE_UNSUPPORTED_PLATFORM' && named ? 42 : refusedBinary ? 43 : 5;
      }
      process.exitCode = outcome;
    `);
    const expected = here === own ? 40 : binary ? 43 : 42;
    assert.equal(status, expected, `${here}: 40 loaded, 42 the coded error, 43 its binary refused by the system`);
  }
});

// detectVMAsync loads nothing of the package again (a packaged application
// keeps its scripts inside app.asar): a copy whose script files are gone
// once it has loaded still resolves, with detectVM's object, and starts no
// Worker.
test('detectVMAsync of a copy whose scripts are gone after the load resolves with detectVM, with no Worker', () => {
  requireFromConsumer();
  const copy = path.join(consumer, 'node_modules', 'quorvane-native-scripts-gone');
  fs.rmSync(copy, { recursive: true, force: true });
  fs.cpSync(installed, copy, { recursive: true });
  const status = runInConsumer('detect-async-scripts-gone.js', `
    const fs = require('node:fs');
    const path = require('node:path');
    const pkg = require('quorvane-native-scripts-gone');
    const dir = path.dirname(require.resolve('quorvane-native-scripts-gone'));
    for (const f of ['index.js', 'index.mjs', 'lib']) fs.rmSync(path.join(dir, f), { recursive: true, force: true });
    pkg.detectVMAsync().then((r) => {
      // Node's own list of the built-in modules this process has loaded.
      const noWorker = !process.moduleLoadList.includes('NativeModule worker_threads');
      process.exitCode = JSON.stringify(r) !== JSON.stringify(pkg.detectVM()) ? 5 : noWorker ? 42 : 7;
    }, () => { process.exitCode = 6; });
  `);
  assert.equal(status, 42, '42: resolved with detectVM\'s object, no Worker module loaded; 5: another object; 6: rejected; 7: a Worker module loaded');
  fs.rmSync(copy, { recursive: true, force: true });
});

test('setRendererReference takes the Buffer of a real window handle as that window', () => {
  const m = requireFromConsumer()('quorvane-native');
  const h = loadHelper();
  // Two windows of this process, both in the topmost band: unlocking the mouse
  // takes the recorded window, and only it, out of the band, at the next pump
  // of this thread.
  const windows = [h.windows.create(20, 20, 120, 90), h.windows.create(200, 20, 120, 90)];
  try {
    assert.ok(windows.every(Boolean), 'windows created');
    // The handle in this host's pointer size, as Electron hands it out: 4
    // bytes in an ia32 process, 8 in an x64 one (the upper half then zero,
    // the sign extension of a handle below 2^31).
    const size = POINTER_BYTES[process.arch];
    const asBuffer = (hwnd) => {
      const b = Buffer.alloc(size);
      b.writeUInt32LE(hwnd, 0);
      return b;
    };
    for (const [mine, other] of [[windows[0], windows[1]], [windows[1], windows[0]]]) {
      for (const w of windows) assert.equal(h.windows.enterTopmostBand(w), true);
      assert.equal(m.setRendererReference(asBuffer(mine)), true);
      assert.equal(m.lockMouseToQuorvane(), true);
      assert.equal(m.unlockMouseFromQuorvane(), true);
      h.pump();
      assert.equal(h.windows.isTopmost(mine), false, 'the window in the Buffer is the one recorded');
      assert.equal(h.windows.isTopmost(other), true, 'the other window is untouched');
    }
    const otherSize = size === 4 ? 8 : 4;
    const cases = [
      [`a Buffer of ${otherSize} bytes (the other build\u2019s handle)`, Buffer.alloc(otherSize, 1)],
      [`a Buffer of ${otherSize} bytes holding a real window`, Buffer.concat([asBuffer(windows[0]), Buffer.alloc(8)])
        .subarray(0, otherSize)],
      ['a Buffer naming no window', asBuffer(0x7ffffff0)],
      ['an empty Buffer', Buffer.alloc(0)],
      ['a zero handle', Buffer.alloc(size)],
    ];
    for (const [what, value] of cases) assert.equal(m.setRendererReference(value), false, what);
    assert.equal(m.setRendererReference(windows[0]), true, 'a number still works');
  } finally {
    m.unlockMouseFromQuorvane();
    for (const w of windows) if (w) h.windows.close(w);
  }
});
