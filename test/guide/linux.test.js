'use strict';
// The guide's code on Linux Node.js, in the application folder scripts/guide.sh
// set up (GUIDE_APP): the TypeScript blocks compile with the installed
// declarations, the bundler configurations build bundles that leave
// electron, Node's built-in modules and the package external (run against a
// stand-in electron, test/guide/electron-stub.cjs), the Forge configuration passes the plugin, and the
// Electron install step fetches ia32 and x64 where the guide says it does.
// The Electron binary cannot be fetched here: the electron package's own
// install.js runs with its download and unzip stood in, recording what it
// asked for.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { guideBlocks, guideCommands, guideText } = require('./blocks');
const { unsupportedPlatform } = require('../../lib/targets');

const app = process.env.GUIDE_APP;
const bin = (name) => path.join(app, 'node_modules', '.bin', name);

function run(cmd, args, { env = {}, shell = false } = {}) {
  // This Node.js first on the path: the checkout's node_modules/.bin has the Windows host's.
  const PATH = `${path.dirname(process.execPath)}${path.delimiter}${process.env.PATH}`;
  const r = spawnSync(cmd, args, { cwd: app, encoding: 'utf8', shell, env: { ...process.env, PATH, ...env }, timeout: 120000 });
  return { status: r.status, out: `${r.stdout}${r.stderr}` };
}
const ok = (r, what) => assert.equal(r.status, 0, `${what}:\n${r.out}`);

// Runs a bundle in this Node.js with the stand-in electron preloaded; returns
// what the bundle required from outside itself, its status and its output.
function runWithElectronStub(bundle) {
  const record = path.join(app, `${bundle.replace(/\W/g, '-')}.requires.json`);
  fs.rmSync(record, { force: true });
  const r = run(process.execPath, ['--require', path.join(__dirname, 'electron-stub.cjs'), bundle], { env: { GUIDE_REQUIRES: record } });
  return { ...r, required: JSON.parse(fs.readFileSync(record, 'utf8')) };
}
const read = (file) => fs.readFileSync(path.join(app, file), 'utf8');

test('every code block of the guide names the file it stands for', () => {
  const blocks = guideBlocks();
  assert.deepEqual(blocks.filter((b) => !b.file), [], 'a block without a file name is checked by nothing');
  assert.deepEqual(blocks.map((b) => b.file).sort(), [
    'electron.vite.config.mjs', 'esbuild.mjs', 'forge.config.js', 'src/commonjs.cts', 'src/exam.mts',
    'src/load.mts', 'src/named.mts', 'src/namespace.mts', 'tsconfig.json', 'vite.config.mjs', 'webpack.config.js',
  ]);
});

test('the TypeScript blocks compile under --strict against the installed declarations and Electron\'s', () => {
  ok(run(process.execPath, [bin('tsc'), '-p', 'tsconfig.json']), 'tsc');
});

test('import = require keeps the types; const = require in a .ts file is any', () => {
  const dir = path.join(app, 'src', 'check');
  fs.mkdirSync(dir, { recursive: true });
  const misspelt = 'quorvane.isRDPSesion();\n';
  fs.writeFileSync(path.join(dir, 'typed.cts'), read('src/commonjs.cts') + misspelt);
  fs.writeFileSync(path.join(dir, 'untyped.ts'), "const quorvane = require('quorvane-native');\n" + misspelt);
  const tsc = (file) => run(process.execPath, [bin('tsc'), '--ignoreConfig', '--noEmit', '--strict', '--module', 'nodenext', '--types', 'node', file]);
  const typed = tsc('src/check/typed.cts');
  assert.notEqual(typed.status, 0);
  assert.match(typed.out, /Property 'isRDPSesion' does not exist/);
  ok(tsc('src/check/untyped.ts'), 'the misspelling compiles with require');
  fs.rmSync(dir, { recursive: true, force: true });
});

test('where the add-on cannot run, the guarded import gives null and a plain load the coded error', () => {
  const r = run(process.execPath, ['--input-type=module', '-e',
    "const { loadQuorvane } = await import('./dist/tsc/load.mjs'); console.log(JSON.stringify(await loadQuorvane()));"]);
  ok(r, 'the compiled guarded import');
  assert.equal(r.out.trim(), 'null');
  const plain = run(process.execPath, ['-e', "try { require('quorvane-native'); } catch (e) { console.log(e.code + ': ' + e.message); }"]);
  const expected = unsupportedPlatform('linux', process.arch);
  assert.equal(plain.out.trim(), `${expected.code}: ${expected.message}`);
  // The troubleshooting section quotes the loader's text, for arm64 Windows.
  const quoted = unsupportedPlatform('win32', 'arm64').message;
  assert.ok(guideText().replace(/\s+/g, ' ').includes(`"${quoted}"`), `the guide quotes "${quoted}"`);
});

