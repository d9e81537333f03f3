// Assembles the npm package or the page from emscripten's loader, the
// WebAssembly module and the sources of js/ and web/:
//
//   node js/assemble.mjs package ROOT LOADER WASM OUT VERSION
//   node js/assemble.mjs page ROOT LOADER WASM OUT VERSION
//
// Both hold exhibgenLibrary(bytes), one function with the loader and the
// API inside it that gives a promise of the API for the module's bytes,
// and the module itself as base64. The package's exhibgen.js is an ES
// module that awaits the API and exports it; the page's exhibgen.js is a
// classic script, since a page opened as a file may not load modules, and
// the page hands the same function's text to its worker.
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { citationHtml, readCitation } from './citation.mjs';

const [what, root, loaderPath, wasmPath, out, version] = process.argv.slice(2);
if (!['package', 'page'].includes(what) || !version) {
  console.error('usage: node assemble.mjs package|page ROOT LOADER WASM OUT VERSION');
  process.exit(2);
}

const read = (path) => readFileSync(path, 'utf8');
const source = (...path) => join(root, ...path);

function library() {
  return [
    '// exhibgenLibrary(bytes): a promise of the API of exhibgen over the',
    '// WebAssembly module BYTES. Holds emscripten\'s loader (exhibgenModule)',
    '// and the API (js/api.js of exhibgen\'s sources); names nothing outside.',
    'function exhibgenLibrary(wasmBinary) {',
    '// The loader ends by handing itself to CommonJS or AMD where it finds',
    '// them; here it is called right below, and hands itself to no one.',
    'const exports = undefined, module = undefined, define = undefined;',
    read(loaderPath).trim(),
    read(source('js', 'api.js')).trim(),
    'return exhibgenModule({ wasmBinary }).then(exhibgenApi);',
    '}',
  ].join('\n');
}

const bytesFunction = `// The bytes of BASE64.
function exhibgenBytes(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let k = 0; k < text.length; k += 1) bytes[k] = text.charCodeAt(k);
  return bytes;
}`;

const wasmBase64 = readFileSync(wasmPath).toString('base64');
const exported = ['MAX_EXHIBITIONS', 'MIN_TIME', 'MAX_TIME', 'MIN_TRAVEL', 'MAX_TRAVEL',
  'ParseError', 'generate', 'toText', 'parse', 'generateBatch', 'seedTable', 'seedTableIndex',
  'findSeeds', 'version'];

mkdirSync(out, { recursive: true });

if (what === 'package') {
  writeFileSync(join(out, 'exhibgen.js'), [
    `// exhibgen ${version}: reproducible random instances of an exhibition-scheduling`,
    '// problem, the same bytes as the exhibgen program and its C++ library, compiled',
    '// to WebAssembly. MIT licence (LICENSE). Types: exhibgen.d.ts.',
    library(),
    bytesFunction,
    `const api = await exhibgenLibrary(exhibgenBytes('${wasmBase64}'));`,
    `export const { ${exported.join(', ')} } = api;`,
    'export default api;',
    '',
  ].join('\n'));
  copyFileSync(source('js', 'exhibgen.d.ts'), join(out, 'exhibgen.d.ts'));
  copyFileSync(source('js', 'README.md'), join(out, 'README.md'));
  copyFileSync(source('LICENSE'), join(out, 'LICENSE'));
  const manifest = {
    name: 'exhibgen',
    version,
    description: 'Reproducible random instances of an exhibition-scheduling problem, the same ' +
      'bytes as the exhibgen program, in WebAssembly',
    keywords: ['scheduling', 'benchmark instances', 'random instances', 'reproducible',
      'webassembly'],
    license: 'MIT',
    type: 'module',
    main: './exhibgen.js',
    types: './exhibgen.d.ts',
    exports: { '.': { types: './exhibgen.d.ts', default: './exhibgen.js' } },
    files: ['exhibgen.js', 'exhibgen.d.ts', 'README.md', 'LICENSE'],
    sideEffects: false,
    engines: { node: '>=18' },
  };
  writeFileSync(join(out, 'package.json'), `${JSON.stringify(manifest, null, 2)}\n`);
} else {
  writeFileSync(join(out, 'exhibgen.js'), [
    `// exhibgen ${version} for the page: exhibgenLibrary(), exhibgenBytes() and`,
    '// exhibgenWasm, the WebAssembly module as base64. MIT licence.',
    library(),
    bytesFunction,
    `var exhibgenWasm = '${wasmBase64}';`,
    '',
  ].join('\n'));
  for (const name of ['page.js', 'page.css', 'identify-worker.js']) {
    copyFileSync(source('web', name), join(out, name));
  }
  const citation = citationHtml(readCitation(read(source('CITATION.cff'))));
  const page = read(source('web', 'index.html'))
    .replaceAll('@VERSION@', version)
    .replace('@CITATION@', citation);
  writeFileSync(join(out, 'index.html'), page);
}
