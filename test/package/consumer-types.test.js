'use strict';
// The declarations as an application meets them: TypeScript files in the
// clean folder that scripts/package.sh installed the tarball into import the
// package by name and type-check strictly against the installed index.d.ts,
// as CommonJS (module commonjs) and as an ES module (module nodenext, .mts).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const ts = require('typescript');

const root = path.resolve(__dirname, '..', '..');
const consumer = path.join(root, 'build', 'package', 'consumer');
const declarations = path.join(consumer, 'node_modules', 'quorvane-native', 'index.d.ts');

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
  const fromPackage = program.getSourceFiles().some((f) => path.resolve(f.fileName) === declarations);
  return { problems, fromPackage };
}

const CASES = [
  ['CommonJS', 'app.ts', [named, ...body].join('\n'),
    { module: ts.ModuleKind.CommonJS, moduleResolution: ts.ModuleResolutionKind.Node10 }],
  ['an ES module under nodenext', 'app.mts', [named, ...body].join('\n'),
    { module: ts.ModuleKind.NodeNext, moduleResolution: ts.ModuleResolutionKind.NodeNext }],
  ['a namespace import under nodenext', 'namespace.mts',
    ["import * as quorvane from 'quorvane-native';", 'const { detectVM, getSystemInfo, init, setRendererReference,',
      '  startGrammarlyMonitoring } = quorvane;', ...body].join('\n'),
    { module: ts.ModuleKind.NodeNext, moduleResolution: ts.ModuleResolutionKind.NodeNext }],
];

test('application files importing quorvane-native type-check against the installed package', () => {
  for (const [what, file, source, options] of CASES) {
    const { problems, fromPackage } = typeCheck(file, source, options);
    assert.deepEqual(problems, [], what);
    assert.ok(fromPackage, `${what}: the types came from the installed package`);
  }
});

test('a wrong argument or result is caught in the installed declarations', () => {
  const { problems } = typeCheck('wrong.mts', [
    named,
    "setRendererReference('0x1234');",
    'const started: boolean = startGrammarlyMonitoring();',
    '',
  ].join('\n'), { module: ts.ModuleKind.NodeNext, moduleResolution: ts.ModuleResolutionKind.NodeNext });
  assert.equal(problems.length, 2, problems.join('\n'));
});
