'use strict';
// System information: every raw-data request of getSystemInfo, then the
// library-load guard.
const REQUESTS = [
  'getCpuRawData', 'getOsInfoRawData', 'getSystemRawData', 'getProcessesRawData',
  'getGraphicsRawData', 'getFsSizeRawData', 'getBatteryRawData', 'getWifiConnectionsRawData',
  'getLoadedDLLs', 'getRegistryRawData',
];

async function run(addon, { heading, show }) {
  heading('System information (getSystemInfo)');
  const si = addon.getSystemInfo();
  show('functions', Object.keys(si));
  for (const name of REQUESTS) {
    const started = Date.now();
    const value = await si[name]();
    show(`${name}() ${Date.now() - started} ms`, value);
  }
  console.log('');
  heading('Library-load guard');
  show('checkHookIntegrity()', addon.checkHookIntegrity());
  show('hookWindowsApiFunctions()', addon.hookWindowsApiFunctions());
  show('hookWindowsApiFunctions() again', addon.hookWindowsApiFunctions());
  show('checkHookIntegrity()', addon.checkHookIntegrity());
  const modules = await si.getLoadedDLLs();
  show('getLoadedDLLs() count', modules.length);
}

module.exports = { run };
