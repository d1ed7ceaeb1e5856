'use strict';
// Compares a real value with a shape that test/types/declared-shapes.js read
// from index.d.ts. Objects must carry exactly their declared keys in declared
// order (an optional key may be missing, never out of place); every value must
// be of a declared kind. Functions without parameters are called and promises
// awaited, so the request functions of getSystemInfo are checked through to
// what they resolve with. Returns the list of mismatches, empty when it fits.

function kindOf(value) {
  if (value === null) return 'null';
  if (value === undefined) return 'undefined';
  if (typeof Buffer !== 'undefined' && Buffer.isBuffer(value)) return 'buffer';
  if (Array.isArray(value)) return 'array';
  if (value instanceof Promise) return 'promise';
  return typeof value;
}

// The declared keys that `actual` may hold, in order: the check is that the
// actual keys are the declared ones with only optional ones left out.
function keyMismatch(declared, actual) {
  const present = new Set(actual);
  const expected = declared.filter((k) => !k.optional || present.has(k.name)).map((k) => k.name);
  if (expected.length === actual.length && expected.every((k, i) => k === actual[i])) return null;
  return `keys [${actual.join(', ')}], declared [${declared.map((k) => k.name + (k.optional ? '?' : '')).join(', ')}]`;
}

async function checkShape(shape, value, where = 'value', problems = []) {
  const kind = kindOf(value);
  if (!shape.kinds.includes(kind)) {
    problems.push(`${where}: a ${kind}, declared ${shape.kinds.join(' | ')}`);
    return problems;
  }
  if (shape.literals && shape.literals.some((l) => typeof l === kind) && !shape.literals.includes(value)) {
    problems.push(`${where}: ${JSON.stringify(value)}, declared one of ${shape.literals.map((l) => JSON.stringify(l)).join(' | ')}`);
  }
  switch (kind) {
    case 'object': {
      const keys = Object.keys(value);
      const mismatch = keyMismatch(shape.keys, keys);
      if (mismatch) problems.push(`${where}: ${mismatch}`);
      for (const k of shape.keys) {
        if (Object.prototype.hasOwnProperty.call(value, k.name)) {
          await checkShape(k.shape, value[k.name], `${where}.${k.name}`, problems);
        }
      }
      break;
    }
    case 'array':
      for (let i = 0; i < value.length; ++i) await checkShape(shape.element, value[i], `${where}[${i}]`, problems);
      break;
    case 'function':
      await checkShape(shape.returns, value(), `${where}()`, problems);
      break;
    case 'promise':
      await checkShape(shape.resolves, await value, `${where} (resolved)`, problems);
      break;
    default:
      break;
  }
  return problems;
}

module.exports = { checkShape, kindOf, keyMismatch };
