// The rest of the package's API against the native library: batches, seed
// tables, the seeds of instances, parse faults and the refusals of bad
// arguments.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import vm from 'node:vm';

import {
  EDGE_SEEDS, drawer, exhibgen, nativeFindSeeds, nativeSeedTable, packageDir, pageDir,
} from './support.mjs';

const {
  ParseError, findSeeds, generate, generateBatch, parse, seedTable, seedTableIndex, toText,
  version,
} = exhibgen;

describe('generateBatch', () => {
  it('stacks the instances of generate() in cells of each dtype', () => {
    const draw = drawer(11);
    const seeds = [...EDGE_SEEDS];
    while (seeds.length < 70) seeds.push(draw(-2147483648, 2147483647));
    for (const n of [0, 1, 7, 20]) {
      for (const [dtype, Cells] of [['int8', Int8Array], ['int16', Int16Array],
        ['int32', Int32Array], [undefined, Int32Array]]) {
        const batch = generateBatch(seeds, n, dtype === undefined ? undefined : { dtype });
        assert.ok(batch.times instanceof Cells && batch.travel instanceof Cells, dtype);
        assert.deepEqual(Array.from(batch.seeds), seeds);
        seeds.forEach((seed, k) => {
          const one = generate(seed, n);
          const size = n * n;
          const travelSize = (n + 1) * (n + 1);
          assert.deepEqual(Array.from(batch.times.subarray(k * size, (k + 1) * size)),
            Array.from(one.times), `seed ${seed}, n ${n}, ${dtype}`);
          assert.deepEqual(Array.from(batch.travel.subarray(k * travelSize, (k + 1) * travelSize)),
            Array.from(one.travel), `seed ${seed}, n ${n}, ${dtype}`);
        });
      }
    }
  });

  it('takes any iterable of seeds, and none', () => {
    const fromSet = generateBatch(new Set([5, 6]), 3);
    assert.deepEqual(fromSet.times, generateBatch(Int32Array.of(5, 6), 3).times);
    const empty = generateBatch([], 20, { dtype: 'int8' });
    assert.equal(empty.times.length, 0);
    assert.equal(empty.travel.length, 0);
  });
});

describe('seed tables', () => {
  it("are the native library's, and seedTableIndex inverts them", () => {
    for (const [count, nMax, master] of [[50, 20, 1], [357, 2000, 314159265], [3, 1, 2147483646],
      [0, 5, 7]]) {
      const table = seedTable(count, nMax, master === 1 ? undefined : { master });
      assert.deepEqual(Array.from(table), nativeSeedTable(count, nMax, master));
      table.forEach((seed, k) => assert.equal(seedTableIndex(seed, nMax, { master }), k));
    }
  });

  it('seedTableIndex gives null for a seed no table holds', () => {
    for (const seed of [0, -5, 2147483647]) assert.equal(seedTableIndex(seed, 20), null);
    // A seed of the table for 20 lies between two seeds of the table for 21.
    assert.equal(seedTableIndex(seedTable(2, 20)[1], 21), null);
  });
});

describe('findSeeds', () => {
  it('finds the true seed among those the native library finds', () => {
    const draw = drawer(3);
    const cases = [[12345, 20], [-1, 5], [0, 3], [2147483647, 3], [-1479741067, 4], [77, 1],
      [78, 2], [5, 0]];
    while (cases.length < 16) cases.push([draw(-2147483648, 2147483647), draw(3, 60)]);
    for (const [seed, n] of cases) {
      const found = findSeeds(generate(seed, n), { limit: 100000 });
      const native = nativeFindSeeds(seed, n, 100000);
      assert.equal(found.count, native.count, `seed ${seed}, n ${n}`);
      assert.deepEqual(Array.from(found.seeds), native.seeds.slice(0, 100000));
      if (found.count <= 100000) assert.ok(found.seeds.includes(seed), `seed ${seed}, n ${n}`);
    }
  });

  it('lists up to the limit and counts beyond it', () => {
    const instance = generate(1, 1);
    const all = findSeeds(instance, { limit: 100000 });
    assert.ok(all.count > 60000000);
    assert.equal(all.seeds.length, 100000);
    assert.deepEqual(findSeeds(instance, { limit: 3 }).seeds, all.seeds.subarray(0, 3));
    assert.deepEqual(findSeeds(instance, { limit: 0 }), { count: all.count, seeds: new Int32Array() });
    assert.equal(findSeeds(generate(9, 0)).count, 4294967296);
  });

  it('finds no seed for an instance made by hand', () => {
    const instance = generate(12345, 20);
    const times = instance.times.slice();
    times[17] = times[17] === 8 ? 9 : 8;
    assert.deepEqual(findSeeds({ ...instance, times }), { count: 0, seeds: new Int32Array() });
  });
});

