// Raw-data requests. Against their floor: the request's route with the least
// work of the same answer, timed whole: a job to a waiting thread and back
// through a thread-safe function, as a request makes it, the thread running
// the same queries on a WMI session of its own (a fresh one per sample, its
// opening, connecting and closing taken out of the figure), or the registry
// request's three reads, or the module enumeration (whose array of paths the
// main thread then builds) (test/helper/bench_floors_binding.cpp); and the
// module list's collection alone against the bare system calls.
// Each WMI line also says what the request's own session costs and where the
// request stands with it.
// Then, on lines of their own, what a user would otherwise run for the same
// data: Wine's wmic, reg, netsh or tasklist as a child process per call, each
// line saying whether that command fetches the data here at all. Last, the
// all at once against the sum of each alone, and the wait for a WMI turn.
'use strict';
const { spawnSync } = require('node:child_process');
const { loadAddon, loadHelper, samples, quantile, median, nowMs, heading, floorLine, compareLine, pairs } = require('./common');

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
// The one namespace each WMI request connects.
const namespaceOf = (name) => (name === 'getGraphicsRawData' ? 'ROOT\\WMI' : 'ROOT\\CIMV2');
// The target of a request against its floor.
const TARGET = 1.5;

const fmt = (v) => (Math.abs(v) >= 1000 ? v.toFixed(0) : v.toPrecision(3));
const ratios = (addonUs, floorUs) => addonUs.map((a, i) => a / floorUs[i]);
// The middle half of the pairs' ratios, beside the median the line gives.
// Local to this file until the shared line form prints one.
function spread(addonUs, floorUs) {
  const r = ratios(addonUs, floorUs);
  return `pairs' middle half x${fmt(quantile(r, 0.25))} to x${fmt(quantile(r, 0.75))}`;
}
// This process's id is named, not numbered, so that runs compare line by line.
const describe = (cmds) => cmds.map(([c, a]) => `${c} ${a.join(' ')}`).join(' + ')
  .replace(`PID eq ${process.pid}`, 'PID eq <this process>');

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
  heading('raw-data requests against the same work on the same route: a waiting thread and back, the WMI session\'s own cost taken out');
  const medians = {};
  for (const name of names) {
    const sessionUs = [];
    let firstRows = null;
    // The floor is the request's own route, timed whole: the hop with the
    // floor's work on its thread (with WMI: a fresh session, its queries,
    // the session closed), then the answer on the main thread; less, with
    // WMI, what the session itself took. The requests without WMI cost tens
    // of microseconds: more pairs, for the same steadiness at little time.
    const r = await pairs(usesWmi(name) ? reps : reps * 5, () => info[name](), async () => {
      const t0 = nowMs();
      const f = await floors.hop(name);
      if (!usesWmi(name)) {
        if (floors.answerFloor(name) === null) throw new Error(`${name}: the floor's answer could not be built`);
        return (nowMs() - t0) * 1000;
      }
      const wallUs = (nowMs() - t0) * 1000;
      if (!f) throw new Error(`no floor for ${name}`);
      // A session past its budget reads no rows: the floor would shrink unseen.
      if (f.stale) throw new Error(`${name}: the floor's session was ${f.ageMs.toFixed(0)} ms old at its last query, past its budget`);
      if (firstRows === null) firstRows = f.rows;
      else if (firstRows > 0 && f.rows === 0) throw new Error(`${name}: the floor read no rows where it read ${firstRows}`);
      sessionUs.push(f.sessionUs);
      return wallUs - f.sessionUs;
    });
    let note = 'no WMI';
    if (usesWmi(name)) {
      const withSession = ratios(r.addonUs, r.floorUs.map((f, i) => f + sessionUs[i]));
      const rs = median(withSession);
      const over = median(ratios(r.addonUs, r.floorUs)) > TARGET;
      note = `a WMI session per call, by design: ${(median(sessionUs) / 1000).toFixed(2)} ms here to open, connect ` +
        `${namespaceOf(name)} and close one; with it x${fmt(rs)}` +
        (over ? (rs <= TARGET ? `: past x${TARGET}, the session is the rest` : `: past x${TARGET} even with the session`) : '');
    }
    floorLine(name, r.addonUs, r.floorUs, `${spread(r.addonUs, r.floorUs)}; ${note}`);
    medians[name] = median(r.addonUs);
  }
  // The module list's collection alone, without the route it shares with
  // its floor: against the bare system calls of the same answer
  // (K32EnumProcessModules and GetModuleFileNameW for each module, nothing
  // kept), in pairs on the main thread.
  const walks = floors.moduleWalks(reps * 5);
  floorLine('getLoadedDLLs, its collection alone', walks.collectUs, walks.bareUs,
    `${spread(walks.collectUs, walks.bareUs)}; floor: K32EnumProcessModules and GetModuleFileNameW for each module, nothing kept`);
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

async function concurrency(names, reps) {
  heading('raw-data requests: all at once');
  // The requests take turns on the request thread, so nothing of one
  // overlaps another: at best all at once cost what each alone does,
  // less the hops they share.
  const all = () => { const fresh = m.getSystemInfo(); return Promise.all(names.map((n) => fresh[n]())); };
  const sum = await pairs(reps, all, async () => {
    const fresh = m.getSystemInfo();
    let us = 0;
    for (const n of names) {
      const t0 = nowMs();
      await fresh[n]();
      us += (nowMs() - t0) * 1000;
    }
    return us;
  });
  floorLine('all at once, against the sum of each alone', sum.addonUs, sum.floorUs,
    `${spread(sum.addonUs, sum.floorUs)}; each alone timed one after another`);
  // The wait for a turn: a claim made while another session holds it.
  const waitUs = [];
  const holdUs = [];
  for (let i = 0; i < reps; ++i) {
    const t = floors.turnWait();
    if (!t) throw new Error('the turn-wait probe ran out of time');
    waitUs.push(t.waitUs);
    holdUs.push(t.holdUs);
  }
  floorLine('the wait for a WMI turn behind a session in progress', waitUs, holdUs,
    `${spread(waitUs, holdUs)}; floor: what the holder still held it for, from the claim to its release; ` +
    'the turn queue\'s code on two threads of the helper\'s own');
}

async function main() {
  // Enough pairs that two runs agree: Wine's WMI varies a lot from one
  // session to the next, and a request costs milliseconds.
  const reps = samples(Number(process.env.QV_BENCH_SYSINFO_REPS) || 181);
  const childReps = samples(Number(process.env.QV_BENCH_CHILD_REPS) || 25);
  const info = m.getSystemInfo();
  const names = Object.keys(peers);
  // Warm-up, one at a time: under Wine 8.0 two threads making their first
  // WMI locator at once can deadlock.
  for (const name of names) {
    await info[name]();
    if (usesWmi(name) && !(await floors.hop(name))) throw new Error(`the floor of ${name} did not run`);
  }
  await requests(info, names, reps);
  await childProcesses(info, names, childReps);
  await concurrency(names, reps);
}

module.exports = { main };
if (require.main === module) main().catch((e) => { console.error(e); process.exitCode = 1; });
