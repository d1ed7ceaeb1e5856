'use strict';
// The comparison the Wine typings test relies on: a value made to the declared
// shape fits, and each kind of drift from it is reported.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { checkShape } = require('../types/shape-check');

const root = path.resolve(__dirname, '..', '..');
const shapes = require(path.join(root, 'build', 'typings', 'declared-shapes.json'));
const declared = (name) => shapes.exports.find((e) => e.name === name).returns;

// A value of the declared shape: every key present, one element per array.
function sample(shape) {
  const kind = shape.kinds.find((k) => k !== 'null' && k !== 'undefined') || shape.kinds[0];
  if (shape.literals) {
    const literal = shape.literals.find((l) => typeof l === kind);
    if (literal !== undefined) return literal;
  }
  switch (kind) {
    case 'undefined': return undefined;
    case 'null': return null;
    case 'boolean': return true;
    case 'number': return 1;
    case 'string': return 's';
    case 'buffer': return Buffer.alloc(6);
    case 'array': return [sample(shape.element)];
    case 'promise': return Promise.resolve(sample(shape.resolves));
    case 'function': return () => sample(shape.returns);
    case 'object': return Object.fromEntries(shape.keys.map((k) => [k.name, sample(k.shape)]));
    default: throw new Error(`no sample for ${kind}`);
  }
}

test('values made to the declared shapes fit them', async () => {
  for (const e of shapes.exports) {
    assert.deepEqual(await checkShape(e.returns, sample(e.returns), e.name), [], e.name);
  }
});

test('drift from the declared shape is reported', async () => {
  const vm = () => sample(declared('detectVM'));
  const cases = [
    ['two keys swapped', (v) => {
      const { virtualBox, vmware, ...rest } = v;
      return { vmware, virtualBox, ...rest };
    }, /detectVM: keys \[vmware, virtualBox/],
    ['a key missing', (v) => { delete v.qemu.biosInfo; return v; }, /detectVM\.qemu: keys/],
    ['an extra key', (v) => { v.hyperV.hypervisorNameMatch = null; return v; }, /detectVM\.hyperV: keys/],
    ['null where none is declared', (v) => { v.systemSpecs.hypervisorGatewayAddress = null; return v; },
      /hypervisorGatewayAddress: a null, declared string/],
    ['a number for a text in a list', (v) => { v.acpiTable.oemIds = [5]; return v; }, /oemIds\[0\]: a number/],
  ];
  for (const [what, mutate, expected] of cases) {
    const problems = await checkShape(declared('detectVM'), mutate(vm()), 'detectVM');
    assert.match(problems.join('\n'), expected, what);
  }

  // Through getSystemInfo's functions into what their promises resolve with.
  const info = sample(declared('getSystemInfo'));
  info.getSystemRawData = async () => ({ computerSystemProduct: {}, bios: {} });
  info.getWifiConnectionsRawData = async () => ({
    wifiConnections: [{ id: null, ssid: 'x', bssid: Buffer.alloc(6), security: 1 }], networkAdapters: [],
  });
  const problems = (await checkShape(declared('getSystemInfo'), info, 'info')).join('\n');
  assert.match(problems, /getSystemRawData\(\) \(resolved\): keys \[computerSystemProduct, bios\]/);
  assert.match(problems, /wifiConnections\[0\]: keys \[id, ssid, bssid, security\]/);

  // A status outside the declared numbers.
  assert.match((await checkShape(declared('startFocusMonitoring'), 2, 'f')).join(), /2, declared one of 0 \| 1/);
});

test('optional WMI columns may be missing but not out of order', async () => {
  const rows = declared('getSystemInfo').keys.find((k) => k.name === 'getProcessesRawData').shape.returns.resolves;
  const fits = [{}, { Name: 'a' }, { CommandLine: null, Name: 'b' }, { CommandLine: 'c', ExecutablePath: 'd', Name: 'e' }];
  assert.deepEqual(await checkShape(rows, fits, 'rows'), []);
  const problems = await checkShape(rows, [{ Name: 'a', CommandLine: 'x' }, { Handle: '4' }], 'rows');
  assert.equal(problems.length, 2, problems.join('\n'));
});
