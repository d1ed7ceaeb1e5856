// Raw-data requests. Against their floor: the same queries on a WMI session
// kept open in this process (the registry request: its three registry reads;
// the module list: the module enumeration), plus the hop to a worker thread
// and back, measured alone in the same pair (test/helper/bench_floors_binding.cpp).
// Then, on lines of their own, what a user would otherwise run for the same
// data: Wine's wmic, reg, netsh or tasklist as a child process per call, each
// line saying whether that command fetches the data here at all. Last, the
// ten at once against the slowest alone.
'use strict';
const { spawnSync } = require('node:child_process');
const { loadAddon, loadHelper, samples, median, nowMs, heading, floorLine, compareLine, pairs } = require('./common');

const m = loadAddon();
const h = loadHelper();
const floors = h.bench.floors;

const wmic = (...args) => ['wmic', args];
const appInit = (value) => ['reg', ['query', 'HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows', '/v', value]];
// Wine's wmic lacks some aliases (csproduct, nic) and WHERE: the class paths
// name the same data.
const peers = {
  getCpuRawData: [wmic('path', 'Win32_Processor', 'get', 'Description')],
  getOsInfoRawData: [wmic('path', 'Win32_OperatingSystem', 'get', 'Caption')],
  getSystemRawData: [wmic('path', 'Win32_ComputerSystemProduct', 'get', 'Name,Vendor'),
    wmic('path', 'Win32_BIOS', 'get', 'Version,SerialNumber,SMBIOSBIOSVersion')],
  getProcessesRawData: [wmic('path', 'Win32_Process', 'get', 'Name,ExecutablePath,CommandLine')],
  getGraphicsRawData: [wmic('/namespace:\\\\root\\wmi', 'path', 'WmiMonitorConnectionParams', 'get', 'InstanceName'),
    wmic('/namespace:\\\\root\\wmi', 'path', 'WmiMonitorBasicDisplayParams', 'get', 'InstanceName')],
  getFsSizeRawData: [wmic('path', 'Win32_LogicalDisk', 'get', 'Caption,FileSystem,FreeSpace,Size')],
  getBatteryRawData: [wmic('path', 'Win32_Battery', 'get', 'BatteryStatus,EstimatedChargeRemaining')],
  getWifiConnectionsRawData: [['netsh', ['wlan', 'show', 'interfaces']], wmic('path', 'Win32_NetworkAdapter', 'get', 'NetConnectionID,GUID')],
  getLoadedDLLs: [['tasklist', ['/m', '/fi', `PID eq ${process.pid}`]]],
  getRegistryRawData: [appInit('LoadAppInit_DLLs'), appInit('AppInit_DLLs'),
    ['reg', ['query', 'HKLM\\SYSTEM\\CurrentControlSet\\Control\\SecureBoot\\State', '/v', 'UEFISecureBootEnabled']]],
};
const usesWmi = (name) => name !== 'getLoadedDLLs' && name !== 'getRegistryRawData';
const describe = (cmds) => cmds.map(([c, a]) => `${c} ${a.join(' ')}`).join(' + ');

// wmic writes UTF-16; the others the console's code page.
function text(buffer) {
  const wide = buffer.length > 1 && ((buffer[0] === 0xff && buffer[1] === 0xfe) || buffer.indexOf(0) >= 0);
  return wide ? buffer.toString('utf16le') : buffer.toString('latin1');
}

// Runs the commands one after another; `empty` names those that fetched
// nothing: a failing exit, or no line beyond a header.
function runCommands(cmds) {
  const empty = [];
  for (const [c, a] of cmds) {
    const r = spawnSync(c, a, { stdio: ['ignore', 'pipe', 'pipe'] });
    const lines = r.stdout ? text(r.stdout).split(/\r?\n/).filter((l) => l.trim()).length : 0;
    const status = r.status > 0x7fffffff ? r.status - 2 ** 32 : r.status;  // Windows exit codes are unsigned
    if (r.error || status !== 0 || lines < 2) empty.push(`${c} ${r.error ? 'could not start' : `exit ${status}, ${lines} lines`}`);
  }
  return empty;
}

async function requests(info, names, reps) {
  heading('raw-data requests against the same work on an open session, plus the worker hop');
  // Each request opens its own session on its worker thread, as the design
  // has it; what that costs here, on the same kind of thread:
  const session = [];
  for (let i = 0; i < reps; ++i) session.push(await floors.sessionOnWorker());
  const medians = {};
  const sessionNote = `a WMI session per call, by design: ${(median(session) / 1000).toFixed(2)} ms here to open and close one on a worker thread`;
  for (const name of names) {
    const r = await pairs(reps, () => info[name](), async () => {
      const t0 = nowMs();
      await floors.hop();
      const hopUs = (nowMs() - t0) * 1000;
      const us = floors.sessionFloor(name);
      if (!(us >= 0)) throw new Error(`no floor for ${name}`);
      return hopUs + us;
    });
    floorLine(name, r.addonUs, r.floorUs, usesWmi(name) ? sessionNote : 'no WMI');
    medians[name] = median(r.addonUs);
  }
  return medians;
}

async function childProcesses(info, names, reps) {
  heading('raw-data requests against what a user would run instead: a child process per call');
  const nothing = await pairs(reps, () => info.getOsInfoRawData(), () => { runCommands([['cmd', ['/c', 'exit']]]); });
  compareLine('getOsInfoRawData, for scale', nothing.addonUs, nothing.floorUs,
    { against: 'a child process that does nothing (cmd /c exit)', other: 'child' });
  for (const name of names) {
    let empty = [];
    const r = await pairs(reps, () => info[name](), () => { empty = runCommands(peers[name]); });
    const fetched = empty.length === 0 ? 'fetches the same data' : `fetches nothing here: ${empty.join('; ')}`;
    compareLine(name, r.addonUs, r.floorUs, { against: `${describe(peers[name])}`, other: 'child', note: fetched });
  }
}

async function concurrency(names, reps, slowest) {
  heading('raw-data requests: the ten at once');
  const all = () => { const fresh = m.getSystemInfo(); return Promise.all(names.map((n) => fresh[n]())); };
  const alone = await pairs(reps, all, () => m.getSystemInfo()[slowest]());
  floorLine(`all ten at once, against the slowest alone (${slowest})`, alone.addonUs, alone.floorUs,
    'the floor if all ten ran side by side');
  const inTurn = await pairs(reps, all, async () => { const fresh = m.getSystemInfo(); for (const n of names) await fresh[n](); });
  compareLine('all ten at once', inTurn.addonUs, inTurn.floorUs, { against: 'the ten one after another', other: 'in turn' });
}

async function main() {
  const reps = samples(Number(process.env.QV_BENCH_SYSINFO_REPS) || 7);
  const info = m.getSystemInfo();
  const names = Object.keys(peers);
  // Warm-up, one at a time: under Wine 8.0 two threads making their first WMI
  // locator at once can deadlock.
  if (!floors.openSession()) throw new Error('the floor session did not connect');
  for (const name of names) await info[name]();
  let alone;
  try {
    alone = await requests(info, names, reps);
    await childProcesses(info, names, reps);
  } finally {
    floors.closeSession();
  }
  await concurrency(names, reps, names.reduce((a, b) => (alone[a] >= alone[b] ? a : b)));
}

module.exports = { main };
if (require.main === module) main().catch((e) => { console.error(e); process.exitCode = 1; });
