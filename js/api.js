// The JavaScript API over the library compiled to WebAssembly, entered
// through its C interface (include/exhibgen/exhibgen_c.h): plain numbers,
// strings and typed arrays in and out, the module's heap never seen, and
// the library's codes turned into errors of JavaScript's own types with
// the library's words.
//
// exhibgenApi(wasm) takes an instantiated module (emscripten's, built from
// js/CMakeLists.txt) and gives the API as a frozen object. The build puts
// this file inside the one function that also holds the module's loader
// (js/assemble.mjs), so it names nothing outside itself.

function exhibgenApi(wasm) {
  'use strict';

  const INT32_MIN = -2147483648;
  const INT32_MAX = 2147483647;
  const MAX_EXHIBITIONS = 2000;
  // enum exhibgen_code.
  const OK = 0;
  const BAD_ARGUMENT = 1;
  const N_OUT_OF_RANGE = 2;
  const BUFFER_TOO_SMALL = 3;
  const NO_MEMORY = 4;
  const PARSE_FAULT = 5;
  const CODE_NAMES = ['EXHIBGEN_OK', 'EXHIBGEN_BAD_ARGUMENT', 'EXHIBGEN_N_OUT_OF_RANGE',
    'EXHIBGEN_BUFFER_TOO_SMALL', 'EXHIBGEN_NO_MEMORY', 'EXHIBGEN_PARSE_FAULT'];
  // struct exhibgen_parse_fault: two uint64_t, then the reason.
  const REASON_SIZE = 128;
  const FAULT_SIZE = 16 + REASON_SIZE;
  // findSeeds() asks for the count first when a limit above this many
  // seeds could take more memory than the seeds found need.
  const LIMIT_ASKED_AT_ONCE = 65536;
  // The most seeds a table holds: 2147483646 / 2, for nMax = 1, whose
  // instances take 2 draws.
  const LONGEST_TABLE = 1073741823;

  const CELL_TYPES = { int8: Int8Array, int16: Int16Array, int32: Int32Array };
  const BATCH_ENTRIES = {
    int8: wasm._exhibgen_generate_batch_int8,
    int16: wasm._exhibgen_generate_batch_int16,
    int32: wasm._exhibgen_generate_batch_int32,
  };

  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  // A text that is not an instance: where it went wrong (line and column
  // from 1, the column counting bytes) and what was expected there.
  class ParseError extends SyntaxError {
    constructor(line, column, reason) {
      super(`line ${line}, column ${column}: ${reason}`);
      this.name = 'ParseError';
      this.line = line;
      this.column = column;
      this.reason = reason;
    }
  }

  // The NUL-ended text at ADDRESS of the module's memory.
  function cString(address) {
    const bytes = wasm.HEAPU8;
    let end = address;
    while (bytes[end] !== 0) end += 1;
    return decoder.decode(bytes.subarray(address, end));
  }

  function sentence(code) {
    return cString(wasm._exhibgen_strerror(code));
  }

  // The error for a call of WHO that gave CODE, with REASON, the library's
  // more precise words, where it has them.
  function failure(who, code, reason) {
    const error = new RangeError(`exhibgen.${who}: ${reason || sentence(code)}`);
    error.code = CODE_NAMES[code];
    return error;
  }

  function check(who, code) {
    if (code !== OK) throw failure(who, code);
  }

  // How a value shows in a message.
  function shown(value) {
    if (typeof value === 'string') return JSON.stringify(value);
    if (value === null) return 'null';
    if (typeof value === 'object' || typeof value === 'function') {
      return value.constructor && value.constructor.name ? `a ${value.constructor.name}` : 'an object';
    }
    return String(value);
  }

  function isInteger(value) {
    return typeof value === 'bigint' || Number.isInteger(value);
  }

  // VALUE, an integer number or a BigInt, as a number in the signed 32-bit
  // range: itself when it lies there, otherwise the nearest end of it, which
  // the library refuses wherever it stands for a count, a size or a master
  // seed. Anything else is a TypeError that names WHAT.
  function clampedInt32(value, what, who) {
    if (!isInteger(value)) {
      throw new TypeError(`exhibgen.${who}: ${what} must be an integer, not ${shown(value)}`);
    }
    if (value < INT32_MIN) return INT32_MIN;
    if (value > INT32_MAX) return INT32_MAX;
    return Number(value);
  }

  // A value that must be a signed 32-bit integer, such as a seed.
  function int32Of(value, what, who) {
    const clamped = clampedInt32(value, what, who);
    if (clamped !== value && BigInt(clamped) !== BigInt(value)) {
      throw new RangeError(`exhibgen.${who}: ${what} ${shown(value)} is outside the signed ` +
        `32-bit range ${INT32_MIN}..${INT32_MAX}`);
    }
    return clamped;
  }

  function nInRange(n) {
    return n >= 0 && n <= MAX_EXHIBITIONS;
  }

  function optionsOf(options, who) {
    if (options === undefined) return {};
    if (options === null || typeof options !== 'object') {
      throw new TypeError(`exhibgen.${who}: the options must be an object, not ${shown(options)}`);
    }
    return options;
  }

  // Scratch memory of the module for one call at a time: a block kept from
  // call to call, carved in order, and blocks of their own for what does
  // not fit, freed when the call ends. The kept block grows to what a call
  // needed, up to ARENA_LIMIT bytes, so that the calls of small instances
  // allocate nothing.
  const ARENA_LIMIT = 1 << 20;
  let arenaAt = 0;
  let arenaSize = 0;

  class Heap {
    constructor(who) {
      this.who = who;
      this.used = 0;
      this.needed = 0;
      this.blocks = [];
    }

    // The address of BYTES of memory (8-aligned, at least 8 bytes, so that
    // even an empty array has one); a request the module cannot meet is
    // the library's EXHIBGEN_NO_MEMORY.
    allocate(bytes) {
      const size = Math.max(8, Math.ceil(bytes / 8) * 8);
      this.needed += size;
      if (this.used + size <= arenaSize) {
        const address = arenaAt + this.used;
        this.used += size;
        return address;
      }
      const address = size <= 0xffffffff ? wasm._malloc(size) : 0;
      if (address === 0) throw failure(this.who, NO_MEMORY);
      this.blocks.push(address);
      return address;
    }

    free() {
      for (const address of this.blocks) wasm._free(address);
      if (this.blocks.length > 0 && this.needed <= ARENA_LIMIT) {
        wasm._free(arenaAt);
        arenaAt = wasm._malloc(this.needed);
        arenaSize = arenaAt === 0 ? 0 : this.needed;
      }
    }
  }

  // Runs WORK(heap) and frees whatever it took.
  function withHeap(who, work) {
    const heap = new Heap(who);
    try {
      return work(heap);
    } finally {
      heap.free();
    }
  }

  // Addresses are shifted unsigned: the module's memory may reach 2^31 bytes.
  function int32sAt(address, count) {
    return wasm.HEAP32.slice(address >>> 2, (address >>> 2) + count);
  }

  // An instance's matrices, which the C interface has written one after
  // the other from ADDRESS: {times, travel}, two views of one buffer of
  // their own (one allocation, not two, for the many small instances a
  // loop makes).
  function matricesAt(address, n) {
    const values = int32sAt(address, n * n + (n + 1) * (n + 1));
    return { times: values.subarray(0, n * n), travel: values.subarray(n * n) };
  }

  // The values of VALUES, an array or array-like of integers (a typed
  // array of integers is taken as it is), into the module's memory at
  // ADDRESS as int32_t; the library checks their ranges.
  function storeInt32s(values, address, what, who) {
    const heap = wasm.HEAP32;
    const first = address >>> 2;
    if (values instanceof Int32Array || values instanceof Int16Array || values instanceof Int8Array ||
        values instanceof Uint16Array || values instanceof Uint8Array ||
        values instanceof Uint8ClampedArray) {
      heap.set(values, first);
      return;
    }
    for (let k = 0; k < values.length; k += 1) {
      heap[first + k] = int32Of(values[k], `${what}[${k}]`, who);
    }
  }

  function arrayLike(value, what, who) {
    if (value === null || typeof value !== 'object' || typeof value.length !== 'number') {
      throw new TypeError(`exhibgen.${who}: ${what} must be an array or a typed array, not ` +
        shown(value));
    }
    return value;
  }

  // The matrices of an instance as the C interface takes them: n, then the
  // addresses of its times and travel times, copied into the heap.
  function storeInstance(instance, heap, who) {
    if (instance === null || typeof instance !== 'object') {
      throw new TypeError(`exhibgen.${who}: the instance must be an object with n, times and ` +
        `travel, not ${shown(instance)}`);
    }
    const n = clampedInt32(instance.n, 'the number of exhibitions', who);
    if (!nInRange(n)) throw failure(who, N_OUT_OF_RANGE);
    const times = arrayLike(instance.times, 'times', who);
    const travel = arrayLike(instance.travel, 'travel', who);
    if (times.length !== n * n) {
      throw new RangeError(`exhibgen.${who}: ${times.length} times for ${n} exhibitions, not ` +
        `${n * n}`);
    }
    if (travel.length !== (n + 1) * (n + 1)) {
      throw new RangeError(`exhibgen.${who}: ${travel.length} travel times for ${n} ` +
        `exhibitions, not ${(n + 1) * (n + 1)}`);
    }
    const timesAt = heap.allocate(4 * times.length);
    const travelAt = heap.allocate(4 * travel.length);
    storeInt32s(times, timesAt, 'times', who);
    storeInt32s(travel, travelAt, 'travel', who);
    return { n, timesAt, travelAt };
  }

  function bytesOf(text, who) {
    if (typeof text === 'string') return encoder.encode(text);
    if (text instanceof ArrayBuffer) return new Uint8Array(text);
    if (ArrayBuffer.isView(text)) return new Uint8Array(text.buffer, text.byteOffset, text.byteLength);
    throw new TypeError(`exhibgen.${who}: the text must be a Uint8Array, an ArrayBuffer or a ` +
      `string, not ${shown(text)}`);
  }

  // The instance of n exhibitions drawn from SEED, as the exhibgen program
  // draws it: {n, seed, times, travel}, times[(i - 1) * n + (j - 1)] being
  // T(i, j) and travel[i * (n + 1) + j] S(i, j).
  function generate(seed, n) {
    const who = 'generate';
    const first = int32Of(seed, 'the seed', who);
    const size = clampedInt32(n, 'the number of exhibitions', who);
    if (!nInRange(size)) check(who, wasm._exhibgen_generate(first, size, 0, 0));
    return withHeap(who, (heap) => {
      const timesAt = heap.allocate(4 * (size * size + (size + 1) * (size + 1)));
      check(who, wasm._exhibgen_generate(first, size, timesAt, timesAt + 4 * size * size));
      return { n: size, seed: first, ...matricesAt(timesAt, size) };
    });
  }

  // The instance's text in the program's file format, CR LF line ends, as
  // bytes: for n up to 20 the file that `exhibgen FILE SEED N` writes.
  function toText(instance) {
    const who = 'toText';
    return withHeap(who, (heap) => {
      const { n, timesAt, travelAt } = storeInstance(instance, heap, who);
      const lengthAt = heap.allocate(4);
      const reasonAt = heap.allocate(REASON_SIZE);
      // Every number but the first line's has at most two digits and a
      // blank after it; a larger text is asked for again at its size.
      let capacity = 3 * n * n + 3 * (n + 1) * (n + 1) + 32;
      for (;;) {
        const bufferAt = heap.allocate(capacity);
        const code = wasm._exhibgen_wasm_instance_text(n, timesAt, travelAt, bufferAt, capacity,
          lengthAt, reasonAt);
        const length = wasm.HEAPU32[lengthAt >>> 2];
        if (code === BUFFER_TOO_SMALL && length > capacity) {
          capacity = length;
          continue;
        }
        // The library's words without the C++ name before them.
        if (code !== OK) throw failure(who, code, cString(reasonAt).replace(/^exhibgen::\w+: /, ''));
        return wasm.HEAPU8.slice(bufferAt, bufferAt + length);
      }
    });
  }

  // The instance that TEXT (bytes, or a string taken as UTF-8) holds in the
  // program's file format, each line ended by CR LF or LF alone, checked
  // whole; a ParseError at the first fault. Its seed is null.
  function parse(text) {
    const who = 'parse';
    const bytes = bytesOf(text, who);
    return withHeap(who, (heap) => {
      const textAt = heap.allocate(bytes.length);
      wasm.HEAPU8.set(bytes, textAt);
      const nAt = heap.allocate(4);
      const faultAt = heap.allocate(FAULT_SIZE);
      // A text of n exhibitions holds at least 4 n^2 bytes: each of the
      // 2 n^2 numbers of T and S takes a digit and a blank.
      let capacity = Math.min(MAX_EXHIBITIONS, Math.floor(Math.sqrt(bytes.length / 4)) + 1);
      for (;;) {
        const timesAt = heap.allocate(4 * (capacity * capacity + (capacity + 1) * (capacity + 1)));
        const travelAt = timesAt + 4 * capacity * capacity;
        const code = wasm._exhibgen_parse(textAt, bytes.length, capacity, nAt, timesAt, travelAt,
          faultAt);
        const n = wasm.HEAP32[nAt >>> 2];
        if (code === PARSE_FAULT) {
          const words = wasm.HEAPU32;
          // Lines and columns of a text in 32-bit memory fit in the low
          // words of the uint64_t fields.
          throw new ParseError(words[faultAt >>> 2], words[(faultAt + 8) >>> 2],
            cString(faultAt + 16));
        }
        if (code === BUFFER_TOO_SMALL && n > capacity) {
          capacity = n;
          continue;
        }
        check(who, code);
        return {
          n,
          seed: null,
          times: int32sAt(timesAt, n * n),
          travel: int32sAt(travelAt, (n + 1) * (n + 1)),
        };
      }
    });
  }

  // SEEDS, an array, typed array or iterable of 32-bit integers, as an
  // Int32Array of its own.
  function seedArray(seeds, who) {
    if (seeds instanceof Int32Array) return seeds.slice();
    if (seeds === null || (typeof seeds !== 'object') ||
        (typeof seeds.length !== 'number' && typeof seeds[Symbol.iterator] !== 'function')) {
      throw new TypeError(`exhibgen.${who}: the seeds must be an array, a typed array or an ` +
        `iterable of integers, not ${shown(seeds)}`);
    }
    const list = typeof seeds.length === 'number' ? seeds : Array.from(seeds);
    const array = new Int32Array(list.length);
    for (let k = 0; k < list.length; k += 1) array[k] = int32Of(list[k], `the seed seeds[${k}]`, who);
    return array;
  }

  // The instances of n exhibitions from each of SEEDS, stacked:
  // {n, seeds, times, travel}, instance k taking times[k * n * n ...] and
  // travel[k * (n + 1) * (n + 1) ...] as generate() lays out one, in typed
  // arrays of options.dtype: 'int8', 'int16' or 'int32' (the default).
  function generateBatch(seeds, n, options) {
    const who = 'generateBatch';
    const first = seedArray(seeds, who);
    const size = clampedInt32(n, 'the number of exhibitions', who);
    const { dtype = 'int32' } = optionsOf(options, who);
    if (typeof dtype !== 'string') {
      throw new TypeError(`exhibgen.${who}: dtype must be a string, not ${shown(dtype)}`);
    }
    const Cells = Object.hasOwn(CELL_TYPES, dtype) ? CELL_TYPES[dtype] : undefined;
    if (Cells === undefined) {
      throw new RangeError(`exhibgen.${who}: dtype must be 'int8', 'int16' or 'int32', not ` +
        shown(dtype));
    }
    const fill = BATCH_ENTRIES[dtype];
    // One thread: the calling one, since the module starts none.
    if (!nInRange(size)) check(who, fill(0, 0, size, 0, 0, 1));
    return withHeap(who, (heap) => {
      const count = first.length;
      const timesCount = count * size * size;
      const travelCount = count * (size + 1) * (size + 1);
      const seedsAt = heap.allocate(4 * count);
      const timesAt = heap.allocate(Cells.BYTES_PER_ELEMENT * timesCount);
      const travelAt = heap.allocate(Cells.BYTES_PER_ELEMENT * travelCount);
      wasm.HEAP32.set(first, seedsAt >>> 2);
      check(who, fill(seedsAt, count, size, timesAt, travelAt, 1));
      const cells = (address, length) =>
        new Cells(wasm.HEAPU8.buffer, address, length).slice();
      return { n: size, seeds: first, times: cells(timesAt, timesCount),
        travel: cells(travelAt, travelCount) };
    });
  }

  // The table of COUNT seeds whose instances of up to N_MAX exhibitions
  // share no draw, from options.master (1 by default), as an Int32Array:
  // seed k is master * 16807^(k * D) mod 2147483647, D being the draws of
  // an instance of nMax.
  function seedTable(count, nMax, options) {
    const who = 'seedTable';
    const k = clampedInt32(count, 'the count', who);
    const largest = clampedInt32(nMax, 'the largest number of exhibitions', who);
    const { master = 1 } = optionsOf(options, who);
    const first = clampedInt32(master, 'the master seed', who);
    // The arguments but the count's size, checked before any memory is
    // taken for it; a count that no table holds is refused in any case.
    check(who, wasm._exhibgen_seed_table(k > LONGEST_TABLE ? k : Math.min(k, 0), largest, first, 0));
    return withHeap(who, (heap) => {
      const seedsAt = heap.allocate(4 * k);
      check(who, wasm._exhibgen_seed_table(k, largest, first, seedsAt));
      return int32sAt(seedsAt, k);
    });
  }

  // Where SEED stands in the seed table for nMax from options.master: the
  // k with seedTable(k + 1, nMax, {master})[k] === seed, or null when no
  // such table holds it.
  function seedTableIndex(seed, nMax, options) {
    const who = 'seedTableIndex';
    const asked = int32Of(seed, 'the seed', who);
    const largest = clampedInt32(nMax, 'the largest number of exhibitions', who);
    const { master = 1 } = optionsOf(options, who);
    const first = clampedInt32(master, 'the master seed', who);
    return withHeap(who, (heap) => {
      const indexAt = heap.allocate(4);
      check(who, wasm._exhibgen_seed_table_index(asked, largest, first, indexAt));
      const index = wasm.HEAP32[indexAt >>> 2];
      return index < 0 ? null : index;
    });
  }

  // The seeds that draw INSTANCE: {count, seeds}, count being how many of
  // the 2^32 seeds do (a number up to 4294967296) and seeds the smallest
  // options.limit (10000 by default) of them, increasing, as an Int32Array.
  // Runs the generator backwards: about a tenth of a second natively.
  function findSeeds(instance, options) {
    const who = 'findSeeds';
    const { limit = 10000 } = optionsOf(options, who);
    if (!isInteger(limit)) {
      throw new TypeError(`exhibgen.${who}: the limit must be an integer, not ${shown(limit)}`);
    }
    if (limit < 0) throw new RangeError(`exhibgen.${who}: the limit ${shown(limit)} is negative`);
    return withHeap(who, (heap) => {
      const { n, timesAt, travelAt } = storeInstance(instance, heap, who);
      const countAt = heap.allocate(8);
      const find = (capacity, seedsAt) => {
        check(who, wasm._exhibgen_find_seeds(n, timesAt, travelAt, seedsAt, capacity, countAt));
        const words = wasm.HEAPU32;
        return words[countAt >>> 2] + words[(countAt >>> 2) + 1] * 0x100000000;
      };
      let capacity = Number(limit);
      if (capacity > LIMIT_ASKED_AT_ONCE) capacity = Math.min(capacity, find(0, 0));
      const seedsAt = heap.allocate(4 * capacity);
      const count = find(capacity, seedsAt);
      return { count, seeds: int32sAt(seedsAt, Math.min(count, capacity)) };
    });
  }

  // The library's version, such as "1.2.0".
  function version() {
    return cString(wasm._exhibgen_version());
  }

  return Object.freeze({
    MAX_EXHIBITIONS,
    MIN_TIME: 8,
    MAX_TIME: 14,
    MIN_TRAVEL: 2,
    MAX_TRAVEL: 10,
    ParseError,
    generate,
    toText,
    parse,
    generateBatch,
    seedTable,
    seedTableIndex,
    findSeeds,
    version,
  });
}
