'use strict';
// detectVMAsync: the same detection as detectVM, run on a worker_threads
// Worker, so the calling thread (the Electron main process's) keeps running
// while it gathers. The Worker loads the package afresh in its own
// environment, makes one detectVM call and posts the result, which arrives
// as a structured clone: the same object, key order included.
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const WORKER = `
const { parentPort, workerData } = require('node:worker_threads');
parentPort.postMessage(require(workerData).detectVM());
`;

const FAILED = 'ERR_QUORVANE_DETECT_WORKER_FAILED';

// Every way the Worker can fail rejects with this one code; what went wrong
// in the Worker, when there is an error for it, is the rejection's cause.
function workerFailed(what, cause) {
  const error = new Error(`detectVMAsync: the detectVM worker ${what}`);
  error.code = FAILED;
  if (cause !== undefined) error.cause = cause;
  return error;
}

const describe = (error) => (error && error.message ? `: ${error.message}` : '');

function detectVMAsync() {
  return new Promise((resolve, reject) => {
    let settled = false;
    const settle = (outcome, value) => {
      if (settled) return;
      settled = true;
      outcome(value);
    };
    let worker;
    try {
      worker = new Worker(WORKER, { eval: true, workerData: path.join(__dirname, 'index.js') });
    } catch (error) {
      settle(reject, workerFailed(`could not be started${describe(error)}`, error));
      return;
    }
    worker.once('message', (result) => settle(resolve, result));
    // Without this listener a failure in the Worker would be an uncaught
    // exception of the calling thread, ending the host.
    worker.once('error', (error) => settle(reject, workerFailed(`failed${describe(error)}`, error)));
    worker.once('messageerror', (error) =>
      settle(reject, workerFailed(`sent a result that could not be read${describe(error)}`, error)));
    worker.once('exit', (code) => settle(reject, workerFailed(`ended (exit code ${code}) without a result`)));
  });
}

// index.js adds it after the add-on's own exports.
module.exports = { detectVMAsync };
