'use strict';
// The declarations as an application meets them: TypeScript files in the
// clean folder that scripts/package.sh installed the tarball into import the
// package by name and type-check strictly against the installed declarations:
// as CommonJS (module commonjs; under nodenext, a .cts with import = require)
// against index.d.ts, as an ES module (nodenext or node16 .mts, by name, as a
// namespace or as the default; a bundler's resolution) against index.d.mts,
// which takes its exports from index.d.ts.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const ts = require('typescript');

const root = path.resolve(__dirname, '..', '..');
const consumer = path.join(root, 'build', 'package', 'consumer');
const declarations = path.join(consumer, 'node_modules', 'quorvane-native', 'index.d.ts');
const esmDeclarations = path.join(consumer, 'node_modules', 'quorvane-native', 'index.d.mts');

const body = [
  "init((name, payload) => { if (name === 'FOCUS_WINDOW') console.log(payload.executablePath); });",
  'const hits: string[] = detectVM().virtualBox.pnpDevices;',
  'void getSystemInfo().getRegistryRawData().then((r) => r.secureBoot === true || hits.length > 0);',
  '// A BrowserWindow.getNativeWindowHandle() result, as it is.',
  'const referenced: boolean = setRendererReference(Buffer.alloc(4));',
  'const started: 0 | 1 | 2 = startGrammarlyMonitoring();',
  'console.log(referenced, started === 0);',
  '',
];
const named = "import { detectVM, getSystemInfo, init, setRendererReference, startGrammarlyMonitoring } from 'quorvane-native';";

function typeCheck(file, source, options) {
  assert.ok(fs.existsSync(declarations), 'build/package/consumer is made by scripts/package.sh');
  const full = path.join(consumer, file);
  fs.writeFileSync(full, source);
  const program = ts.createProgram([full], {
    strict: true,
    noEmit: true,
    target: ts.ScriptTarget.ES2022,
    types: ['node'],
    typeRoots: [path.join(root, 'node_modules', '@types')],
    ...options,
  });
  const problems = ts.getPreEmitDiagnostics(program).map((d) => ts.flattenDiagnosticMessageText(d.messageText, '\n'));
  const loaded = (file) => program.getSourceFiles().some((f) => path.resolve(f.fileName) === file);
  return { problems, fromPackage: loaded(declarations), fromEsm: loaded(esmDeclarations) };
}

const nodenext = { module: ts.ModuleKind.NodeNext, moduleResolution: ts.ModuleResolutionKind.NodeNext };
const destructured = ['const { detectVM, getSystemInfo, init, setRendererReference,', '  startGrammarlyMonitoring } = quorvane;'];
// [what, file, source, options, whether the ES module declarations are the ones read]
const CASES = [
  ['CommonJS', 'app.ts', [named, ...body].join('\n'),
    { module: ts.ModuleKind.CommonJS, moduleResolution: ts.ModuleResolutionKind.Node10 }, false],
  ['an ES module under nodenext', 'app.mts', [named, ...body].join('\n'), nodenext, true],
  ['a namespace import under nodenext', 'namespace.mts',
    ["import * as quorvane from 'quorvane-native';", ...destructured, ...body].join('\n'), nodenext, true],
  ['a default import under nodenext', 'default.mts',
    ["import quorvane from 'quorvane-native';", ...destructured, ...body].join('\n'), nodenext, true],
  ['import = require in a .cts under nodenext', 'app.cts',
    ["import quorvane = require('quorvane-native');", ...destructured, ...body].join('\n'), nodenext, false],
  ['an ES module under node16', 'node16.mts', [named, ...body].join('\n'),
    { module: ts.ModuleKind.Node16, moduleResolution: ts.ModuleResolutionKind.Node16 }, true],
  ["a bundler's resolution", 'bundled.ts', [named, ...body].join('\n'),
    { module: ts.ModuleKind.ESNext, moduleResolution: ts.ModuleResolutionKind.Bundler }, true],
];

test('application files importing quorvane-native type-check against the installed package', () => {
  for (const [what, file, source, options, esm] of CASES) {
    const { problems, fromPackage, fromEsm } = typeCheck(file, source, options);
    assert.deepEqual(problems, [], what);
    assert.ok(fromPackage, `${what}: the types came from the installed package`);
    assert.equal(fromEsm, esm, `${what}: ${esm ? '' : 'not '}through the ES module entry's declarations`);
  }
});

test('a wrong argument or result is caught in the installed declarations', () => {
  const { problems } = typeCheck('wrong.mts', [
    named,
    "setRendererReference('0x1234');",
    'const started: boolean = startGrammarlyMonitoring();',
    '',
  ].join('\n'), nodenext);
  assert.equal(problems.length, 2, problems.join('\n'));
});

test('a misspelt export is caught through the ES module entry\'s declarations, by name, namespace and default', () => {
  for (const [file, line] of [['wrong-named.mts', "import { isRDPSesion } from 'quorvane-native';\nisRDPSesion();"],
    ['wrong-namespace.mts', "import * as quorvane from 'quorvane-native';\nquorvane.isRDPSesion();"],
    ['wrong-default.mts', "import quorvane from 'quorvane-native';\nquorvane.isRDPSesion();"]]) {
    const { problems, fromEsm } = typeCheck(file, `${line}\n`, nodenext);
    assert.ok(fromEsm, file);
    assert.equal(problems.length, 1, `${file}: ${problems.join('\n')}`);
    assert.match(problems[0], /isRDPSesion/, file);
  }
});
