// The types of exhibgen, the npm package: reproducible random instances of an
// exhibition-scheduling problem, the same bytes as the exhibgen program and its
// C++ library.

/** An integer: a number with no fraction, or a BigInt. */
export type Integer = number | bigint;

/** The largest number of exhibitions, 2000; n runs from 0 to it. */
export const MAX_EXHIBITIONS: 2000;
/** The range of the times T, 8..14. */
export const MIN_TIME: 8;
export const MAX_TIME: 14;
/** The range of the travel times S off the diagonal, 2..10. */
export const MIN_TRAVEL: 2;
export const MAX_TRAVEL: 10;

/**
 * One instance of n exhibitions: times[(i - 1) * n + (j - 1)] is T(i, j) for i, j in 1..n,
 * travel[i * (n + 1) + j] is S(i, j) for i, j in 0..n, index 0 being the start point. The
 * arrays are the instance's own; those of generate() are two views of one buffer.
 */
export interface Instance {
  readonly n: number;
  /** The seed it was drawn from: generate() records it, parse() gives null. */
  readonly seed: number | null;
  readonly times: Int32Array;
  readonly travel: Int32Array;
}

/** What toText() and findSeeds() take: n and the two matrices, row by row. */
export interface InstanceLike {
  readonly n: Integer;
  readonly times: ArrayLike<Integer>;
  readonly travel: ArrayLike<Integer>;
}

/** A text that is not an instance's; a SyntaxError. */
export class ParseError extends SyntaxError {
  /** The line, from 1. */
  readonly line: number;
  /** The column, from 1, counting bytes. */
  readonly column: number;
  /** What was expected there, such as "expected a time from 8 to 14". */
  readonly reason: string;
}

/**
 * The instance of n exhibitions drawn from seed, any signed 32-bit integer, as the exhibgen
 * program draws it. Throws a RangeError for a seed beyond 32 bits or an n outside
 * 0..MAX_EXHIBITIONS, a TypeError for what is not an integer.
 */
export function generate(seed: Integer, n: Integer): Instance;

/**
 * The instance's text in the program's file format, every line ended by CR LF, as bytes; for n
 * up to 20 the file that `exhibgen FILE SEED N` writes, byte for byte. Throws a RangeError,
 * with the library's words, for matrices that make no instance.
 */
export function toText(instance: InstanceLike): Uint8Array;

/**
 * The instance a text holds in the program's file format (lines ended by CR LF or LF alone),
 * the text checked whole: layout, ranges, symmetry and diagonal. A string is taken as UTF-8.
 * Throws a ParseError at the first fault.
 */
export function parse(text: Uint8Array | ArrayBuffer | ArrayBufferView | string): Instance;

export type Dtype = 'int8' | 'int16' | 'int32';
export interface CellArrays {
  int8: Int8Array;
  int16: Int16Array;
  int32: Int32Array;
}

/**
 * The instances of a batch, stacked: instance k takes times[k * n * n ...] and
 * travel[k * (n + 1) * (n + 1) ...], laid out as generate() lays out one.
 */
export interface Batch<D extends Dtype = 'int32'> {
  readonly n: number;
  readonly seeds: Int32Array;
  readonly times: CellArrays[D];
  readonly travel: CellArrays[D];
}

/**
 * The instances of n exhibitions from each of the seeds, stacked, in cells of dtype (int32 by
 * default). Throws as generate() does, and a RangeError for another dtype.
 */
export function generateBatch<D extends Dtype = 'int32'>(
  seeds: ArrayLike<Integer> | Iterable<Integer>,
  n: Integer,
  options?: { dtype?: D },
): Batch<D>;

/**
 * A table of count seeds whose instances, of up to nMax exhibitions, share no draw: seed k is
 * master * 16807^(k * D) mod 2147483647, D = nMax^2 + nMax + nMax * (nMax - 1) / 2 being the
 * draws of an instance of nMax; master is 1 by default. Throws a RangeError when count is
 * negative, nMax outside 1..MAX_EXHIBITIONS, master outside 1..2147483646 or count * D beyond
 * 2147483646.
 */
export function seedTable(count: Integer, nMax: Integer, options?: { master?: Integer }): Int32Array;

/**
 * Where seed stands in the seed table for nMax from master: the k with
 * seedTable(k + 1, nMax, {master})[k] === seed, or null when no such table holds it.
 */
export function seedTableIndex(
  seed: Integer,
  nMax: Integer,
  options?: { master?: Integer },
): number | null;

/** What findSeeds() found. */
export interface FoundSeeds {
  /** How many of the 2^32 seeds draw the instance, 0 to 4294967296. */
  readonly count: number;
  /** The smallest min(count, limit) of them, increasing. */
  readonly seeds: Int32Array;
}

/**
 * The seeds that draw an instance: counted, and the smallest limit (10000 by default) of them
 * listed. An instance of 3 or more exhibitions has two seeds (one negative) or none, with rare
 * exceptions. Runs the generator backwards. Throws a RangeError for matrices that make no
 * instance or a negative limit.
 */
export function findSeeds(instance: InstanceLike, options?: { limit?: Integer }): FoundSeeds;

/** The library's version, such as "1.2.0". */
export function version(): string;

declare const exhibgen: {
  MAX_EXHIBITIONS: typeof MAX_EXHIBITIONS;
  MIN_TIME: typeof MIN_TIME;
  MAX_TIME: typeof MAX_TIME;
  MIN_TRAVEL: typeof MIN_TRAVEL;
  MAX_TRAVEL: typeof MAX_TRAVEL;
  ParseError: typeof ParseError;
  generate: typeof generate;
  toText: typeof toText;
  parse: typeof parse;
  generateBatch: typeof generateBatch;
  seedTable: typeof seedTable;
  seedTableIndex: typeof seedTableIndex;
  findSeeds: typeof findSeeds;
  version: typeof version;
};
export default exhibgen;
