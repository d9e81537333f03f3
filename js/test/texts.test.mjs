// The package's instances against the reference grid, the program's files
// and the native library's texts, byte for byte.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import {
  EDGE_SEEDS, decode, drawer, exhibgen, nativeTexts, programFiles, root,
} from './support.mjs';

const { generate, toText, parse } = exhibgen;

function sameBytes(actual, expected, what) {
  if (Buffer.compare(Buffer.from(actual), expected) === 0) return;
  const at = Buffer.from(actual).findIndex((b, k) => b !== expected[k]);
  assert.fail(`${what}: ${actual.length} bytes against ${expected.length}, first difference ` +
    `at byte ${at}`);
}

describe('the texts of the package', () => {
  it('hash as docs/reference.json says, up to n = 2000', () => {
    const { entries } = JSON.parse(readFileSync(join(root, 'docs', 'reference.json'), 'utf8'));
    for (const { seed, n, sha256 } of entries) {
      const text = toText(generate(seed, n));
      assert.equal(createHash('sha256').update(text).digest('hex'), sha256, `seed ${seed}, n ${n}`);
    }
  });

  it("are the program's files for a thousand random seeds and sizes up to 20", () => {
    const draw = drawer(20261214);
    const pairs = EDGE_SEEDS.map((seed, k) => [seed, k % 21]);
    while (pairs.length < 1000) pairs.push([draw(-2147483648, 2147483647), draw(0, 20)]);
    const files = programFiles(pairs);
    pairs.forEach(([seed, n], k) => sameBytes(toText(generate(seed, n)), files[k],
      `seed ${seed}, n ${n}`));
  });

  it("are the native library's beyond the program's 20", () => {
    const draw = drawer(7);
    const pairs = [[0, 2000], [-1, 21], [2147483647, 999]];
    while (pairs.length < 60) pairs.push([draw(-2147483648, 2147483647), draw(21, 400)]);
    const texts = nativeTexts(pairs);
    pairs.forEach(([seed, n], k) => sameBytes(toText(generate(seed, n)), texts[k],
      `seed ${seed}, n ${n}`));
  });

  it('read back to the same instance, with CR LF or LF alone', () => {
    for (const [seed, n] of [[12345, 20], [-7, 1], [3, 0], [99, 300]]) {
      const instance = generate(seed, n);
      const text = toText(instance);
      const lf = Buffer.from(decode(text).replaceAll('\r\n', '\n'));
      for (const read of [parse(text), parse(lf), parse(decode(text)), parse(text.buffer)]) {
        assert.deepEqual(read, { ...instance, seed: null });
        sameBytes(toText(read), Buffer.from(text), `seed ${seed}, n ${n} read back`);
      }
    }
  });

  it('lay out hand-made matrices, plain arrays or any integer typed arrays', () => {
    const times = [8, 14, 9, 10];
    const travel = [0, 2, 10, 2, 0, 3, 10, 3, 0];
    const expected = Buffer.from('2 2\r\n8 14 \r\n9 10 \r\n2 2\r\n10 10\r\n0 3  \r\n3 0  \r\n');
    for (const [T, S] of [[times, travel], [Int8Array.from(times), Int16Array.from(travel)],
      [times.map(BigInt), Uint8Array.from(travel)]]) {
      sameBytes(toText({ n: 2, times: T, travel: S }), expected, `${T.constructor.name}`);
    }
  });
});
