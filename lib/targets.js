'use strict';
// The processes the package has a binary for, as `${process.platform}-${process.arch}`,
// each with the words its refusal uses. The loader, the packaging script and
// the tests all take the list from here.
const TARGETS = {
  'win32-ia32': '32-bit x86 Windows',
  'win32-x64': 'x64 Windows',
};

// The binary of a target, relative to the package's folder: a Node-API
// module, so one file serves Node.js and every Electron version alike.
const prebuild = (target) => `prebuilds/${target}/quorvane.napi.node`;

// The error of a process that is none of the targets.
function unsupportedPlatform(platform, arch) {
  const supported = Object.entries(TARGETS).map(([target, words]) => `${words} (${target})`).join(' and ');
  const error = new Error(
    `quorvane-native runs only on ${supported}; ` +
      `this process is ${platform}-${arch} (platform ${platform}, arch ${arch})`);
  error.code = 'ERR_QUORVANE_UNSUPPORTED_PLATFORM';
  // Its stack starts at the loader's check, not here.
  Error.captureStackTrace(error, unsupportedPlatform);
  return error;
}

module.exports = { TARGETS: Object.keys(TARGETS), prebuild, unsupportedPlatform };
