'use strict';
// The vendor probes of detectVM against fixtures the test puts in place:
// PCI device keys of a vendor in the registry's enumeration tree.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { loadAddon, loadHelper } = require('./support');

const addon = loadAddon();
const PCI = 'HKLM\\SYSTEM\\CurrentControlSet\\Enum\\PCI';

function reg(args) {
  const r = spawnSync('reg.exe', args, { stdio: 'ignore', timeout: 30000 });
  return r.status;
}

test('PCI keys of a vendor reach that vendor only, the last enumerated first', (t) => {
  const keys = ['VEN_80EE&DEV_BEEF&SUBSYS_00000000&REV_00', 'VEN_80EE&DEV_CAFE&SUBSYS_00000000&REV_00',
    'VEN_15AD&DEV_0405&SUBSYS_040515AD&REV_00'];
  t.after(() => { for (const k of keys) reg(['delete', `${PCI}\\${k}`, '/f']); });
  for (const k of keys) {
    assert.equal(reg(['add', `${PCI}\\${k}\\3&61aaa01&0&78`, '/v', 'DeviceDesc', '/t', 'REG_SZ', '/d', 'x', '/f']), 0);
  }
  const r = addon.detectVM();
  const vbox = r.virtualBox.pciHardwareId.filter((k) => keys.includes(k));
  // The subkeys are enumerated in name order and each goes to the list's head.
  assert.deepEqual(vbox, [keys[1], keys[0]]);
  assert.deepEqual(r.vmware.pciHardwareId.filter((k) => keys.includes(k)), [keys[2]]);
  assert.deepEqual(r.parallels.pciHardwareId.filter((k) => keys.includes(k)), []);

  // Nothing of this call carries over once the keys are gone.
  for (const k of keys) reg(['delete', `${PCI}\\${k}`, '/f']);
  const again = addon.detectVM();
  assert.deepEqual(again.virtualBox.pciHardwareId.filter((k) => keys.includes(k)), []);
});

test('vendor objects have exactly their keys, and no guest traces exist on this bench', () => {
  const r = addon.detectVM();
  const vendorKeys = ['deviceObject', 'pciHardwareId', 'signatureScanFirmware', 'signatureScanRSMB',
    'hypervisorNameMatch', 'pnpDevices'];
  assert.deepEqual(Object.keys(r.virtualBox), ['deviceObject', 'driverObject', ...vendorKeys.slice(1)]);
  assert.deepEqual(Object.keys(r.vmware), vendorKeys);
  assert.deepEqual(Object.keys(r.parallels), vendorKeys);
  assert.deepEqual(Object.keys(r.hyperV), ['deviceObject', 'pnpDevices']);
  // \Device and \Driver of Wine hold none of the guest drivers' objects.
  for (const v of [r.virtualBox, r.vmware, r.parallels, r.hyperV]) assert.deepEqual(v.deviceObject, []);
  assert.deepEqual(r.virtualBox.driverObject, []);
});

// Each vendor's hypervisor ids, as the vendors' hypervisors report them in
// CPUID leaf 0x40000000.
const HYPERVISOR_IDS = {
  virtualBox: ['VBoxVBoxVBox'], vmware: ['VMwareVMware'], parallels: [' lrpepyh vr', 'Parallels Hv'],
};

test('hypervisorNameMatch names the vendor of the hypervisor the processor reports, else null', () => {
  // The processor's own answer, read by the helper's CPUID and not the add-on's.
  const cpu = loadHelper().vmdetect.hypervisor();
  const r = addon.detectVM();
  for (const [vendor, ids] of Object.entries(HYPERVISOR_IDS)) {
    const expected = cpu.present ? ids.find((id) => id.toLowerCase() === cpu.vendor.toLowerCase()) ?? null : null;
    assert.equal(r[vendor].hypervisorNameMatch, expected,
      `${vendor}: the processor reports ${cpu.present ? `the hypervisor ${JSON.stringify(cpu.vendor)}` : 'no hypervisor'}`);
  }
});
