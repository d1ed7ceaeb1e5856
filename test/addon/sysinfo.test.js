'use strict';
// getSystemInfo under Wine, against Wine's own WMI, registry and loader.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { root, addonPath, loadAddon, loadHelper } = require('./support');

// The requests index.d.ts declares on SystemInfo, in its order (its shapes
// are read into build/typings by scripts/test.sh).
const REQUESTS = JSON.parse(fs.readFileSync(path.join(root, 'build', 'typings', 'declared-shapes.json'), 'utf8'))
  .exports.find((e) => e.name === 'getSystemInfo').returns.keys.map((k) => k.name);

const m = loadAddon();
const probe = loadHelper().sysinfo;

// Byte-wise order of ASCII column names (code-unit order equals byte order there).
const byteOrder = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
function assertRowKeys(row, allowed, what) {
  const keys = Object.keys(row);
  assert.deepEqual(keys, [...keys].sort(byteOrder), `${what}: columns in byte-wise order`);
  for (const k of keys) assert.ok(allowed.includes(k), `${what}: unexpected column ${k}`);
  for (const v of Object.values(row)) {
    assert.ok(v === null || typeof v === 'string' || typeof v === 'number', `${what}: value kind ${typeof v}`);
  }
}

test('getSystemInfo makes a new object of the declared unnamed functions each call', () => {
  const a = m.getSystemInfo();
  const b = m.getSystemInfo(1, 'ignored', {});
  assert.deepEqual(Object.keys(a), REQUESTS);
  assert.deepEqual(Object.keys(b), REQUESTS);
  assert.notEqual(a, b);
  for (const name of REQUESTS) {
    assert.equal(typeof a[name], 'function');
    assert.equal(a[name].name, '', name);
    assert.notEqual(a[name], b[name], `${name} is a new function`);
  }
});

test('processor: the brand as the processor reports it and the WMI description', async () => {
  const cpu = await m.getSystemInfo().getCpuRawData('ignored');
  assert.deepEqual(Object.keys(cpu), ['brandRawData', 'descriptionRawData']);
  assert.equal(typeof cpu.brandRawData, 'string');
  assert.equal(typeof cpu.descriptionRawData, 'string');
  assert.match(cpu.descriptionRawData, /Family \d+ Model \d+/);
  // The host kernel reads the same CPUID brand leaves (it trims the spaces).
  let cpuinfo = null;
  try { cpuinfo = fs.readFileSync('/proc/cpuinfo', 'latin1'); } catch { /* not reachable */ }
  const model = cpuinfo && /^model name\s*:\s*(.*)$/m.exec(cpuinfo);
  assert.ok(model, 'the host processor brand is readable through Wine');
  assert.equal(cpu.brandRawData.trim(), model[1].trim());
});

test('operating system, product and firmware rows', async () => {
  const si = m.getSystemInfo();
  const os = await si.getOsInfoRawData();
  assert.deepEqual(Object.keys(os), ['distroRawData']);
  assert.match(os.distroRawData, /Windows/);

  const sys = await si.getSystemRawData();
  assert.deepEqual(Object.keys(sys), ['computerSytemProduct', 'bios']);
  assert.deepEqual(Object.keys(sys.computerSytemProduct), ['Name', 'Vendor']);
  assertRowKeys(sys.bios, ['SMBIOSBIOSVersion', 'SerialNumber', 'Version'], 'bios');
  // Upper case before lower case: SMBIOSBIOSVersion, SerialNumber, Version.
  assert.deepEqual(Object.keys(sys.bios), ['SMBIOSBIOSVersion', 'SerialNumber', 'Version']);
  for (const v of [...Object.values(sys.computerSytemProduct), ...Object.values(sys.bios)]) {
    assert.equal(typeof v, 'string');
  }
});

test('processes: one row per process, this one among them', async () => {
  const rows = await m.getSystemInfo().getProcessesRawData();
  assert.ok(Array.isArray(rows) && rows.length > 0);
  for (const row of rows) assertRowKeys(row, ['CommandLine', 'ExecutablePath', 'Name'], 'process');
  const self = rows.find((r) => typeof r.CommandLine === 'string' && r.CommandLine.includes('sysinfo.test.js'));
  assert.ok(self, 'this test process is listed with its command line');
  assert.equal(self.Name.toLowerCase(), path.basename(process.execPath).toLowerCase());
  // Wine's Win32_Process has no ExecutablePath column: GetNames leaves it out.
  if (!('ExecutablePath' in self)) assert.deepEqual(Object.keys(self), ['CommandLine', 'Name']);
});

test('graphics: WMI monitor rows and one record per display device', async (t) => {
  const g = await m.getSystemInfo().getGraphicsRawData();
  assert.deepEqual(Object.keys(g), ['monitorConnection', 'monitorBasicDisplay', 'displayRawData']);
  assert.ok(Array.isArray(g.monitorConnection) && Array.isArray(g.monitorBasicDisplay));
  for (const r of g.monitorConnection) assertRowKeys(r, ['InstanceName', 'VideoOutputTechnology'], 'connection');
  for (const r of g.monitorBasicDisplay) {
    assertRowKeys(r, ['InstanceName', 'MaxHorizontalImageSize', 'MaxVerticalImageSize'], 'basic display');
  }
  assert.ok(g.displayRawData.length >= 1);
  for (const d of g.displayRawData) {
    assert.deepEqual(Object.keys(d),
      ['primaryDevice', 'displayDeviceActive', 'deviceID', 'dmPelsHeight', 'dmPelsWidth', 'scaleFactor']);
    assert.equal(typeof d.primaryDevice, 'boolean');
    assert.equal(typeof d.displayDeviceActive, 'boolean');
    assert.equal(typeof d.deviceID, 'string');
    assert.ok(d.dmPelsWidth > 0 && d.dmPelsHeight > 0);
    assert.equal(typeof d.scaleFactor, 'number');
  }
  const primary = g.displayRawData.find((d) => d.primaryDevice);
  assert.ok(primary, 'one monitor is primary');
  assert.equal(primary.scaleFactor, 1, 'Wine reports 96 DPI');
  if (g.monitorConnection.length === 0 && g.monitorBasicDisplay.length === 0) {
    t.diagnostic('Wine: the ROOT\\WMI monitor classes have no instances, so both arrays are empty');
  }
});

