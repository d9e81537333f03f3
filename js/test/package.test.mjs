// The package as its users get it: npm pack makes a tarball that installs
// into an empty project without a registry, imports there, and whose
// TypeScript declarations check a program that uses the API.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { decode, exhibgen, packageDir } from './support.mjs';

const work = mkdtempSync(join(tmpdir(), 'exhibgen-npm-'));
const app = join(work, 'app');
// npm's cache and settings of its own, and no registry to reach.
const npmEnvironment = {
  ...process.env,
  npm_config_cache: join(work, 'cache'),
  npm_config_userconfig: join(work, 'npmrc'),
  npm_config_registry: 'http://127.0.0.1:9/',
  npm_config_audit: 'false',
  npm_config_fund: 'false',
  npm_config_update_notifier: 'false',
};
const npm = (args, cwd) => execFileSync('npm', args, { cwd, env: npmEnvironment }).toString();

let packed;

describe('the npm package', () => {
  before(() => {
    const manifest = JSON.parse(readFileSync(join(packageDir, 'package.json'), 'utf8'));
    assert.equal(manifest.name, 'exhibgen');
    assert.equal(manifest.dependencies, undefined);
    [packed] = JSON.parse(npm(['pack', '--json', '--pack-destination', work], packageDir));
    mkdirSync(app);
    writeFileSync(join(app, 'package.json'), '{"name": "app", "private": true, "type": "module"}\n');
    npm(['install', '--offline', join(work, packed.filename)], app);
  });
  after(() => rmSync(work, { recursive: true, force: true }));

  it('packs the module, its declarations, README, LICENSE and package.json alone', () => {
    assert.deepEqual(packed.files.map((file) => file.path).sort(),
      ['LICENSE', 'README.md', 'exhibgen.d.ts', 'exhibgen.js', 'package.json']);
    assert.equal(packed.version, exhibgen.version());
  });

  it('installs offline into an empty project and imports there', () => {
    const script = "import { generate, toText, version } from 'exhibgen';\n" +
      'process.stdout.write(version() + "\\n");\n' +
      'process.stdout.write(toText(generate(12345, 20)));\n';
    writeFileSync(join(app, 'use.mjs'), script);
    const output = execFileSync(process.execPath, ['use.mjs'], { cwd: app });
    const expected = `${exhibgen.version()}\n${decode(exhibgen.toText(exhibgen.generate(12345, 20)))}`;
    assert.equal(output.toString(), expected);
    // The default export holds the same API.
    const other = execFileSync(process.execPath, ['--input-type=module', '-e',
      "import exhibgen from 'exhibgen'; console.log(exhibgen.findSeeds(exhibgen.generate(9, 9)).count);"],
    { cwd: app });
    assert.equal(other.toString(), `${exhibgen.findSeeds(exhibgen.generate(9, 9)).count}\n`);
  });

  it('declares types that check a program using the API', (t) => {
    if (spawnSync('tsc', ['--version']).status !== 0) {
      t.skip('tsc is not installed (Debian: node-typescript)');
      return;
    }
    writeFileSync(join(app, 'check.ts'), `
import exhibgen, { Instance, ParseError, findSeeds, generate, generateBatch, parse, seedTable,
  seedTableIndex, toText, version } from 'exhibgen';

const instance: Instance = generate(12345n, 20);
const text: Uint8Array = toText(instance);
const times: Int32Array = parse(text).times;
const small: Int8Array = generateBatch([1, 2], 5, { dtype: 'int8' }).times;
const wide: Int32Array = generateBatch(new Int32Array(3), 5).travel;
const table: Int32Array = seedTable(3, 20, { master: 7 });
const index: number | null = seedTableIndex(table[1], 20, { master: 7 });
const count: number = findSeeds({ n: 1, times: [8], travel: [0, 2, 2, 0] }, { limit: 5 }).count;
try { parse('x'); } catch (error) { if (error instanceof ParseError) console.log(error.line); }
console.log(version(), exhibgen.MAX_EXHIBITIONS, text, times, small, wide, index, count);
// @ts-expect-error: a dtype that is not one of the three
generateBatch([1], 5, { dtype: 'float32' });
// @ts-expect-error: an instance without its matrices
toText({ n: 3 });
`);
    const result = spawnSync('tsc', ['--noEmit', '--strict', '--target', 'es2022', '--module',
      'nodenext', '--moduleResolution', 'nodenext', 'check.ts'], { cwd: app });
    assert.equal(result.status, 0, result.stdout.toString() + result.stderr.toString());
  });
});
