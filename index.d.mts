// The declarations of the ES module entry (index.mjs): the same exports as
// index.d.ts, which declares them, and the whole module as the default.
import * as quorvane from './index.js';

export * from './index.js';
export default quorvane;
