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
});

// Under Wine the system's answers come from the Linux host's own tables,
// which a Windows program reads as files on the Z: drive; elsewhere there is
// no second source to hold the add-on's answers against.
function linuxFile(name, t) {
  try {
    return fs.readFileSync(`Z:${name.replaceAll('/', '\\')}`, 'latin1');
  } catch {
    t.skip(`${name} cannot be read: not the Wine test bench`);
    return null;
  }
}

test('the processor packages and cores are those of the host\'s processor list', (t) => {
  const cpuinfo = linuxFile('/proc/cpuinfo', t);
  if (cpuinfo === null) return;
  const packages = new Set();
  const cores = new Set();
  for (const entry of cpuinfo.split(/\n\s*\n/).filter((e) => /^processor/m.test(e))) {
    const field = (name) => new RegExp(`^${name}\\s*:\\s*(\\S+)`, 'm').exec(entry)?.[1] ?? '0';
    packages.add(field('physical id'));
    cores.add(`${field('physical id')}/${field('core id')}`);
  }
  const specs = addon.detectVM().systemSpecs;
  assert.equal(specs.multiplePhysicalCpus, packages.size === 1 ? null : packages.size, `${packages.size} packages`);
  assert.equal(specs.isSingleCore, cores.size === 1, `${cores.size} cores`);
});

// The routers of user-mode and NAT networking, known by the hardware address
// they answer with for the gateway's address.
function routerName(ip, mac) {
  const [h, g] = [mac.split(':').map((x) => parseInt(x, 16)), ip.split('.').map(Number)];
  if (h[0] === 0x52 && h[1] === 0x55 && h.slice(2).every((b, i) => b === g[i])) return 'Slirp';
  if (mac.startsWith('52:54:00:12:35:') && h[5] === g[3]) return 'VirtualBox';
  if (mac.startsWith('00:50:56:')) return 'VMWare';
  return null;
}

test('hypervisorGatewayAddress names the default gateway only when its hardware address is a known router\'s', (t) => {
  const route = linuxFile('/proc/net/route', t);
  const arp = route === null ? null : linuxFile('/proc/net/arp', t);
  if (arp === null) return;
  // The default routes' gateways (little-endian hex) and the neighbours' addresses.
  const gateways = route.split('\n').slice(1).map((l) => l.trim().split(/\s+/))
    .filter((f) => f[1] === '00000000' && f[2] && f[2] !== '00000000')
    .map((f) => Buffer.from(f[2], 'hex').reverse().join('.'));
  const neighbours = new Map(arp.split('\n').slice(1).map((l) => l.trim().split(/\s+/))
    .filter((f) => f.length >= 4 && f[3] !== '00:00:00:00:00:00').map((f) => [f[0], f[3].toLowerCase()]));
  let expected = '';
  for (const ip of gateways) {
    const mac = neighbours.get(ip);
    const name = mac && routerName(ip, mac);
    if (name) {
      expected = `${name} | ${mac} | ${ip}`;
      break;
    }
  }
  assert.equal(addon.detectVM().systemSpecs.hypervisorGatewayAddress, expected,
    `gateways ${gateways.join(', ') || 'none'}; neighbours ${[...neighbours].map(([ip, mac]) => `${ip} ${mac}`).join(', ') || 'none'}`);
});

test('Wine has no audio endpoints, so noAudioDevices is true there', (t) => {
  if (!process.env.WINEPREFIX) return t.skip('only known for the Wine test bench');
  assert.equal(addon.detectVM().systemSpecs.noAudioDevices, true);
});
