'use strict';
// detectVM's hardware traits against what this machine has.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const { loadAddon } = require('./support');

const addon = loadAddon();
const MEMORY_LIMIT = 3221225472;
const DISK_LIMIT = 42949672960;

test('systemSpecs reports the memory, the Windows volume and the processors as they are', () => {
  const specs = addon.detectVM().systemSpecs;
  assert.deepEqual(Object.keys(specs), [
    'isSingleCore', 'multiplePhysicalCpus', 'lowTotalMemory', 'lowTotalDiskSpace', 'noAudioDevices',
    'hypervisorGatewayAddress',
  ]);
  const memory = os.totalmem();
  assert.equal(specs.lowTotalMemory, memory < MEMORY_LIMIT ? memory : null);

  const windowsDrive = `${(process.env.SystemRoot || 'C:\\windows').slice(0, 2)}\\`;
  const volume = fs.statfsSync(windowsDrive);
  const volumeBytes = volume.blocks * volume.bsize;
  assert.equal(specs.lowTotalDiskSpace, volumeBytes < DISK_LIMIT ? volumeBytes : null,
    `the Windows volume holds ${volumeBytes} bytes`);

  // More logical processors than one package could hold as one core: not single-core.
  if (os.cpus().length > 2) assert.equal(specs.isSingleCore, false);
  assert.ok(specs.multiplePhysicalCpus === null || specs.multiplePhysicalCpus >= 2);
  assert.equal(typeof specs.noAudioDevices, 'boolean');
  assert.match(specs.hypervisorGatewayAddress,
    /^$|^(Slirp|VirtualBox|VMWare) \| ([0-9a-f]{2}:){5}[0-9a-f]{2} \| \d{1,3}(\.\d{1,3}){3}$/);
});

test('Wine has no audio endpoints, so noAudioDevices is true there', (t) => {
  if (!process.env.WINEPREFIX) return t.skip('only known for the Wine test bench');
  assert.equal(addon.detectVM().systemSpecs.noAudioDevices, true);
});
