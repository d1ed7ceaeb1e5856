'use strict';
// The QEMU and Bochs evidence of detectVM with fixtures the test sets up: a
// BIOS version in the registry that mentions Bochs, a running process named
// as QEMU's guest agent.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { buildDir, loadAddon, waitFor } = require('./support');

const addon = loadAddon();
const SYSTEM = 'HKLM\\HARDWARE\\DESCRIPTION\\System';

function reg(args) {
  return spawnSync('reg.exe', args, { stdio: 'ignore', timeout: 30000 }).status;
}

test('registry values that mention an emulator reach registryKeys in their exact form', (t) => {
  t.after(() => {
    reg(['delete', SYSTEM, '/v', 'SystemBiosVersion', '/f']);
    reg(['delete', SYSTEM, '/v', 'VideoBiosVersion', '/f']);
  });
  assert.equal(reg(['add', SYSTEM, '/v', 'SystemBiosVersion', '/t', 'REG_SZ', '/d', 'BOCHS  - 1', '/f']), 0);
  // Mentions neither word: contributes nothing.
  assert.equal(reg(['add', SYSTEM, '/v', 'VideoBiosVersion', '/t', 'REG_SZ', '/d', 'Generic VGA', '/f']), 0);
  const q = addon.detectVM().qemu;
  assert.deepEqual(q.registryKeys, ['HARDWARE\\DESCRIPTION\\System::SystemBiosVersion: BOCHS  - 1']);
});

test('a multi-string BIOS version is read whole', (t) => {
  t.after(() => reg(['delete', SYSTEM, '/v', 'SystemBiosVersion', '/f']));
  assert.equal(reg(['add', SYSTEM, '/v', 'SystemBiosVersion', '/t', 'REG_MULTI_SZ', '/d', 'VBOX   - 1\\0qemu bios', '/f']), 0);
  const [entry] = addon.detectVM().qemu.registryKeys;
  assert.equal(entry, 'HARDWARE\\DESCRIPTION\\System::SystemBiosVersion: VBOX   - 1\u0000qemu bios\u0000');
});

test('a running qemu-ga.exe reaches processes under its own name', async (t) => {
  const dir = fs.mkdtempSync(path.join(buildDir, 'guest-agent-'));
  const exe = path.join(dir, 'qemu-ga.exe');
  fs.copyFileSync(path.join(buildDir, 'fixtures', 'hold_mutex.exe'), exe);
  const ready = path.join(dir, 'ready');
  const child = spawn(exe, [`qv-guest-agent-${process.pid}`, ready], { stdio: 'ignore' });
  t.after(() => {
    child.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  await waitFor(() => fs.existsSync(ready), { timeoutMs: 20000, what: 'the guest agent stand-in' });
  assert.deepEqual(addon.detectVM().qemu.processes, ['qemu-ga.exe']);
});

test('nothing of QEMU on this bench: drives, BIOS, firmware and PnP lists are empty', (t) => {
  const q = addon.detectVM().qemu;
  assert.deepEqual(Object.keys(q), ['driveNames', 'registryKeys', 'biosInfo', 'processes', 'pnpDevices',
    'signatureScanFirmware', 'signatureScanRSMB']);
  assert.deepEqual(q.driveNames, [], 'no disk model mentions QEMU');
  assert.deepEqual(q.biosInfo, [], 'the BIOS versions mention no emulator');
  assert.deepEqual(q.signatureScanFirmware, []);
  assert.deepEqual(q.signatureScanRSMB, []);
  assert.deepEqual(q.pnpDevices, []);
});