describe('parse faults', () => {
  const good = new TextDecoder().decode(toText(generate(1, 2)));
  for (const [what, text, line, column] of [
    ['an empty text', '', 1, 1],
    ['a time out of range', good.replace('8 8 ', '8 15 '), 2, 3],
    ['S not symmetric', good.replace('2 0  ', '3 0  '), 7, 1],
    ['a missing line', good.slice(0, good.lastIndexOf('2 0')), 7, 1],
    ['a letter', 'x', 1, 1],
  ]) {
    it(`report ${what} where it is`, () => {
      assert.throws(() => parse(text), (error) => {
        assert.ok(error instanceof ParseError && error instanceof SyntaxError);
        assert.deepEqual([error.line, error.column], [line, column]);
        assert.ok(error.reason.length > 0);
        assert.equal(error.message, `line ${line}, column ${column}: ${error.reason}`);
        return true;
      });
    });
  }
});

describe('bad arguments', () => {
  const instance = generate(1, 3);
  const outsideN = /^exhibgen\.\w+: The number of exhibitions is outside 0\.\.2000/;
  const invalid = /^exhibgen\.\w+: An argument is invalid/;
  for (const [call, type, message, code] of [
    [() => generate(1, 2001), RangeError, outsideN, 'EXHIBGEN_N_OUT_OF_RANGE'],
    [() => generate(1, -1), RangeError, outsideN, 'EXHIBGEN_N_OUT_OF_RANGE'],
    [() => generate(1, 2 ** 40), RangeError, outsideN, 'EXHIBGEN_N_OUT_OF_RANGE'],
    [() => generate(2 ** 31, 3), RangeError, /the seed 2147483648 is outside the signed 32-bit/],
    [() => generate(-(2n ** 31n) - 1n, 3), RangeError, /the seed -2147483649 is outside/],
    [() => generate('1', 3), TypeError, /the seed must be an integer, not "1"/],
    [() => generate(1, 2.5), TypeError, /the number of exhibitions must be an integer, not 2.5/],
    [() => generate(1), TypeError, /must be an integer, not undefined/],
    [() => toText({ ...instance, times: instance.times.slice(1) }), RangeError,
      /exhibgen\.toText: 8 times for 3 exhibitions, not 9/],
    [() => toText({ n: 1, times: [15], travel: [0, 3, 3, 0] }), RangeError,
      /^exhibgen\.toText: time \(1, 1\) is 15, outside 8\.\.14$/, 'EXHIBGEN_BAD_ARGUMENT'],
    [() => toText({ n: 1, times: [8], travel: [0, 3, 4, 0] }), RangeError,
      /travel time \(0, 1\) is 3 but \(1, 0\) is 4/, 'EXHIBGEN_BAD_ARGUMENT'],
    [() => toText({ n: 1, times: [2 ** 32 + 8], travel: [0, 3, 3, 0] }), RangeError,
      /^exhibgen\.toText: times\[0\] 4294967304 is outside the signed 32-bit range/],
    [() => toText({ n: 1, times: ['8'], travel: [0, 3, 3, 0] }), TypeError,
      /times\[0\] must be an integer/],
    [() => toText(null), TypeError, /the instance must be an object/],
    [() => toText({ n: 2001, times: [], travel: [] }), RangeError, outsideN],
    [() => parse(42), TypeError, /the text must be a Uint8Array/],
    [() => generateBatch([1, 2 ** 31], 3), RangeError, /the seed seeds\[1\] 2147483648 is outside/],
    [() => generateBatch(7, 3), TypeError, /the seeds must be an array/],
    [() => generateBatch([1], 3, { dtype: 'float32' }), RangeError, /dtype must be 'int8'/],
    [() => generateBatch([1], 2001, { dtype: 'int8' }), RangeError, outsideN],
    [() => seedTable(-1, 20), RangeError, invalid, 'EXHIBGEN_BAD_ARGUMENT'],
    [() => seedTable(1, 0), RangeError, outsideN, 'EXHIBGEN_N_OUT_OF_RANGE'],
    [() => seedTable(1, 20, { master: 0 }), RangeError, invalid],
    [() => seedTable(1, 20, { master: 2147483647 }), RangeError, invalid],
    [() => seedTable(358, 2000), RangeError, invalid],
    [() => seedTable(2 ** 40, 20), RangeError, invalid],
    [() => seedTable(1, 20, 5), TypeError, /the options must be an object/],
    [() => seedTableIndex(1, 2001), RangeError, outsideN],
    [() => seedTableIndex(1, 20, { master: -3 }), RangeError, invalid],
    [() => findSeeds(instance, { limit: -1 }), RangeError, /the limit -1 is negative/],
    [() => findSeeds({ ...instance, travel: new Int32Array(16) }), RangeError, invalid,
      'EXHIBGEN_BAD_ARGUMENT'],
  ]) {
    it(`${call.toString().replace(/^\(\) => /, '')} throws a ${type.name}`, () => {
      assert.throws(call, (error) => {
        assert.equal(error.constructor, type);
        assert.match(error.message, message);
        if (code !== undefined) assert.equal(error.code, code);
        return true;
      });
    });
  }

  it('leave the package working', () => {
    assert.throws(() => parse('x'), ParseError);
    assert.throws(() => generate(1, 5000), RangeError);
    assert.deepEqual(generate(12345, 20), generate(12345, 20));
  });
});

