// The page: an instance from a seed and n, shown as its text and as two
// heatmaps, saved as the program's file and linked by a permalink
// (index.html#seed=12345&n=20); the seeds of dropped files, found in a
// worker; seed tables looked up both ways. Everything runs here, over
// exhibgenLibrary() of exhibgen.js; nothing is fetched.
(function page() {
  'use strict';

  // Texts longer than this show their first lines alone; Download has the
  // whole file.
  const SHOWN_BYTES = 2000000;
  const SHOWN_LINES = 400;
  // The page looks up indices of seed tables up to this one: the library
  // makes the table up to k, 4 bytes a seed.
  const LARGEST_TABLE_INDEX = 16777216;

  const $ = (id) => document.getElementById(id);
  const bytes = exhibgenBytes(exhibgenWasm);
  let api = null;
  // What Download saves: {name, text}.
  let shown = null;

  // A decimal integer typed by a person, as a BigInt, or null for what is
  // not one; the API says whether it is in range.
  function integerOf(text) {
    const trimmed = String(text).trim().replace(/^\u2212/, '-');
    return /^[+-]?\d+$/.test(trimmed) ? BigInt(trimmed) : null;
  }

  function showMessage(element, text) {
    element.textContent = text;
    element.hidden = text === '';
  }

  // --- Heatmaps -----------------------------------------------------------

  // A sequential scale from dark blue through green to yellow.
  const ANCHORS = [[68, 1, 84], [59, 82, 139], [33, 145, 140], [94, 201, 98], [253, 231, 37]];

  function colour(value, low, high) {
    const position = high === low ? 0 : (value - low) / (high - low) * (ANCHORS.length - 1);
    const k = Math.min(Math.floor(position), ANCHORS.length - 2);
    const f = position - k;
    return ANCHORS[k].map((c, i) => Math.round(c + (ANCHORS[k + 1][i] - c) * f));
  }

  const DIAGONAL = [235, 235, 235];

  // Draws the SIZE by SIZE VALUES on CANVAS, a pixel a cell (the style
  // scales it up), LOW..HIGH on the scale and 0 in grey.
  function drawMap(canvas, values, size, low, high) {
    canvas.width = Math.max(size, 1);
    canvas.height = Math.max(size, 1);
    const context = canvas.getContext('2d');
    const image = context.createImageData(canvas.width, canvas.height);
    const palette = new Map();
    for (let v = low; v <= high; v += 1) palette.set(v, colour(v, low, high));
    for (let k = 0; k < values.length; k += 1) {
      const rgb = palette.get(values[k]) || DIAGONAL;
      image.data.set(rgb, 4 * k);
      image.data[4 * k + 3] = 255;
    }
    context.putImageData(image, 0, 0);
  }

  function drawScale(element, low, high, withZero) {
    element.replaceChildren();
    const values = [];
    if (withZero) values.push(0);
    for (let v = low; v <= high; v += 1) values.push(v);
    for (const v of values) {
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      const rgb = v === 0 ? DIAGONAL : colour(v, low, high);
      swatch.style.backgroundColor = `rgb(${rgb.join(',')})`;
      swatch.style.color = v === 0 || rgb[0] > 150 ? '#000' : '#fff';
      swatch.textContent = String(v);
      element.append(swatch);
    }
  }

  // --- The instance -------------------------------------------------------

  async function sha256(text) {
    if (!globalThis.crypto || !crypto.subtle) return null;
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', text));
    return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
  }

  function showText(text) {
    const pre = $('instance');
    const note = $('text-note');
    let decoded = new TextDecoder().decode(text);
    if (text.length > SHOWN_BYTES) {
      const lines = decoded.split('\r\n');
      decoded = lines.slice(0, SHOWN_LINES).join('\r\n');
      showMessage(note, `The first ${SHOWN_LINES} of ${lines.length - 1} lines; Download saves ` +
        'the whole file.');
    } else {
      showMessage(note, '');
    }
    pre.textContent = decoded;
  }

  // Makes and shows the instance of the form's seed and n; a message in
  // place of the instance for what the library refuses.
  function generate() {
    const seedText = $('seed').value;
    const nText = $('n').value;
    const seed = integerOf(seedText);
    const n = integerOf(nText);
    try {
      if (seed === null) throw new TypeError(`The seed ${JSON.stringify(seedText)} is not an integer.`);
      if (n === null) throw new TypeError(`n ${JSON.stringify(nText)} is not an integer.`);
      const instance = api.generate(seed, n);
      const text = api.toText(instance);
      showMessage($('message'), '');
      const name = `s${instance.seed}_n${instance.n}.txt`;
      shown = { name, text };
      $('download').textContent = `Download ${name}`;
      const link = `#seed=${instance.seed}&n=${instance.n}`;
      $('permalink').href = link;
      if (window.location.hash !== link) history.replaceState(null, '', link);
      const size = instance.n;
      drawMap($('times-map'), instance.times, size, api.MIN_TIME, api.MAX_TIME);
      drawMap($('travel-map'), instance.travel, size + 1, api.MIN_TRAVEL, api.MAX_TRAVEL);
      $('times-map').setAttribute('aria-label', `Heatmap of T, ${size} by ${size}`);
      $('travel-map').setAttribute('aria-label', `Heatmap of S, ${size + 1} by ${size + 1}`);
      showText(text);
      const summary = `Seed ${instance.seed}, n = ${size}: ${text.length} bytes`;
      $('summary').textContent = `${summary}.`;
      sha256(text).then((hash) => {
        if (hash !== null && shown && shown.text === text) {
          $('summary').textContent = `${summary}, SHA-256 ${hash}.`;
        }
      });
      $('result').hidden = false;
    } catch (error) {
      shown = null;
      $('result').hidden = true;
      showMessage($('message'), error.message);
    }
  }

  function download() {
    if (shown === null) return;
    const url = URL.createObjectURL(new Blob([shown.text], { type: 'text/plain' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = shown.name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // The seed and n of a permalink, into the form; false when the address
  // names none.
  function fromAddress() {
    const fields = new URLSearchParams(window.location.hash.replace(/^#/, ''));
    if (!fields.has('seed') && !fields.has('n')) return false;
    $('seed').value = fields.get('seed') || '';
    $('n').value = fields.get('n') || '';
    return true;
  }

  // --- Which seed made this file? -----------------------------------------

  let worker = null;
  let job = null;

  function workerSource() {
    return `${exhibgenLibrary}\n${exhibgenIdentifyWorker}\nexhibgenIdentifyWorker(self);\n`;
  }

  function startWorker() {
    const url = URL.createObjectURL(new Blob([workerSource()], { type: 'text/javascript' }));
    const started = new Worker(url);
    URL.revokeObjectURL(url);
    started.onmessage = (event) => onWorkerMessage(event.data);
    started.onerror = (event) => {
      event.preventDefault();
      finishJob(`The search stopped: ${event.message || 'the worker failed'}.`);
    };
    return started;
  }

  function describeSeeds(result) {
    if (result.error) return result.error;
    const list = result.seeds.join(', ');
    if (result.count === 0) {
      return `n = ${result.n}: no seed draws this instance; it was made or changed by hand.`;
    }
    if (result.count <= result.seeds.length) {
      return `n = ${result.n}: drawn by ${result.count === 1 ? 'seed' : 'seeds'} ${list}.`;
    }
    return `n = ${result.n}: drawn by ${result.count} seeds, the smallest ${list}.`;
  }

  function onWorkerMessage(message) {
    if (job === null) return;
    const { files, items } = job;
    if (message.type === 'start') {
      job.current = message.index;
      $('identify-progress').value = message.index;
      $('identify-text').textContent =
        `Searching ${message.index + 1} of ${files.length}: ${files[message.index].name}`;
    } else if (message.type === 'result') {
      const item = items[message.index];
      item.textContent = `${files[message.index].name}: ${describeSeeds(message)}`;
      item.className = message.error ? 'failed' : 'found';
      if (!message.error && message.seeds.length > 0) {
        const seed = message.seeds.find((s) => s >= 0) ?? message.seeds[0];
        const link = document.createElement('a');
        link.href = `#seed=${seed}&n=${message.n}`;
        link.textContent = `show seed ${seed}`;
        item.append(' ', link);
      }
      $('identify-progress').value = message.index + 1;
    } else if (message.type === 'done') {
      finishJob(`Done: ${files.length} ${files.length === 1 ? 'file' : 'files'}.`);
    } else if (message.type === 'failed') {
      finishJob(`The search could not start: ${message.message}`);
    }
  }

  function finishJob(text) {
    if (job !== null) {
      for (const item of job.items) {
        if (item.className === 'waiting') {
          item.textContent = `${item.dataset.name}: not searched.`;
          item.className = 'cancelled';
        }
      }
    }
    job = null;
    $('identify-cancel').disabled = true;
    $('identify-text').textContent = text;
  }

  async function identify(fileList) {
    const chosen = Array.from(fileList);
    if (chosen.length === 0) return;
    if (job !== null) cancel();
    const list = $('identify-results');
    list.replaceChildren();
    const items = chosen.map((file) => {
      const item = document.createElement('li');
      item.className = 'waiting';
      item.dataset.name = file.name;
      item.textContent = `${file.name}: waiting`;
      list.append(item);
      return item;
    });
    const progress = $('identify-progress');
    progress.max = chosen.length;
    progress.value = 0;
    $('identify-text').textContent = `Reading ${chosen.length} ${chosen.length === 1 ? 'file' : 'files'}`;
    $('identify-cancel').disabled = false;
    const thisJob = { files: chosen, items, current: -1 };
    job = thisJob;
    const files = await Promise.all(chosen.map(async (file) =>
      ({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) })));
    if (job !== thisJob) return;
    if (worker === null) worker = startWorker();
    worker.postMessage({ wasm: bytes, files });
  }

  function cancel() {
    if (worker !== null) worker.terminate();
    worker = null;
    finishJob('Cancelled.');
  }

  // --- Seed tables --------------------------------------------------------

  function tableArguments() {
    const nMax = integerOf($('table-n-max').value);
    const master = integerOf($('table-master').value);
    if (nMax === null) throw new TypeError('n max is not an integer.');
    if (master === null) throw new TypeError('The master seed is not an integer.');
    return { nMax, master };
  }

  function tableLookup(work) {
    try {
      $('table-result').textContent = work(tableArguments());
    } catch (error) {
      $('table-result').textContent = error.message;
    }
  }

  function seedOfIndex({ nMax, master }) {
    const k = integerOf($('table-k').value);
    if (k === null) throw new TypeError('k is not an integer.');
    if (k < 0n) throw new RangeError(`k ${k} is negative.`);
    if (k > LARGEST_TABLE_INDEX) {
      throw new RangeError(`The page looks up k up to ${LARGEST_TABLE_INDEX}; seedTable() of ` +
        'the library or the package takes the rest.');
    }
    const table = api.seedTable(k + 1n, nMax, { master });
    const seed = table[table.length - 1];
    $('table-seed').value = String(seed);
    return `Seed ${k} of the table for n max ${nMax} from ${master} is ${seed}.`;
  }

  function indexOfSeed({ nMax, master }) {
    const seed = integerOf($('table-seed').value);
    if (seed === null) throw new TypeError('The seed is not an integer.');
    const k = api.seedTableIndex(seed, nMax, { master });
    if (k === null) return `No table for n max ${nMax} from ${master} holds the seed ${seed}.`;
    $('table-k').value = String(k);
    return `The seed ${seed} is seed ${k} of the table for n max ${nMax} from ${master}.`;
  }

  // --- Start --------------------------------------------------------------

  function start(library) {
    api = library;
    document.body.classList.add('ready');
    $('instance-form').addEventListener('submit', (event) => {
      event.preventDefault();
      generate();
    });
    $('download').addEventListener('click', download);
    window.addEventListener('hashchange', () => {
      if (fromAddress()) generate();
    });
    drawScale($('times-scale'), api.MIN_TIME, api.MAX_TIME, false);
    drawScale($('travel-scale'), api.MIN_TRAVEL, api.MAX_TRAVEL, true);

    const zone = $('drop-zone');
    zone.addEventListener('dragover', (event) => {
      event.preventDefault();
      zone.classList.add('over');
    });
    zone.addEventListener('dragleave', () => zone.classList.remove('over'));
    zone.addEventListener('drop', (event) => {
      event.preventDefault();
      zone.classList.remove('over');
      identify(event.dataTransfer.files);
    });
    $('identify-files').addEventListener('change', (event) => {
      identify(event.target.files);
      event.target.value = '';
    });
    $('identify-cancel').addEventListener('click', cancel);
    $('table-to-seed').addEventListener('click', () => tableLookup(seedOfIndex));
    $('table-to-k').addEventListener('click', () => tableLookup(indexOfSeed));

    fromAddress();
    generate();
  }

  exhibgenLibrary(bytes).then(start, (error) => {
    showMessage($('message'), `The library could not start in this browser: ${error.message}`);
  });
}());
