'use strict';
// System information: every raw-data request of getSystemInfo, then the
// library-load guard.
const ON = 'getSystemInfo()';

async function run(q, { heading, call }) {
  heading('System information (getSystemInfo)');
  const si = await call('getSystemInfo()', q, 'getSystemInfo', [], { shown: (r) => text(Object.keys(r)) });
  for (const name of Object.keys(si)) await call(`${name}()`, si, name, [], { on: ON, timed: true });
  heading('Library-load guard');
  await call('checkHookIntegrity()', q, 'checkHookIntegrity');
  await call('hookWindowsApiFunctions()', q, 'hookWindowsApiFunctions');
  await call('hookWindowsApiFunctions() again', q, 'hookWindowsApiFunctions');
  await call('checkHookIntegrity() after hooking', q, 'checkHookIntegrity');
  await call('getLoadedDLLs() after hooking', si, 'getLoadedDLLs', [], { on: ON, shown: (r) => `${r.length} modules` });
}

const text = (names) => `functions ${names.join(', ')}`;

module.exports = { run };
