// The rates that bench/wasm_bench.py measures alike under node and in the
// page (where it runs this file's text), beside those bench/wasm_native.c
// gives for the native library: instances of n exhibitions per second,
// each the best of three runs of SECONDS.

// Instances per second from MAKE(), which makes some and says how many.
function perSecond(make, seconds) {
  let best = 0;
  for (let run = 0; run < 3; run += 1) {
    let made = 0;
    const start = performance.now();
    let elapsed;
    do {
      made += make();
      elapsed = (performance.now() - start) / 1000;
    } while (elapsed < seconds);
    best = Math.max(best, made / elapsed);
  }
  return Math.round(best);
}

const BATCH = 10000;

// The package's API: generate(), toText(generate()) and generateBatch() of
// 10,000 seeds, each giving arrays of its own; typed arrays of an
// instance's size made, a second; and the seconds findSeeds() takes for
// the instance of seed 12345, the best of five.
export function apiRates(api, n, seconds) {
  let seed = 1;
  const each = (work) => () => {
    for (let k = 0; k < 256; k += 1, seed += 1) work(seed);
    return 256;
  };
  const seeds = new Int32Array(BATCH);
  const batch = () => {
    for (let k = 0; k < BATCH; k += 1, seed += 1) seeds[k] = seed;
    api.generateBatch(seeds, n);
    return BATCH;
  };
  const instance = api.generate(12345, n);
  let findSeeds = Infinity;
  for (let run = 0; run < 5; run += 1) {
    const start = performance.now();
    api.findSeeds(instance, { limit: 4 });
    findSeeds = Math.min(findSeeds, (performance.now() - start) / 1000);
  }
  return {
    // What the matrices' new memory costs alone: typed arrays of an
    // instance's size, made one after the other.
    arrays_per_second: perSecond(() => {
      for (let k = 0; k < 256; k += 1) new Int32Array(n * n + (n + 1) * (n + 1));
      return 256;
    }, seconds),
    generate_per_second: perSecond(each((s) => api.generate(s, n)), seconds),
    text_per_second: perSecond(each((s) => api.toText(api.generate(s, n))), seconds),
    batch_per_second: perSecond(batch, seconds),
    find_seeds_seconds: findSeeds,
  };
}

// The module's C interface, called as bench/wasm_native.c calls the native
// library, into the same arrays of the module's memory each time: the
// library's work in WebAssembly without the API's arrays. MODULE is the
// instantiated module of exhibgen_wasm.js.
export function moduleRates(module, n, seconds) {
  const cells = (n + 1) * (n + 1);
  const seedsAt = module._malloc(4 * BATCH);
  const timesAt = module._malloc(4 * BATCH * cells);
  const travelAt = module._malloc(4 * BATCH * cells);
  const textAt = module._malloc(8 * cells + 64);
  const lengthAt = module._malloc(8);
  const reasonAt = module._malloc(128);
  let seed = 1;
  const each = (work) => () => {
    for (let k = 0; k < 256; k += 1, seed += 1) work(seed);
    return 256;
  };
  const batch = () => {
    const seeds = module.HEAP32;
    for (let k = 0; k < BATCH; k += 1, seed += 1) seeds[(seedsAt >> 2) + k] = seed;
    module._exhibgen_generate_batch_int32(seedsAt, BATCH, n, timesAt, travelAt, 1);
    return BATCH;
  };
  const figures = {
    generate_per_second: perSecond(each((s) => module._exhibgen_generate(s, n, timesAt,
      travelAt)), seconds),
    text_per_second: perSecond(each((s) => {
      module._exhibgen_generate(s, n, timesAt, travelAt);
      module._exhibgen_wasm_instance_text(n, timesAt, travelAt, textAt, 8 * cells + 64, lengthAt,
        reasonAt);
    }), seconds),
    batch_per_second: perSecond(batch, seconds),
  };
  for (const address of [seedsAt, timesAt, travelAt, textAt, lengthAt, reasonAt]) {
    module._free(address);
  }
  return figures;
}