test('after the guarded import gave null, the guide\'s exam.mts, compiled, throws the same coded error at its namespace import', () => {
  const r = run(process.execPath, ['--input-type=module', '-e', `
    const { loadQuorvane } = await import('./dist/tsc/load.mjs');
    const loaded = await loadQuorvane();
    let error = null;
    try { await import('./dist/tsc/exam.mjs'); } catch (e) { error = { name: e.name, code: e.code, message: e.message }; }
    console.log(JSON.stringify({ loaded, error }));`]);
  ok(r, 'load.mjs, then exam.mjs');
  const expected = unsupportedPlatform('linux', process.arch);
  assert.deepEqual(JSON.parse(r.out.trim()), { loaded: null, error: { name: 'Error', code: expected.code, message: expected.message } });
});

test('each bundler configuration of the guide builds a bundle that requires electron, node:path and the package from outside, and runs against a stand-in electron', () => {
  ok(run(process.execPath, ['esbuild.mjs']), 'esbuild');
  ok(run(process.execPath, ['-e', "require('webpack')(require('./webpack.config.js'), (e, s) => { if (e || s.hasErrors()) { console.log(e || s.toString()); process.exitCode = 1; } })"]), 'webpack');
  ok(run(process.execPath, [bin('vite'), 'build']), 'vite build');
  ok(run(process.execPath, [bin('electron-vite'), 'build']), 'electron-vite build');
  const expected = unsupportedPlatform('linux', process.arch);
  for (const bundle of ['dist/esbuild/main.js', 'dist/webpack/main.js', 'dist/vite/main.js', 'out/main/main.js']) {
    const code = read(bundle);
    assert.match(code, /require\(["']quorvane-native["']\)/, `${bundle} requires the package`);
    assert.doesNotMatch(code, /quorvane-native runs only on /, `${bundle} holds none of the package's loader`);
    assert.doesNotMatch(code, /Downloading Electron binary/, `${bundle} holds none of the electron package`);
    // Run in Node against the stand-in electron: the main's three modules
    // come from outside the bundle, the package's from node_modules, where
    // this host gets its platform error.
    const { required, status, out } = runWithElectronStub(bundle);
    assert.deepEqual(required, ['node:path', 'electron', 'quorvane-native'], `${bundle}: what it required from outside`);
    assert.notEqual(status, 0, bundle);
    assert.ok(out.includes(expected.message), `${bundle}:\n${out}`);
  }
});

test('electron-vite keeps only dependencies external: from devDependencies the package is bundled', (t) => {
  const manifest = read('package.json');
  t.after(() => fs.writeFileSync(path.join(app, 'package.json'), manifest));
  const moved = JSON.parse(manifest);
  moved.devDependencies['quorvane-native'] = moved.dependencies['quorvane-native'];
  delete moved.dependencies['quorvane-native'];
  fs.writeFileSync(path.join(app, 'package.json'), JSON.stringify(moved));
  ok(run(process.execPath, [bin('electron-vite'), 'build', '--outDir', 'out/dev-deps']), 'electron-vite build');
  assert.match(read('out/dev-deps/main/main.js'), /quorvane-native runs only on /, 'the loader was bundled');
});

test('the bundles the troubleshooting section starts from: inlined (esbuild, webpack, a Vite library build), as ES modules, and with the binary copied beside', () => {
  // electron stays external in each: these show the package's own failures.
  const esbuild = (args, entry = 'src/main.js') => ok(run(bin('esbuild'), [entry, '--bundle', '--platform=node', '--external:electron', ...args]), args.join(' '));
  esbuild(['--outfile=dist/inlined/main.js']);
  esbuild(['--format=esm', '--outfile=dist/esm/main.mjs']);
  esbuild(['--outfile=dist/copied/main.js']);
  fs.cpSync(path.join(app, 'node_modules', 'quorvane-native', 'prebuilds'), path.join(app, 'dist', 'copied', 'prebuilds'), { recursive: true });
  // A CommonJS source that requires the package first, bundled as an ES
  // module with the package external.
  fs.writeFileSync(path.join(app, 'src', 'package-first.js'), "const quorvane = require('quorvane-native');\nconsole.log(quorvane.isRDPSession());\n");
  esbuild(['--format=esm', '--external:quorvane-native', '--outfile=dist/esm-external/main.mjs'], 'src/package-first.js');
  assert.match(read('dist/esm-external/main.mjs'), /__require\("quorvane-native"\)/);
  // The guide's webpack configuration without its externals.
  ok(run(process.execPath, ['-e', `const config = require('./webpack.config.js'); delete config.externals;
    config.output = { ...config.output, path: require('node:path').resolve('dist/webpack-inlined') };
    require('webpack')(config, (e, s) => { if (e || s.hasErrors()) { console.log(e || s.toString()); process.exitCode = 1; } })`]), 'webpack, the package inlined');
  assert.match(read('dist/webpack-inlined/main.js'), /quorvane-native runs only on /, 'webpack took the loader in');
  // Vite's library build, which is for browsers, with the package taken in.
  fs.writeFileSync(path.join(app, 'vite-lib.config.mjs'), `import { defineConfig } from 'vite';
export default defineConfig({
  build: {
    lib: { entry: 'src/main.js', formats: ['cjs'], fileName: () => 'main.js' },
    outDir: 'dist/vite-lib',
    rolldownOptions: { external: ['electron'] },
  },
});
`);
  ok(run(process.execPath, [bin('vite'), 'build', '-c', 'vite-lib.config.mjs']), 'vite library build');
  assert.match(read('dist/vite-lib/main.js'), /quorvane-native runs only on /, 'Vite took the loader in');
});

test('the Forge configuration passes the auto-unpack plugin; @electron/packager archives and unpacks *.node by default', async () => {
  // Both are ES modules: imported by their files, as this test's CommonJS can.
  const file = (...parts) => require('node:url').pathToFileURL(path.join(app, 'node_modules', ...parts)).href;
  const { AutoUnpackNativesPlugin } = await import(file('@electron-forge', 'plugin-auto-unpack-natives', 'dist', 'AutoUnpackNativesPlugin.js'));
  const { createAsarOpts } = await import(file('@electron', 'packager', 'dist', 'common.js'));
  const config = require(path.join(app, 'forge.config.js'));
  assert.equal(config.plugins[0].name, '@electron-forge/plugin-auto-unpack-natives');
  const resolved = await new AutoUnpackNativesPlugin({}).resolveForgeConfig(structuredClone(config));
  assert.equal(resolved.packagerConfig.asar.unpack, '**/{.**,**}/**/*.node');
  assert.deepEqual(createAsarOpts(resolved.packagerConfig), { unpack: '**/{.**,**}/**/*.node' });
  assert.deepEqual(createAsarOpts({}), { unpack: '**/{.**,**}/**/*.node' }, "packager's default: asar, *.node unpacked");
  assert.equal(createAsarOpts({ asar: false }), false, 'what Forge passes when packagerConfig sets no asar');
  await assert.rejects(new AutoUnpackNativesPlugin({}).resolveForgeConfig({ packagerConfig: {} }),
    { message: 'The AutoUnpackNatives plugin requires asar to be truthy or an object' });
});

test('the Electron install step: npm install fetches nothing, the variable counts where install.js runs, and a copy of the other architecture is replaced as the guide says', () => {
  const electron = path.join(app, 'node_modules', 'electron');
  const manifest = JSON.parse(fs.readFileSync(path.join(electron, 'package.json'), 'utf8'));
  assert.deepEqual(Object.keys(manifest.scripts || {}).filter((s) => /install/.test(s)), [], 'no install script');
  assert.equal(manifest.bin['install-electron'], 'install.js');

  const commands = guideCommands();
  const step = (arch) => `ELECTRON_INSTALL_ARCH=${arch} npx --no install-electron`;
  for (const c of ['npm install --save-dev electron@43', step('ia32'), step('x64')]) {
    assert.ok(commands.includes(c), `the guide gives ${c}`);
  }
  const archCheck = commands.find((c) => c.startsWith('node -p ') && c.includes('electron.exe'));
  assert.ok(archCheck, 'the guide gives the architecture check');

  // Stands in for the download and the unzip: records each download's
  // platform and architecture, and unzips a Windows executable of that
  // architecture (the ia32 and x64 Node.js hosts; for arm64 a copy of the
  // x64 one whose header names arm64, which is all the check reads). With
  // GUIDE_MACHINE set, the process reads as running on that machine.
  const arm64Exe = path.join(app, 'arm64-header.exe');
  const image = fs.readFileSync(process.env.GUIDE_X64_EXE);
  image.writeUInt16LE(0xaa64, image.readUInt32LE(0x3c) + 4);
  fs.writeFileSync(arm64Exe, image);
  const executables = { ia32: process.env.GUIDE_IA32_EXE, x64: process.env.GUIDE_X64_EXE, arm64: arm64Exe };
  const log = path.join(app, 'downloads.jsonl');
  const stub = path.join(app, 'fetch-stub.cjs');
  fs.writeFileSync(stub, `
const Module = require('node:module');
const fs = require('node:fs');
const path = require('node:path');
if (process.env.GUIDE_MACHINE) Object.defineProperty(process, 'arch', { value: process.env.GUIDE_MACHINE });
const load = Module._load;
Module._load = function (request, ...rest) {
  if (request === '@electron/get') return { downloadArtifact: async (o) => { fs.appendFileSync(${JSON.stringify(log)}, JSON.stringify({ platform: o.platform, arch: o.arch }) + '\\n'); return o.arch; } };
  if (request === '@electron-internal/extract-zip') return { extract: async (arch, { dir }) => { fs.mkdirSync(dir, { recursive: true }); fs.copyFileSync(${JSON.stringify(executables)}[arch], path.join(dir, 'electron.exe')); fs.writeFileSync(path.join(dir, 'version'), ${JSON.stringify(manifest.version)}); } };
  return load.call(this, request, ...rest);
};`);
  // On Windows the platform is win32 and the machine x64 (or arm64): as here, but said.
  const env = (machine) => ({ NODE_OPTIONS: `--require ${stub}`, ELECTRON_INSTALL_PLATFORM: 'win32', ELECTRON_INSTALL_ARCH: '',
    GUIDE_MACHINE: machine });
  const downloads = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').trim().split('\n').filter(Boolean).map(JSON.parse) : []);
  const arch = () => run(archCheck, [], { shell: '/bin/bash' }).out.trim();
  const removeCopy = () => {
    fs.rmSync(path.join(electron, 'dist'), { recursive: true, force: true });
    fs.rmSync(path.join(electron, 'path.txt'), { force: true });
  };
  const firstRun = (machine) => ok(run(process.execPath, ['-e', "require('electron')"], { env: env(machine) }), `first run on ${machine}`);
  const runStep = (a, machine = 'x64') => ok(run(step(a), [], { env: env(machine), shell: '/bin/bash' }), step(a));
  const lastDownload = () => downloads().pop();
  removeCopy();
  fs.rmSync(log, { force: true });

  // The first `electron` run without the variable fetches the machine's
  // architecture: right for the x64 application on an x64 machine.
  firstRun('x64');
  assert.deepEqual(downloads(), [{ platform: 'win32', arch: 'x64' }]);
  assert.equal(arch(), 'x64');
  // The ia32 step then finds it installed: the architecture is not looked at.
  runStep('ia32');
  assert.equal(downloads().length, 1, 'nothing fetched');
  assert.equal(arch(), 'x64');
  // Removed as the guide says, the ia32 step fetches ia32.
  removeCopy();
  runStep('ia32');
  assert.deepEqual(lastDownload(), { platform: 'win32', arch: 'ia32' });
  assert.equal(arch(), 'ia32');
  assert.equal(fs.readFileSync(path.join(electron, 'path.txt'), 'utf8'), 'electron.exe');
  // And the x64 step, after the removal, fetches x64.
  removeCopy();
  runStep('x64');
  assert.deepEqual(lastDownload(), { platform: 'win32', arch: 'x64' });
  assert.equal(arch(), 'x64');

  // On Windows on ARM the first run fetches arm64, which the check names;
  // removed, the x64 step fetches x64 there too.
  removeCopy();
  firstRun('arm64');
  assert.deepEqual(lastDownload(), { platform: 'win32', arch: 'arm64' });
  assert.equal(arch(), 'arm64');
  removeCopy();
  runStep('x64', 'arm64');
  assert.deepEqual(lastDownload(), { platform: 'win32', arch: 'x64' });
  assert.equal(arch(), 'x64');
  assert.equal(downloads().length, 5);
});
