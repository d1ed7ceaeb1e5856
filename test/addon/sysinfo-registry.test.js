'use strict';
// getRegistryRawData against registry values this test writes into the
// prefix (and removes again). On 64-bit Windows a process's reads of SOFTWARE
// land in the view of its own bitness: the ia32 build's in the 32-bit view
// (Wow6432Node), the x64 build's in the 64-bit one. SYSTEM is shared by both
// views.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { loadAddon } = require('./support');

const m = loadAddon();
// The view this process reads SOFTWARE from, and the other one.
const VIEWS = { ia32: { own: 32, other: 64 }, x64: { own: 64, other: 32 } }[process.arch];
const APPINIT = 'HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows';
const SECURE_PARENT = 'HKLM\\SYSTEM\\CurrentControlSet\\Control\\SecureBoot';
const SECURE = `${SECURE_PARENT}\\State`;

function reg(...args) {
  const r = spawnSync('reg.exe', args, { stdio: 'ignore', timeout: 60000 });
  return r.status;
}
const exists = (key, view) => reg('query', key, `/reg:${view}`) === 0;
function setValue(key, name, type, data, view = VIEWS.own) {
  assert.equal(reg('add', key, '/v', name, '/t', type, '/d', data, '/f', `/reg:${view}`), 0, `reg add ${name}`);
}
function deleteValue(key, name, view = VIEWS.own) {
  reg('delete', key, '/v', name, '/f', `/reg:${view}`);
}
const registry = () => m.getSystemInfo().getRegistryRawData();

// Keys this file creates are removed whole at the end; keys that were there
// before only lose the values written here.
const created = [];
function ensureKey(key, view) {
  if (!exists(key, view)) {
    assert.equal(reg('add', key, '/f', `/reg:${view}`), 0, `create ${key}`);
    created.push([key, view]);
  }
}
test.before(() => {
  ensureKey(APPINIT, 32);
  ensureKey(APPINIT, 64);
  ensureKey(SECURE_PARENT, 64);
  ensureKey(SECURE, 64);
});
test.after(() => {
  for (const [key, view] of created.reverse()) reg('delete', key, '/f', `/reg:${view}`);
  for (const view of [32, 64]) {
    deleteValue(APPINIT, 'LoadAppInit_DLLs', view);
    deleteValue(APPINIT, 'AppInit_DLLs', view);
  }
  deleteValue(SECURE, 'UEFISecureBootEnabled', 64);
});

test('the result has its three keys in order, and null where nothing is stored', async () => {
  deleteValue(APPINIT, 'LoadAppInit_DLLs');
  deleteValue(APPINIT, 'AppInit_DLLs');
  deleteValue(SECURE, 'UEFISecureBootEnabled', 64);
  const r = await registry();
  assert.deepEqual(Object.keys(r), ['loadAppInitDLLs', 'secureBoot', 'appInitDLLs']);
  assert.deepEqual({ ...r }, { loadAppInitDLLs: null, secureBoot: null, appInitDLLs: null });
});

test('LoadAppInit_DLLs: 1 is true, 0 and 2 are false, a text is null', async () => {
  const cases = [['REG_DWORD', '0', false], ['REG_DWORD', '1', true], ['REG_DWORD', '2', false],
    ['REG_SZ', '1', null]];
  for (const [type, data, expected] of cases) {
    setValue(APPINIT, 'LoadAppInit_DLLs', type, data);
    assert.equal((await registry()).loadAppInitDLLs, expected, `${type} ${data}`);
  }
});

test(`the AppInit values are read from the ${VIEWS.own}-bit view, this ${process.arch} process's own`, async (t) => {
  const wow64 = exists('HKLM\\SOFTWARE\\Wow6432Node', 64);
  if (!wow64) {
    t.skip('no 64-bit registry view in this prefix (32-bit Wine prefix)');
    return;
  }
  // Each view holds values of its own, and both orders of 0 and 1 are
  // tried, so a read of the other view cannot pass for a read of this one.
  const names = { 32: 'thirty-two.dll', 64: 'sixty-four.dll' };
  for (const [own, other] of [['1', '0'], ['0', '1']]) {
    setValue(APPINIT, 'LoadAppInit_DLLs', 'REG_DWORD', own, VIEWS.own);
    setValue(APPINIT, 'LoadAppInit_DLLs', 'REG_DWORD', other, VIEWS.other);
    setValue(APPINIT, 'AppInit_DLLs', 'REG_SZ', names[VIEWS.own], VIEWS.own);
    setValue(APPINIT, 'AppInit_DLLs', 'REG_SZ', names[VIEWS.other], VIEWS.other);
    const r = await registry();
    assert.equal(r.loadAppInitDLLs, own === '1', `LoadAppInit_DLLs ${own} in the ${VIEWS.own}-bit view`);
    assert.equal(r.appInitDLLs, names[VIEWS.own]);
  }
  deleteValue(APPINIT, 'LoadAppInit_DLLs', VIEWS.other);
  deleteValue(APPINIT, 'AppInit_DLLs', VIEWS.other);
});

test('AppInit_DLLs: strings, an empty string, a list, a number', async () => {
  const cases = [
    ['REG_SZ', 'C:\\Dir With Space\\hook.dll', 'C:\\Dir With Space\\hook.dll'],
    ['REG_SZ', '', ''],
    ['REG_SZ', 'Caf\u00e9.dll', 'Caf\u00e9.dll'],
    ['REG_MULTI_SZ', 'a\\0b', 'a\u0000b\u0000'],
    ['REG_DWORD', '7', null],
  ];
  for (const [type, data, expected] of cases) {
    setValue(APPINIT, 'AppInit_DLLs', type, data);
    assert.equal((await registry()).appInitDLLs, expected, `${type} ${JSON.stringify(data)}`);
  }
});

test('AppInit_DLLs stored as REG_EXPAND_SZ is refused', async () => {
  // RegGetValueW expands such a value and reports it as REG_SZ unless asked
  // not to; the reader asks not to, so the type check can refuse it.
  setValue(APPINIT, 'AppInit_DLLs', 'REG_EXPAND_SZ', '%SystemRoot%\\probe.dll');
  assert.equal((await registry()).appInitDLLs, null);
});

test('Secure Boot: 1 is true, 0 is false, missing is null', async () => {
  for (const [data, expected] of [['1', true], ['0', false]]) {
    setValue(SECURE, 'UEFISecureBootEnabled', 'REG_DWORD', data, 64);
    assert.equal((await registry()).secureBoot, expected, data);
  }
  deleteValue(SECURE, 'UEFISecureBootEnabled', 64);
  assert.equal((await registry()).secureBoot, null);
});
