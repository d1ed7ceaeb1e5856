// Raw-data requests: each of the ten against what a user would otherwise run
// for the same data (Wine's wmic, reg, netsh, tasklist as a child process),
// in the same run; and the ten in parallel against the slowest one alone.
'use strict';
const { spawnSync } = require('node:child_process');
const { loadAddon, count, median, timeMs, heading, line } = require('./common');

const m = loadAddon();
const wmic = (...args) => ['wmic', args];
const appInit = (value) => ['reg', ['query', 'HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows', '/v', value]];
// Wine's wmic lacks some aliases (csproduct, nic) and WHERE: the class paths
// name the same data. Where Wine lacks a class or option the command still
// runs and fails, and the line says so.
const equivalents = {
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
const describe = (cmds) => cmds.map(([c, a]) => `${c} ${a.join(' ')}`).join(' + ');

function runCommands(cmds) {
  const failed = [];
  const t0 = process.hrtime.bigint();
  for (const [c, a] of cmds) {
    const r = spawnSync(c, a, { stdio: ['ignore', 'pipe', 'pipe'] });
    if (r.error || r.status !== 0) failed.push(c);
  }
  return { ms: Number(process.hrtime.bigint() - t0) / 1e6, failed };
}

async function main() {
  heading('raw-data requests: each against the same data from a child process');
  const reps = count(Number(process.env.QV_BENCH_SYSINFO_REPS) || 7);
  const info = m.getSystemInfo();
  const names = Object.keys(equivalents);
  const alone = {};
  for (const name of names) {
    await info[name](); // warm-up
    const own = [];
    const other = [];
    let failed = [];
    for (let i = 0; i < reps; ++i) {
      own.push(await timeMs(() => info[name]()));
      const r = runCommands(equivalents[name]);
      other.push(r.ms);
      failed = r.failed;
    }
    alone[name] = median(own);
    const note = failed.length ? `; ${failed.join(', ')} exited non-zero: Wine lacks the class or option, or the value is absent` : '';
    line(name, alone[name], median(other), `of ${describe(equivalents[name])}`, `median of ${reps}${note}`);
  }
  const slowest = names.reduce((a, b) => (alone[a] >= alone[b] ? a : b));
  const parallel = [];
  for (let i = 0; i < reps; ++i) {
    const fresh = m.getSystemInfo();
    parallel.push(await timeMs(() => Promise.all(names.map((n) => fresh[n]()))));
  }
  line('all ten at once', median(parallel), alone[slowest], `of the slowest alone (${slowest})`, `median of ${reps}`);
  line('all ten at once', median(parallel), names.reduce((s, n) => s + alone[n], 0), 'of the ten one after another', `median of ${reps}`);
}

module.exports = { main };
if (require.main === module) main().catch((e) => { console.error(e); process.exitCode = 1; });
