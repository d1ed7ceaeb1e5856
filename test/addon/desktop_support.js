// Shared by the desktop add-on tests: fixture programs copied under the names
// the add-on looks for, started and ended as real processes, and child
// Node.js hosts whose exit code and standard output are read back.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { buildDir, addonPath } = require('./support');

const fixturesDir = path.join(buildDir, 'fixtures');

// A private folder holding a copy of a fixture program under `name`.
function copyFixture(fixture, name) {
  const dir = fs.mkdtempSync(path.join(buildDir, 'desktop-'));
  const exe = path.join(dir, name);
  fs.copyFileSync(path.join(fixturesDir, `${fixture}.exe`), exe);
  return { dir, exe, remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

// Starts a program and resolves once it runs. The result carries `exited`,
// a promise of the exit code, and `end()`, which ends it if still running.
function start(exe, args = [], { stdout = 'ignore' } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(exe, args, { stdio: ['ignore', stdout, 'ignore'], windowsHide: true });
    let code = null;
    const exited = new Promise((done) => child.on('exit', (c) => { code = c; done(c); }));
    child.once('error', reject);
    child.once('spawn', () => resolve({
      child,
      pid: child.pid,
      exited,
      running: () => code === null && child.exitCode === null,
      end: async () => {
        if (code === null && child.exitCode === null) child.kill();
        await exited;
      },
    }));
  });
}

// Runs a script in a fresh Node.js host with its standard output in a file
// (or nowhere, with quiet: for hosts that start long-lived processes, which
// Wine hands the host's standard handles even when nothing is inherited).
function runHost(source, { timeoutMs = 60000, quiet = false } = {}) {
  const dir = fs.mkdtempSync(path.join(buildDir, 'desktop-host-'));
  try {
    const script = path.join(dir, 'host.js');
    const out = path.join(dir, 'stdout.txt');
    fs.writeFileSync(script, `'use strict';\nconst addonPath = ${JSON.stringify(addonPath)};\n` +
      `const fixturesDir = ${JSON.stringify(fixturesDir)};\n${source}`);
    const fd = fs.openSync(out, 'w');
    let run;
    try {
      const out = quiet ? 'ignore' : fd;
      run = spawnSync(process.execPath, [script], { stdio: ['ignore', out, out], timeout: timeoutMs });
    } finally {
      fs.closeSync(fd);
    }
    return { status: run.status, signal: run.signal, error: run.error, stdout: fs.readFileSync(out, 'latin1') };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Brings the shell back after a test ended it. Started from a host of its own
// so that the new shell holds none of the test runner's pipes.
function restoreShell(m) {
  if (m.isExplorerRunning()) return true;
  const run = runHost('process.exitCode = require(addonPath).startExplorer() ? 0 : 1;', { quiet: true });
  return run.status === 0;
}

module.exports = { fixturesDir, copyFixture, start, runHost, restoreShell };
