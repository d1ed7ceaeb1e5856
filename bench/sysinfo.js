// Raw-data requests. Against their floor: the request's route with the least
// work of the same answer, timed whole: a job to a waiting thread and back
// through a thread-safe function, as a request makes it, the thread making
// the request's system calls itself (test/helper/bench_floors_binding.cpp):
// for WMI, the bench's own COM calls on a fresh session per sample, the
// line's note giving where its time goes (apartment, locator, connect, query,
// the request's other calls, close); the registry request's three reads; the
// module enumeration, whose array of paths the main thread then builds. Each
// WMI request also has a line against a session kept open, the query alone,
// which shows what a session per request costs. The module list's collection
// alone against the bare system calls.
// Then, on lines of their own, what a user would otherwise run for the same
// data: Wine's wmic, reg, netsh or tasklist as a child process per call, each
// line saying whether that command fetches the data here at all. Last, the
// all at once against the sum of each alone, and the wait for a WMI turn.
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
// The one namespace each WMI request connects.
const namespaceOf = (name) => (name === 'getGraphicsRawData' ? 'ROOT\\WMI' : 'ROOT\\CIMV2');
const fmt = (v) => (Math.abs(v) >= 1000 ? v.toFixed(0) : v.toPrecision(3));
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

// The parts of a WMI floor sample, in the order a session pays them, with
// the words each line gives them.
const PARTS = [['apartment', 'apartment'], ['locator', 'locator'], ['connect', 'connect'],
  ['query', 'query'], ['other', 'other calls'], ['close', 'close']];
const ms = (us) => (us / 1000).toFixed(3);
// The parts' medians, those the floor has at all.
function partsNote(parts, ns) {
  return PARTS.filter(([key]) => parts.some((p) => p[key] > 0))
    .map(([key, words]) => `${words}${key === 'connect' ? ` ${ns}` : ''} ${ms(median(parts.map((p) => p[key])))}`)
    .join(', ') + ' ms';
}

// One WMI floor sample, refused where it would not be the floor it says it
// is: a call failed, a query ran out of the session's budget (a session that
// old reads no rows, and the floor would shrink unseen), it read no rows
// where it read some before, or it opened other than the sessions it stands
// for (one a sample when fresh, in an apartment of its own; none when kept).
function checked(name, f, kept, seen) {
  if (!f) throw new Error(`${name}: a call of the floor failed`);
  if (f.outOfTime) throw new Error(`${name}: the floor's query ran past the session's budget`);
  if (kept && f.opened !== 0) throw new Error(`${name}: the kept session's sample opened ${f.opened} sessions`);
  if (!kept && f.opened !== 1) throw new Error(`${name}: the fresh floor's sample opened ${f.opened} sessions, not 1`);
  if (!kept && !f.freshApartment) throw new Error(`${name}: the fresh floor's apartment was there before it`);
  if (seen.rows === undefined) seen.rows = f.rows;
  else if (seen.rows > 0 && f.rows === 0) throw new Error(`${name}: the floor read no rows where it read ${seen.rows}`);
  return f;
}

// A WMI request against its floor on the request's route, the hop thread
// running the bench's own COM calls: kind 'fresh', a session per sample
// (the whole floor), or 'kept', the one kept open (the query alone).
async function wmiPairs(info, name, reps, kind) {
  const parts = [];
  const seen = {};
  const r = await pairs(reps, () => info[name](), async () => {
    const t0 = nowMs();
    const f = await floors.hop(name, kind);
    const us = (nowMs() - t0) * 1000;
    parts.push(checked(name, f, kind === 'kept', seen).parts);
    return us;
  });
  return { ...r, parts };
}

async function requests(info, names, reps) {
  heading('raw-data requests against the same work on the same route: a waiting thread and back, with the bench\'s own WMI calls');
  const medians = {};
  for (const name of names) {
    if (!usesWmi(name)) {
      // The floor is the request's own route, timed whole: the hop with the
      // request's calls on its thread, then the answer on the main thread.
      // These cost tens of microseconds: more pairs, for the same
      // steadiness at little time.
      const r = await pairs(reps * 5, () => info[name](), async () => {
        const t0 = nowMs();
        await floors.hop(name);
        if (floors.answerFloor(name) === null) throw new Error(`${name}: the floor's answer could not be built`);
        return (nowMs() - t0) * 1000;
      });
      floorLine(name, r.addonUs, r.floorUs, 'no WMI');
      medians[name] = median(r.addonUs);
      continue;
    }
    const ns = namespaceOf(name);
    const fresh = await wmiPairs(info, name, reps, 'fresh');
    floorLine(name, fresh.addonUs, fresh.floorUs,
      `floor: the bench's own COM calls on the route's thread (not handed on to a session thread: that hop is the add-on's, ` +
      `for its bound), a fresh session per sample; its parts' medians: ${partsNote(fresh.parts, ns)}`);
    medians[name] = median(fresh.addonUs);
    if (!(await floors.keepSession(name))) throw new Error(`${name}: the kept session did not open`);
    let kept;
    try {
      kept = await wmiPairs(info, name, reps, 'kept');
    } finally {
      await floors.dropSession();
    }
    const perRequest = median(fresh.floorUs) - median(kept.floorUs);
    floorLine(`${name}, against a kept session`, kept.addonUs, kept.floorUs,
      `floor: the same calls on one session kept open ` +
      `(apartment, locator and ${ns} opened once), ${partsNote(kept.parts, ns)}; ` +
      `a session per request costs ${ms(perRequest)} ms here, the fresh floor x${fmt(median(fresh.floorUs) / median(kept.floorUs))} of this one`);
  }
  // The module list's collection alone, without the route it shares with
  // its floor: against the bare system calls of the same answer
  // (K32EnumProcessModules and GetModuleFileNameW for each module, nothing
  // kept), in pairs on the main thread.
  const walks = floors.moduleWalks(reps * 5);
  floorLine('getLoadedDLLs, its collection alone', walks.collectUs, walks.bareUs,
    'floor: K32EnumProcessModules and GetModuleFileNameW for each module, nothing kept');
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
    'each alone timed one after another');
  // The wait for a turn: a claim made while another session holds it.
  const waitUs = [];
  const holdUs = [];
  for (let i = 0; i < reps; ++i) {
    const t = floors.turnWait();
    if (!t) throw new Error('the turn-wait probe ran out of time, or its claim did not wait behind the session');
    waitUs.push(t.waitUs);
    holdUs.push(t.holdUs);
  }
  floorLine('the wait for a WMI turn behind a session in progress', waitUs, holdUs,
    'floor: what the holder still held it for, from the claim to its release; ' +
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
