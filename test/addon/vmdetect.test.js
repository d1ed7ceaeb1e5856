'use strict';
// detectVM under Wine: the result's shape, calls that carry nothing over,
// the firmware text against the tables the system serves, and the PCI
// device keys of the registry.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { performance } = require('node:perf_hooks');
const { root, addonPath, loadAddon, loadHelper } = require('./support');
const { exportsTable } = require('../../scripts/facts');

const addon = loadAddon();
const { vmdetect: probe } = loadHelper();

// The result's shape (its keys, each sub-object's keys and value kinds)
// is checked against index.d.ts by typings.test.js; here, what it holds.

test('arguments are ignored', () => {
  const plain = addon.detectVM();
  const withArgs = addon.detectVM(1, 'two', { three: 3 }, () => {});
  assert.deepEqual(withArgs, plain);
});

test('two calls in a row: nothing of the first reaches the second', () => {
  const first = addon.detectVM();
  const second = addon.detectVM();
  assert.notEqual(first, second, 'a fresh object per call');
  assert.equal(second.rawData.rawRSMB, first.rawData.rawRSMB, 'the firmware text is not appended to');
  assert.equal(second.rawData.rawFirmware, first.rawData.rawFirmware);
  // The per-call evidence: the same machine gives the same lists, not longer ones.
  for (const key of ['virtualBox', 'vmware', 'parallels', 'hyperV', 'qemu']) {
    for (const field of ['pnpDevices', 'pciHardwareId', 'signatureScanFirmware', 'signatureScanRSMB']) {
      if (field in first[key]) assert.deepEqual(second[key][field], first[key][field], `${key}.${field}`);
    }
  }
  assert.deepEqual(second.acpiTable, first.acpiTable);
});

// The text filter itself is unit-tested; here, that detectVM reads the
// tables the system serves through its documented call.
test('rawData holds the printable text of the tables the system serves', () => {
  const { rawData } = addon.detectVM();
  assert.equal(rawData.rawRSMB, probe.firmwareText('RSMB', 0));
  assert.equal(rawData.rawFirmware, probe.firmwareText('FIRM', 0xc0000) + probe.firmwareText('FIRM', 0xe0000));
  assert.ok(!rawData.rawFirmware.includes('\0') && !rawData.rawRSMB.includes('\0'));
  const rsmb = probe.firmwareTable('RSMB', 0);
  if (rsmb) assert.ok(rawData.rawRSMB.length > 0, 'a table the system serves has text');
});

test('rawRSMB holds the strings of the host firmware', (t) => {
  // Wine builds its SMBIOS table from the host's DMI data.
  const dir = 'Z:\\sys\\class\\dmi\\id';
  const names = ['bios_vendor', 'sys_vendor', 'product_name'];
  const strings = names
    .map((n) => { try { return fs.readFileSync(`${dir}\\${n}`, 'latin1').trim(); } catch { return ''; } })
    .filter((s) => s.length > 0);
  if (strings.length === 0) {
    t.skip('Wine here: the host has no readable /sys/class/dmi, so its SMBIOS table holds no strings');
    return;
  }
  const { rawRSMB } = addon.detectVM().rawData;
  for (const s of strings) assert.ok(rawRSMB.includes(s), `rawRSMB mentions ${s}`);
});

test('acpiTable: an ACPI list that cannot be read gives three empty sets', (t) => {
  const ids = probe.firmwareTableIds('ACPI');
  const { acpiTable } = addon.detectVM();
  if (ids === null) {
    assert.deepEqual(acpiTable, { missingSignatures: [], hypervisorSignatures: [], oemIds: [] });
    return;
  }
  const names = ids.map((id) => Buffer.from([id & 0xff, (id >> 8) & 0xff, (id >> 16) & 0xff, id >>> 24])
    .toString('latin1').split('\0')[0]);
  assert.deepEqual(acpiTable.missingSignatures, names.includes('HPET') ? [] : ['HPET']);
  assert.deepEqual(acpiTable.hypervisorSignatures, names.includes('WAET') ? ['WAET'] : []);
  t.diagnostic(`ACPI tables: ${names.join(' ')}`);
});

// PCI device keys in the prefix's registry. HKLM\SYSTEM is shared by both
// registry views; /reg:64 makes reg.exe write the native one, also the 32-bit
// reg.exe an ia32 host starts.
const PCI = 'HKLM\\SYSTEM\\CurrentControlSet\\Enum\\PCI';
function reg(...args) {
  const r = spawnSync('reg.exe', [...args, '/reg:64'], { encoding: 'utf8' });
  if (r.error) throw r.error;
  return r;
}
function enumeratedPciKeys() {
  const r = reg('query', PCI);
  assert.equal(r.status, 0, r.stderr);
  const prefix = 'HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\';
  return r.stdout.split(/\r?\n/).filter((l) => l.startsWith(prefix)).map((l) => l.slice(prefix.length));
}

