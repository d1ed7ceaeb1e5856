'use strict';
// Run by owner.test.js in the Windows Node.js host, in a Wine prefix whose
// server reads the clock through libfaketime. Arguments: the add-on's path and
// the faked clock's control file. The host records its main thread's creation
// time, steps the server's clock 30 s back and waits for a Worker created
// after the step (its creation time then lies before the main thread's); only
// then does any state-holding export run: first in that Worker, then on the
// main thread. Prints one line of JSON and exits (a Worker wrongly taken for
// the owner would hold the host open with its channel).
const fs = require('node:fs');
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const [addonPath, clockFile] = process.argv.slice(2);
const helperPath = path.join(path.dirname(addonPath), 'quorvane_test_helper.node');
const h = require(helperPath);
const m = require(addonPath);
const say = (value) => process.stdout.write(JSON.stringify(value) + '\n');

const WORKER = `
  const { parentPort, workerData: { addonPath, helperPath } } = require('node:worker_threads');
  const m = require(addonPath);
  parentPort.postMessage(require(helperPath).threads.creationTime());
  parentPort.once('message', () => {
    const outcome = {};
    for (const [name, arg] of [['init', () => {}], ['lockShortcutKeys']]) {
      try { outcome[name] = 'returned ' + m[name](arg); } catch (e) { outcome[name] = e.code; }
    }
    parentPort.postMessage(outcome);
    parentPort.close();
  });`;

// A Worker and the creation time of its thread.
function startWorker() {
  const worker = new Worker(WORKER, { eval: true, workerData: { addonPath, helperPath } });
  return new Promise((resolve, reject) => {
    worker.once('error', reject);
    worker.once('message', (created) => resolve({ worker, created }));
  });
}

(async () => {
  const mainCreated = h.threads.creationTime();
  fs.writeFileSync(clockFile, '-30\n');
  const deadline = Date.now() + 30000;
  let shifted;
  while (!shifted && Date.now() < deadline) {
    const candidate = await startWorker();
    if (candidate.created < mainCreated - 20000) {
      shifted = candidate;
    } else {
      await candidate.worker.terminate();
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }
  if (!shifted) {
    say({ shifted: false });
    return;
  }
  const workerOutcome = await new Promise((resolve) => {
    shifted.worker.once('message', resolve);
    shifted.worker.postMessage('try');
  });
  const main = {};
  try {
    m.init(() => {});
    main.lock = m.lockShortcutKeys();
    main.unlock = m.unlockShortcutKeys();
    m.cleanup();
  } catch (e) {
    main.error = e.code || String(e);
  }
  say({ shifted: true, behindBy: mainCreated - shifted.created, worker: workerOutcome, main });
})().then(() => process.exit(0), (e) => {
  say({ failed: String(e && e.stack || e) });
  process.exit(3);
});
