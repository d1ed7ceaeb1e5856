'use strict';
// Reads index.d.ts with the TypeScript compiler and writes the shape of every
// export's result as JSON: for each object its keys in declared order (and
// which are optional), for each value the kinds it may take. The add-on tests
// under Wine compare the real results with it (test/addon/typings.test.js).
//
//   node test/types/declared-shapes.js [output.json]
//
// Each export: { name, parameters, returns, mainThread }, mainThread when its
// doc comment has the @throws note of ERR_QUORVANE_MAIN_THREAD_ONLY.
// Shape nodes: { kinds: [...], literals?: [...], keys?: [{ name, optional, shape }],
// element?: shape, returns?: shape, resolves?: shape }; kinds are among
// undefined null boolean number string buffer array object function promise.
const fs = require('node:fs');
const path = require('node:path');
const ts = require('typescript');

const root = path.resolve(__dirname, '..', '..');
const declarations = path.join(root, 'index.d.ts');
const output = process.argv[2] || path.join(root, 'build', 'typings', 'declared-shapes.json');

function fail(message) {
  console.error(`declared-shapes: ${message}`);
  process.exit(1);
}

const program = ts.createProgram([declarations], {
  strict: true,
  // An optional key, when present, holds a value of its declared type.
  exactOptionalPropertyTypes: true,
  noEmit: true,
  types: ['node'],
  typeRoots: [path.join(root, 'node_modules', '@types')],
});
const diagnostics = ts.getPreEmitDiagnostics(program);
if (diagnostics.length) {
  fail(ts.formatDiagnostics(diagnostics, {
    getCanonicalFileName: (f) => f,
    getCurrentDirectory: () => root,
    getNewLine: () => '\n',
  }));
}
const checker = program.getTypeChecker();
const source = program.getSourceFile(declarations);

function describe(type, where, depth = 0) {
  if (depth > 20) fail(`${where}: type nests too deeply`);
  const members = type.isUnion() ? type.types : [type];
  const node = { kinds: [] };
  const add = (kind) => { if (!node.kinds.includes(kind)) node.kinds.push(kind); };
  const literal = (kind, value) => {
    add(kind);
    (node.literals ||= []).push(value);
  };
  let objectSeen = false;
  for (const t of members) {
    const f = t.flags;
    if (f & (ts.TypeFlags.Undefined | ts.TypeFlags.Void)) add('undefined');
    else if (f & ts.TypeFlags.Null) add('null');
    else if (f & ts.TypeFlags.BooleanLiteral) add('boolean');  // true | false of `boolean`
    else if (f & ts.TypeFlags.Boolean) add('boolean');
    else if (f & ts.TypeFlags.NumberLiteral) literal('number', t.value);
    else if (f & ts.TypeFlags.Number) add('number');
    else if (f & ts.TypeFlags.StringLiteral) literal('string', t.value);
    else if (f & ts.TypeFlags.String) add('string');
    else if (f & ts.TypeFlags.Object) {
      if (objectSeen) fail(`${where}: a union of two object types is not described`);
      objectSeen = true;
      describeObject(t, where, depth, node, add);
    } else {
      fail(`${where}: type ${checker.typeToString(t)} is not described`);
    }
  }
  // A plain `number` or `string` beside its own literals allows any value.
  for (const kind of ['number', 'string']) {
    if (node.literals && members.some((t) => t.flags & (kind === 'number' ? ts.TypeFlags.Number : ts.TypeFlags.String))) {
      node.literals = node.literals.filter((v) => typeof v !== kind);
      if (!node.literals.length) delete node.literals;
    }
  }
  return node;
}

function describeObject(t, where, depth, node, add) {
  const symbol = t.getSymbol();
  const name = symbol ? symbol.getName() : '';
  if (name === 'Buffer') return add('buffer');
  if (name === 'Promise') {
    add('promise');
    const [inner] = checker.getTypeArguments(t);
    node.resolves = describe(inner, `${where} (resolved)`, depth + 1);
    return undefined;
  }
  if (checker.isArrayType(t)) {
    add('array');
    const [element] = checker.getTypeArguments(t);
    node.element = describe(element, `${where}[]`, depth + 1);
    return undefined;
  }
  const calls = t.getCallSignatures();
  if (calls.length) {
    if (calls.length !== 1) fail(`${where}: overloaded functions are not described`);
    add('function');
    node.returns = describe(calls[0].getReturnType(), `${where}()`, depth + 1);
    return undefined;
  }
  add('object');
  node.keys = checker.getPropertiesOfType(t).map((p) => ({
    name: p.getName(),
    optional: (p.getFlags() & ts.SymbolFlags.Optional) !== 0,
    shape: describe(checker.getTypeOfSymbolAtLocation(p, p.valueDeclaration), `${where}.${p.getName()}`, depth + 1),
  }));
  return undefined;
}

const exportsInOrder = [];
for (const statement of source.statements) {
  if (!ts.isFunctionDeclaration(statement) || !statement.name) continue;
  const exported = (ts.getCombinedModifierFlags(statement) & ts.ModifierFlags.Export) !== 0;
  if (!exported) continue;
  const name = statement.name.text;
  const signature = checker.getSignatureFromDeclaration(statement);
  // A state-holding export says so with its @throws note of the coded error.
  const mainThread = ts.getJSDocTags(statement).some((tag) => tag.tagName.text === 'throws' &&
    (ts.getTextOfJSDocComment(tag.comment) || '').includes('ERR_QUORVANE_MAIN_THREAD_ONLY'));
  exportsInOrder.push({
    name,
    parameters: statement.parameters.map((p) => p.name.getText(source)),
    returns: describe(signature.getReturnType(), `${name}()`),
    mainThread,
  });
}
if (!exportsInOrder.length) fail('no exported functions found in index.d.ts');

// The event callback's arguments: a union of [name, payload] tuples.
const events = [];
const eventAlias = source.statements.find((s) => ts.isTypeAliasDeclaration(s) && s.name.text === 'QuorvaneEvent');
if (!eventAlias) fail('type QuorvaneEvent not found');
const eventType = checker.getTypeAtLocation(eventAlias.name);
for (const tuple of eventType.isUnion() ? eventType.types : [eventType]) {
  const [nameType, payloadType] = checker.getTypeArguments(tuple);
  if (!nameType || !nameType.isStringLiteral()) fail('an event tuple without a literal name');
  events.push({ name: nameType.value, payload: describe(payloadType, `event ${nameType.value}`) });
}

fs.mkdirSync(path.dirname(output), { recursive: true });
fs.writeFileSync(output, `${JSON.stringify({ source: 'index.d.ts', exports: exportsInOrder, events }, null, 1)}\n`);
console.log(`declared-shapes: ${exportsInOrder.length} exports, ${events.length} events -> ${path.relative(root, output)}`);