test('PCI keys are listed for their vendor, the last enumerated first', (t) => {
  const added = [
    'VEN_80EE&DEV_CAFE&SUBSYS_00000000&REV_00',
    'VEN_80EE&DEV_BEEF&SUBSYS_00000000&REV_00',
    'VEN_15AD&DEV_0405&SUBSYS_040515AD&REV_00',
    'VEN_1ab8&DEV_4000&SUBSYS_04001AB8&REV_00',
  ];
  t.after(() => { for (const key of added) reg('delete', `${PCI}\\${key}`, '/f'); });
  for (const key of added) {
    const r = reg('add', `${PCI}\\${key}\\3&61aaa01&0&78`, '/v', 'DeviceDesc', '/t', 'REG_SZ', '/d', 'test device', '/f');
    assert.equal(r.status, 0, r.stderr);
  }
  const order = enumeratedPciKeys();
  for (const key of added) assert.ok(order.includes(key), `${key} was added`);
  const newestFirst = (prefix) => order.filter((k) => k.toUpperCase().startsWith(prefix)).reverse();

  assert.deepEqual(probe.pciKeyNames(0x80ee), newestFirst('VEN_80EE'));
  assert.equal(probe.pciKeyNames(0x80ee).length, 2);
  assert.deepEqual(probe.pciKeyNames(0x15ad), newestFirst('VEN_15AD'));
  assert.deepEqual(probe.pciKeyNames(0x1ab8), newestFirst('VEN_1AB8'));
  assert.deepEqual(probe.pciKeyNames(0x1234), []);
  // And through detectVM, each vendor's own id to its own key.
  const found = addon.detectVM();
  assert.deepEqual(found.virtualBox.pciHardwareId, newestFirst('VEN_80EE'));
  assert.deepEqual(found.vmware.pciHardwareId, newestFirst('VEN_15AD'));
  assert.deepEqual(found.parallels.pciHardwareId, newestFirst('VEN_1AB8'));
  assert.equal(found.parallels.pciHardwareId.length, 1);

  for (const key of added) assert.equal(reg('delete', `${PCI}\\${key}`, '/f').status, 0);
  assert.deepEqual(probe.pciKeyNames(0x80ee), [], 'the removed keys are gone');
});

test('the process keeps its handle count over 20 calls', () => {
  addon.detectVM(); // warm-up: libraries, COM and the WMI service's first connection
  const before = probe.handleCount();
  assert.equal(typeof before, 'number', 'the system handle table is readable');
  assert.ok(before > 0);
  for (let i = 0; i < 20; ++i) addon.detectVM();
  assert.equal(probe.handleCount(), before, 'no directory, key, file or thread handle is left open');
});

