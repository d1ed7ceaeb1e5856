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

function detectVMAsync() {
  return new Promise((resolve, reject) => {
    let settled = false;
    const worker = new Worker(WORKER, { eval: true, workerData: path.join(__dirname, 'index.js') });
    worker.once('message', (result) => {
      settled = true;
      resolve(result);
    });
    worker.once('error', (error) => {
      settled = true;
      reject(error);
    });
    worker.once('exit', (code) => {
      if (!settled) reject(new Error(`the detectVM worker ended (exit code ${code}) without a result`));
    });
  });
}

// index.js adds it after the add-on's own exports.
module.exports = { detectVMAsync };
