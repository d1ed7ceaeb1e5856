// Shared by the add-on tests: the built modules and waiting with a deadline.
'use strict';
const path = require('node:path');
const { windowsBuild } = require('../../scripts/builds');

const root = path.resolve(__dirname, '..', '..');
// The build made for this host's architecture.
const { dir: buildDir, addon: addonPath } = windowsBuild(process.arch, root);

function loadAddon() {
  return require(addonPath);
}

// The test-only helper add-on: pump() dispatches this thread's window
// messages, as an Electron host's message loop would.
function loadHelper() {
  return require(path.join(buildDir, 'quorvane_test_helper.node'));
}

// Waits until cond() is truthy, pumping messages meanwhile; fails at the deadline.
async function waitFor(cond, { timeoutMs = 5000, what = 'condition', pump } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (pump) pump();
    const value = await cond();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// Lets the event loop turn a few times: events the add-on's own threads have
// queued by now reach the callback before this resolves (the host delivers a
// queue's items in the poll phase, ahead of setImmediate callbacks).
async function settle(turns = 3) {
  for (let i = 0; i < turns; i++) await new Promise((resolve) => setImmediate(resolve));
}

// The sentinel key, F24: low-level hooks see input in order, so once an
// observer has the sentinel's release, every key injected before it has been
// through the add-on's hook and its reports are queued. Wine may drop the
// first event after a hook was installed, so the tap is sent again every half
// second until its release arrives. send(inputs) injects; take() gives the
// observer's keys seen since it was last asked; isRelease(key) tells the
// sentinel's release; wait(cond) is the caller's bounded wait. Resolves with
// the keys seen before that release, the sentinel's own left out.
const SENTINEL_VK = 0x87;
async function throughSentinel(inputs, { send, take, isRelease, wait }) {
  const sentinel = [{ vk: SENTINEL_VK }, { vk: SENTINEL_VK, up: true }];
  send([...inputs, ...sentinel]);
  const seen = [];
  let resendAt = Date.now() + 500;
  await wait(() => {
    seen.push(...take());
    if (seen.some(isRelease)) return true;
    if (Date.now() > resendAt) {
      send(sentinel);
      resendAt = Date.now() + 500;
    }
    return false;
  });
  return seen.slice(0, seen.findIndex(isRelease)).filter((k) => k.vk !== SENTINEL_VK);
}

module.exports = { root, buildDir, addonPath, loadAddon, loadHelper, waitFor, settle, SENTINEL_VK, throughSentinel };