// detectVM on a Worker, started when `go` is set, so that it runs while the
// main thread makes its own call.
function workerDetect(go) {
  const worker = new Worker(`
    const { parentPort, workerData } = require('node:worker_threads');
    const addon = require(workerData.addonPath);
    parentPort.postMessage('loaded');
    Atomics.wait(workerData.go, 0, 0, 30000);
    parentPort.postMessage(addon.detectVM());
  `, { eval: true, workerData: { addonPath, go } });
  const messages = [];
  const next = () => new Promise((resolve, reject) => {
    if (messages.length) return resolve(messages.shift());
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  return { worker, next };
}

test('detectVM on the main thread and on a Worker at once: each gives what a lone call gives', async () => {
  const lone = addon.detectVM();
  const go = new Int32Array(new SharedArrayBuffer(4));
  const { worker, next } = workerDetect(go);
  try {
    assert.equal(await next(), 'loaded');
    Atomics.store(go, 0, 1);
    Atomics.notify(go, 0);
    const mine = addon.detectVM();
    const theirs = await next();
    assert.deepEqual(mine, lone, 'the main thread\'s call');
    assert.deepEqual(theirs, lone, 'the Worker\'s call');
  } finally {
    await worker.terminate();
  }
});

// The package loads its own copy of the binary, which a process holds beside
// no other (the build's, loaded above): so in a host of its own.
test('detectVMAsync resolves with what detectVM gives while the main thread keeps running', (t) => {
  const dir = fs.mkdtempSync(path.join(path.dirname(addonPath), 'detect-async-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const resultFile = path.join(dir, 'result.json');
  const script = path.join(dir, 'child.js');
  fs.writeFileSync(script, `
    const fs = require('node:fs');
    const pkg = require(${JSON.stringify(root)});
    const { prebuild } = require(${JSON.stringify(path.join(root, 'lib', 'targets'))});
    // The binary the package loaded, by the package's own path to it.
    const native = require(require('node:path').join(${JSON.stringify(root)}, prebuild(process.platform + '-' + process.arch)));
    const lone = pkg.detectVM();
    let ticks = 0;
    const timer = setInterval(() => { ticks += 1; }, 1);
    const pending = pkg.detectVMAsync();
    pending.then((result) => {
      clearInterval(timer);
      fs.writeFileSync(${JSON.stringify(resultFile)}, JSON.stringify({
        pkgKeys: Object.keys(pkg), nativeKeys: Object.keys(native),
        kind: typeof pkg.detectVMAsync, promise: pending instanceof Promise,
        same: JSON.stringify(result) === JSON.stringify(lone), ticks }));
    });
  `);
  const run = spawnSync(process.execPath, [script], { stdio: 'ignore', timeout: 60000 });
  assert.equal(run.status, 0, 'the host ran to its end');
  const r = JSON.parse(fs.readFileSync(resultFile, 'utf8'));
  const rows = exportsTable();
  assert.deepEqual(r.pkgKeys, rows.map((e) => e.name), 'the add-on\'s listed exports, then detectVMAsync');
  assert.deepEqual(r.nativeKeys, rows.filter((e) => e.listed).map((e) => e.name), 'the native module lists only its listed ones');
  assert.equal(r.kind, 'function');
  assert.equal(r.promise, true);
  assert.equal(r.same, true, 'the same object as detectVM');
  assert.ok(r.ticks > 0, 'timers ran while the detection ran');
});

// Each call's WMI session, seen from outside the add-on: the helper records
// every WMI locator the add-on creates (one per session, on the session's
// own thread) and the result objects WMI hands each.
const watch = loadHelper().wmiWatch;
// The sessions opened while `call` ran, and the rows WMI gave them.
function counted(call) {
  const before = watch.sessions().length;
  const result = call();
  const added = watch.sessions().slice(before);
  return { result, sessions: added.length, objects: added.reduce((n, s) => n + s.objects, 0) };
}

test('every call opens its own WMI session, one per call, and gets the same rows', () => {
  assert.equal(watch.install(addonPath), true);
  const calls = [];
  for (let i = 0; i < 3; i++) calls.push(counted(() => addon.detectVM()));
  for (const [i, c] of calls.entries()) {
    assert.equal(c.sessions, 1, `call ${i}: one session of its own`);
    assert.ok(c.objects > 0, `call ${i}: WMI gave it rows`);
    assert.equal(c.objects, calls[0].objects, `call ${i}: as many rows as the first`);
  }
});

test('a call made more than 5 s after another still gets its WMI rows', async () => {
  assert.equal(watch.install(addonPath), true);
  const first = counted(() => addon.detectVM());
  const since = performance.now();
  // Past the 5 s budget that a session kept from the first call would have.
  while (performance.now() - since < 5500) await new Promise((resolve) => setTimeout(resolve, 100));
  const later = counted(() => addon.detectVM());
  assert.ok(first.objects > 0);
  assert.equal(later.sessions, 1, 'its own session');
  assert.equal(later.objects, first.objects, 'with every row the first call got');
});

test('two calls at once, on the main thread and a Worker, each open their own session', async () => {
  assert.equal(watch.install(addonPath), true);
  const lone = counted(() => addon.detectVM());
  const go = new Int32Array(new SharedArrayBuffer(4));
  const worker = new Worker(`
    const { parentPort, workerData } = require('node:worker_threads');
    const addon = require(workerData.addonPath);
    parentPort.postMessage('ready');
    Atomics.wait(workerData.go, 0, 0, 30000);
    addon.detectVM();
    parentPort.postMessage('done');
  `, { eval: true, workerData: { addonPath, go } });
  const messages = [];
  const next = () => new Promise((resolve, reject) => {
    if (messages.length) return resolve(messages.shift());
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  try {
    assert.equal(await next(), 'ready');
    const before = watch.sessions().length;
    Atomics.store(go, 0, 1);
    Atomics.notify(go, 0);
    addon.detectVM();
    assert.equal(await next(), 'done');
    const added = watch.sessions().slice(before);
    assert.equal(added.length, 2, 'one session for each call');
    for (const s of added) assert.equal(s.objects, lone.objects, 'each with every row a lone call gets');
  } finally {
    await worker.terminate();
  }
});
