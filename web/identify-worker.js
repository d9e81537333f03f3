// The worker that finds the seeds of instance files. The page makes it from
// a Blob of this function's text and exhibgenLibrary's (a page opened as a
// file may not start a worker from a file), and hands it the module's
// bytes with each job.
//
// A job is {wasm, files: [{name, bytes}]}; for each file in turn the
// worker posts {type: 'start', index}, then {type: 'result', index, ...}
// with n, the count of seeds and the smallest of them, or with the error
// that parse() or findSeeds() threw; then {type: 'done'}. The page cancels
// a job by ending the worker.
function exhibgenIdentifyWorker(scope) {
  'use strict';

  // The most seeds listed for one file.
  const LISTED = 10;
  let library = null;

  scope.onmessage = async (event) => {
    const { wasm, files } = event.data;
    if (library === null) library = exhibgenLibrary(wasm);
    let api;
    try {
      api = await library;
    } catch (error) {
      scope.postMessage({ type: 'failed', message: String(error && error.message) });
      return;
    }
    files.forEach((file, index) => {
      scope.postMessage({ type: 'start', index });
      try {
        const instance = api.parse(file.bytes);
        const found = api.findSeeds(instance, { limit: LISTED });
        scope.postMessage({ type: 'result', index, n: instance.n, count: found.count,
          seeds: Array.from(found.seeds) });
      } catch (error) {
        scope.postMessage({ type: 'result', index, error: `${error.name}: ${error.message}` });
      }
    });
    scope.postMessage({ type: 'done' });
  };
}
