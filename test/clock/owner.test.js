'use strict';
// The owner of the add-on's state with the system clock stepped back after
// the host started: the main thread still owns, and a Worker created after the
// step is refused. Run on Linux: the Wine server of a prefix of its own reads
// the clock through libfaketime (Debian's faketime package), whose offset the
// host steps through a control file. The prefix shares the bench prefix's
// drive and copies its registry; it is removed afterwards.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { windowsBuild } = require('../../scripts/builds');

const root = path.resolve(__dirname, '..', '..');
// Run from Linux, so the Windows build under test is named, not this
// process's: QV_ARCH as scripts/env.sh's use_arch sets it (ia32 when unset).
const arch = process.env.QV_ARCH || 'ia32';
const { dir: buildWin, host: winNode } = windowsBuild(arch, root);
const benchPrefix = path.join(root, '.wine');
const FAKETIME_LIBS = ['/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1', '/usr/lib/faketime/libfaketime.so.1'];
const faketime = FAKETIME_LIBS.find((p) => fs.existsSync(p));
const windowsPath = (p) => 'Z:' + p.replace(/\//g, '\\');

// Waits, with a deadline, until the server started for `prefix` listens: a
// Wine program started before that would start a server of its own, without
// the faked clock. The socket is in a folder named by the prefix's device and
// inode, in a folder of Wine's under /tmp.
function waitForServer(prefix, server) {
  const { dev, ino } = fs.statSync(prefix, { bigint: true });
  const name = `server-${dev.toString(16)}-${ino.toString(16)}`;
  const listening = () => fs.readdirSync('/tmp').some((d) => /^\.?wine-/.test(d) &&
    fs.existsSync(path.join('/tmp', d, name, 'socket')));
  const deadline = Date.now() + 20000;
  while (!listening()) {
    if (server.exitCode !== null) throw new Error(`the prefix's Wine server ended (${server.exitCode})`);
    if (Date.now() > deadline) throw new Error(`the prefix's Wine server did not listen within 20 s (${name})`);
    spawnSync('sleep', ['0.05']);
  }
}

test(`${arch}: with the clock stepped back 30 s, the main thread owns and a Worker created afterwards is refused`, {
  skip: !faketime && 'libfaketime is not installed (scripts/setup.sh installs the faketime package)',
}, async (t) => {
  const prefix = fs.mkdtempSync(path.join(root, 'build', 'clock-prefix-'));
  for (const f of ['system.reg', 'user.reg', 'userdef.reg', '.update-timestamp']) {
    fs.copyFileSync(path.join(benchPrefix, f), path.join(prefix, f));
  }
  fs.symlinkSync(path.join(benchPrefix, 'drive_c'), path.join(prefix, 'drive_c'));
  fs.mkdirSync(path.join(prefix, 'dosdevices'));
  fs.symlinkSync('../drive_c', path.join(prefix, 'dosdevices', 'c:'));
  fs.symlinkSync('/', path.join(prefix, 'dosdevices', 'z:'));
  const clockFile = path.join(prefix, 'faketime.rc');
  fs.writeFileSync(clockFile, '+0\n');

  const env = { ...process.env, WINEPREFIX: prefix, WINEDEBUG: '-all' };
  const server = spawn('wineserver', ['-f', '-p'], {
    stdio: 'ignore',
    env: {
      ...env,
      LD_PRELOAD: faketime,
      FAKETIME_TIMESTAMP_FILE: clockFile,
      // Only the wall clock moves; the server's timeouts run on the monotonic one.
      FAKETIME_DONT_FAKE_MONOTONIC: '1',
      FAKETIME_CACHE_DURATION: '1',
    },
  });
  t.after(() => {
    spawnSync('wineserver', ['-k'], { env, stdio: 'ignore', timeout: 20000 });
    server.kill();
    fs.rmSync(prefix, { recursive: true, force: true });
  });
  waitForServer(prefix, server);
  spawnSync('wine', ['cmd.exe', '/c', 'exit'], { env, stdio: 'ignore', timeout: 30000 });
  spawnSync('wine', [path.join(buildWin, 'fixtures', 'start_desktop.exe')], { env, stdio: 'ignore', timeout: 20000 });

  const out = path.join(prefix, 'stdout.txt');
  const fd = fs.openSync(out, 'w');
  let run;
  try {
    run = spawnSync('wine', [winNode, path.join(__dirname, 'owner_host.js'),
      windowsPath(path.join(buildWin, 'quorvane.node')), windowsPath(clockFile)],
    { env, stdio: ['ignore', fd, fd], timeout: 90000 });
  } finally {
    fs.closeSync(fd);
  }
  const stdout = fs.readFileSync(out, 'utf8');
  assert.equal(run.error, undefined, `the host did not end: ${stdout}`);
  assert.equal(run.status, 0, stdout);
  const outcome = JSON.parse(stdout.trim().split('\n').pop());
  t.diagnostic(`the Worker's thread was created ${outcome.behindBy} ms before the main thread`);
  assert.equal(outcome.shifted, true, `libfaketime did not step the Wine server's clock within 30 s: ${stdout}`);
  assert.deepEqual(outcome.worker, { init: 'ERR_QUORVANE_MAIN_THREAD_ONLY', lockShortcutKeys: 'ERR_QUORVANE_MAIN_THREAD_ONLY' });
  assert.deepEqual(outcome.main, { lock: true, unlock: true });
});