test('logical disks: sizes as text, C: among them', async () => {
  const disks = await m.getSystemInfo().getFsSizeRawData();
  assert.ok(Array.isArray(disks) && disks.length > 0);
  for (const d of disks) assertRowKeys(d, ['Caption', 'FileSystem', 'FreeSpace', 'Size'], 'disk');
  const c = disks.find((d) => d.Caption === 'C:');
  assert.ok(c);
  // 64-bit counts arrive as decimal text.
  assert.match(c.Size, /^\d+$/);
  assert.match(c.FreeSpace, /^\d+$/);
});

test('battery: a machine without one gives an object without properties', async () => {
  const battery = await m.getSystemInfo().getBatteryRawData();
  assert.equal(typeof battery, 'object');
  assertRowKeys(battery, ['BatteryStatus', 'EstimatedChargeRemaining'], 'battery');
  assert.deepEqual(Object.keys(battery), [], 'Wine has no Win32_Battery instance');
});

test('wi-fi: no wireless interface under Wine, adapters by GUID', async () => {
  const w = await m.getSystemInfo().getWifiConnectionsRawData();
  assert.deepEqual(Object.keys(w), ['wifiConnections', 'networkAdapters']);
  assert.deepEqual(w.wifiConnections, [], 'Wine\'s WLAN service has no interfaces');
  assert.ok(w.networkAdapters.length > 0);
  for (const a of w.networkAdapters) {
    assertRowKeys(a, ['GUID', 'NetConnectionID'], 'adapter');
    assert.match(a.GUID, /^\{[0-9A-F-]{36}\}$/i);
  }
});

test('the WMI row rule on every kind of value', () => {
  const rows = probe.syntheticRows();
  assert.equal(rows.length, 2);
  assert.notEqual(rows[0], rows[1], 'each row is its own object');
  assert.deepEqual(Object.keys(rows[0]), ['EmptyText', 'Text', 'Unaccepted', 'byte', 'double', 'empty', 'long',
    'null', 'short', 'single', 'textWithoutValue', 'unsigned']);
  assert.deepEqual({ ...rows[0] }, {
    EmptyText: '', Text: 'Café', Unaccepted: null, byte: 255, double: 0.1, empty: null, long: -2147483648,
    null: null, short: -1, single: 1.5, textWithoutValue: null, unsigned: 4000000000,
  });
});

test('every request at once and two calls of one detached function all resolve', async () => {
  const si = m.getSystemInfo();
  const results = await Promise.all(REQUESTS.map((name) => si[name]()));
  assert.equal(results.length, 10);
  for (const r of results) assert.ok(r !== undefined && r !== null);
  const detached = m.getSystemInfo().getOsInfoRawData;
  const [a, b] = await Promise.all([detached.call(null, 1, 2), detached()]);
  assert.deepEqual(a, b);
  assert.notEqual(a, b, 'two collections, two objects');
});

test('a collector on a thread already in the multithreaded apartment prints two lines and yields empty data', (t) => {
  const dir = fs.mkdtempSync(path.join(path.dirname(addonPath), 'mta-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const script = path.join(dir, 'mta.js');
  const helperPath = path.join(path.dirname(addonPath), 'quorvane_test_helper.node');
  fs.writeFileSync(script, `
    const r = require(${JSON.stringify(helperPath)}).sysinfo.collectOsInMultithreadedApartment();
    process.exitCode = (r.entered === 0 && r.columns === 0) ? 42 : 3;
  `);
  const outFile = path.join(dir, 'out.txt');
  const fd = fs.openSync(outFile, 'w');
  const run = spawnSync(process.execPath, [script], { stdio: ['ignore', fd, 'ignore'], timeout: 60000 });
  fs.closeSync(fd);
  assert.equal(run.status, 42, 'entered the MTA, and the row has no columns');
  const lines = fs.readFileSync(outFile, 'latin1').split('\n');
  assert.equal(lines[0], 'Failed to initialize COM library. Error code = 0x80010106');
  assert.ok(lines[1].length > 0, 'the second line is the status text');
  assert.equal(lines.length, 3, 'two lines and nothing else');
  assert.equal(lines[2], '');
});

// The last environment's teardown joins the request thread: a helper's
// search added before the add-on's teardown runs after it and finds no
// thread of that name. The names are the threads' descriptions.
test('the request thread is gone once the last environment that made requests is torn down', () => {
  const { runHost } = require('./desktop_support');
  const run = runHost(`
    const path = require('node:path');
    const h = require(path.join(path.dirname(addonPath), 'quorvane_test_helper.node'));
    if (!h.threads.findAtTeardown('quorvane raw-data requests')) process.exit(6);
    require(addonPath).getSystemInfo().getRegistryRawData().then(() => {
      // Still serving while its environment lives.
      process.exitCode = h.threads.find('quorvane raw-data requests') === 0 ? 8 : 9;
    });
  `);
  assert.equal(run.error, undefined);
  assert.equal(run.status, 9, run.stdout);
  assert.equal(run.stdout, 'quorvane raw-data requests after teardown: 0\n');
});