describe('the package', () => {
  it('exports by name what its default export holds', () => {
    const named = Object.keys(exhibgen).filter((name) => name !== 'default');
    assert.deepEqual(named.sort(), Object.keys(exhibgen.default).sort());
  });

  it("carries the project's version", () => {
    const manifest = JSON.parse(readFileSync(join(packageDir, 'package.json'), 'utf8'));
    assert.equal(version(), manifest.version);
    assert.match(version(), /^\d+\.\d+\.\d+$/);
  });

  it("loads as the page's script beside CommonJS and AMD, handing itself to neither", async () => {
    const context = {
      module: { exports: {} },
      exports: {},
      define: Object.assign(() => assert.fail('define() was called'), { amd: {} }),
      atob,
      TextDecoder,
      TextEncoder,
      WebAssembly,
    };
    vm.runInNewContext(readFileSync(join(pageDir, 'exhibgen.js'), 'utf8'), context);
    const api = await vm.runInContext('exhibgenLibrary(exhibgenBytes(exhibgenWasm))',
      vm.createContext(context));
    assert.deepEqual(context.module.exports, {});
    assert.deepEqual(context.exports, {});
    // Its arrays are those of the context's realm.
    assert.deepEqual(Array.from(api.toText(api.generate(12345, 20))),
      Array.from(toText(generate(12345, 20))));
  });

  it('gives the constants the instances keep to', () => {
    const { times, travel } = generate(4, 60);
    assert.deepEqual([Math.min(...times), Math.max(...times)],
      [exhibgen.MIN_TIME, exhibgen.MAX_TIME]);
    const offDiagonal = travel.filter((value, k) => k % 62 !== 0);
    assert.deepEqual([Math.min(...offDiagonal), Math.max(...offDiagonal)],
      [exhibgen.MIN_TRAVEL, exhibgen.MAX_TRAVEL]);
    assert.equal(generate(1, exhibgen.MAX_EXHIBITIONS).n, 2000);
  });
});
