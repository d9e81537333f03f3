// What the tests of the npm package share: the package under test, the
// program and the native library to compare it with, and seeded draws.
//
//   EXHIBGEN_JS_PACKAGE  the package folder (default build/wasm/js)
//   EXHIBGEN_PAGE        the page's folder (default build/wasm/web)
//   EXHIBGEN_PROGRAM     the program exhibgen (default build/release/exhibgen)
//   EXHIBGEN_NATIVE      js/test/native.c built against the library, which
//                        scripts/wasm-check.sh builds
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');

function path(variable, fallback) {
  const value = process.env[variable] || join(root, fallback);
  if (!existsSync(value)) {
    throw new Error(`${value} is missing: set ${variable}, or run scripts/wasm-check.sh`);
  }
  return resolve(value);
}

export const packageDir = path('EXHIBGEN_JS_PACKAGE', 'build/wasm/js');
export const pageDir = path('EXHIBGEN_PAGE', 'build/wasm/web');
export const exhibgen = await import(pathToFileURL(join(packageDir, 'exhibgen.js')).href);

const program = () => path('EXHIBGEN_PROGRAM', 'build/release/exhibgen');
const native = () => path('EXHIBGEN_NATIVE', 'build/wasm/native');

// The file that `exhibgen FILE SEED N` writes, for each [seed, n]: one
// shell runs the program for them all, in a fresh folder.
export function programFiles(pairs) {
  const folder = mkdtempSync(join(tmpdir(), 'exhibgen-js-'));
  try {
    execFileSync('sh', ['-c', 'k=0; while read -r seed n; do "$0" "$k.txt" "$seed" "$n" ' +
      '>/dev/null || exit 1; k=$((k + 1)); done', program()], {
      cwd: folder,
      input: pairs.map(([seed, n]) => `${seed} ${n}\n`).join(''),
    });
    return pairs.map((pair, k) => readFileSync(join(folder, `${k}.txt`)));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The native library's text of the instance of each [seed, n].
export function nativeTexts(pairs) {
  const output = execFileSync(native(), ['texts'], {
    input: pairs.map(([seed, n]) => `${seed} ${n}\n`).join(''),
    maxBuffer: 1 << 30,
  });
  const texts = [];
  let at = 0;
  while (at < output.length) {
    const end = output.indexOf(10, at);
    const length = Number(output.subarray(at, end).toString());
    texts.push(output.subarray(end + 1, end + 1 + length));
    at = end + 1 + length;
  }
  return texts;
}

function nativeLines(...args) {
  return execFileSync(native(), args.map(String), { maxBuffer: 1 << 30 }).toString().trim()
    .split('\n').filter(Boolean).map(Number);
}

export function nativeSeedTable(count, nMax, master) {
  return nativeLines('seed-table', count, nMax, master);
}

// {count, seeds} of the native library's find_seeds for the instance of
// SEED and N.
export function nativeFindSeeds(seed, n, limit) {
  const [count, ...seeds] = nativeLines('find-seeds', seed, n, limit);
  return { count, seeds };
}

// A small generator of its own (xorshift32) for reproducible draws:
// draw(low, high) gives an integer in low..high.
export function drawer(state) {
  let x = state >>> 0 || 1;
  const next = () => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return x;
  };
  return (low, high) => low + Math.floor((next() / 4294967296) * (high - low + 1));
}

// The seeds at the ends of the 32-bit range and those whose first step is
// irregular: -1 and -2147483648 step alike, and so do 0, 2147483647 and
// -1479741067; -739934420 steps to -1.
export const EDGE_SEEDS = [-2147483648, -1479741067, -739934420, -127773, -1, 0, 1, 127773,
  2147483646, 2147483647];

export const decode = (bytes) => new TextDecoder().decode(bytes);
