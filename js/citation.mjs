// Reads CITATION.cff for the page's "how to cite" at build time. The file
// is YAML; this reads the part of YAML that the Citation File Format's
// files use: block mappings and sequences by indentation, plain, single-
// and double-quoted scalars, folded (>, >-) and literal (|, |-) blocks and
// comments. Anything else is refused with its line, so a new construct in
// the file stops the build rather than slipping into the page.

// [{indent, text, number}] of the lines that hold something.
function contentLines(source) {
  const lines = [];
  source.split(/\r?\n/).forEach((raw, index) => {
    if (/^\s*(#.*)?$/.test(raw)) return;
    if (raw.includes('\t')) throw new Error(`CITATION.cff line ${index + 1}: a tab`);
    lines.push({ indent: raw.length - raw.trimStart().length, text: raw.trim(), number: index + 1,
      raw });
  });
  return lines;
}

function scalar(text, number) {
  const withoutComment = text.replace(/\s+#.*$/, '');
  if (text.startsWith('"')) {
    const match = /^"((?:[^"\\]|\\.)*)"\s*(#.*)?$/.exec(text);
    if (!match) throw new Error(`CITATION.cff line ${number}: an unclosed quote`);
    return JSON.parse(`"${match[1]}"`);
  }
  if (text.startsWith("'")) {
    const match = /^'((?:[^']|'')*)'\s*(#.*)?$/.exec(text);
    if (!match) throw new Error(`CITATION.cff line ${number}: an unclosed quote`);
    return match[1].replace(/''/g, "'");
  }
  if (/^[[{&*!|>%@`]/.test(withoutComment)) {
    throw new Error(`CITATION.cff line ${number}: ${JSON.stringify(text)} is not read here`);
  }
  return withoutComment;
}

// The block scalar (> or |, with - to strip the last line end) whose lines
// follow lines[start - 1] and are indented beyond PARENT_INDENT. Returns
// [value, next].
function blockScalar(lines, start, parentIndent, style, source) {
  const all = source.split(/\r?\n/);
  let next = start;
  while (next < lines.length && lines[next].indent > parentIndent) next += 1;
  if (next === start) return ['', next];
  // The raw lines between, empty ones included.
  const body = all.slice(lines[start].number - 1, lines[next - 1].number);
  const indent = lines[start].indent;
  const texts = body.map((line) => line.slice(indent));
  let value;
  if (style.startsWith('|')) {
    value = texts.join('\n');
  } else {
    value = texts.join('\n').replace(/([^\n])\n(?=[^\n])/g, '$1 ').replace(/\n\n/g, '\n');
  }
  return [style.endsWith('-') ? value : `${value}\n`, next];
}

// The mapping or sequence whose first line is lines[start], at its indent.
// Returns [value, next].
function block(lines, start, source) {
  const indent = lines[start].indent;
  if (lines[start].text.startsWith('- ') || lines[start].text === '-') {
    const items = [];
    let at = start;
    while (at < lines.length && lines[at].indent === indent && lines[at].text.startsWith('-')) {
      const rest = lines[at].text.slice(1).trimStart();
      const itemIndent = indent + (lines[at].text.length - rest.length);
      if (/^[^'"][^:]*:(\s|$)/.test(rest)) {
        // A mapping that starts on the item's line: read it as if the
        // dash were blank.
        const inner = lines.slice();
        inner[at] = { ...lines[at], indent: itemIndent, text: rest };
        const [value, next] = block(inner, at, source);
        items.push(value);
        at = next;
      } else {
        items.push(scalar(rest, lines[at].number));
        at += 1;
      }
    }
    return [items, at];
  }
  const mapping = {};
  let at = start;
  while (at < lines.length && lines[at].indent === indent) {
    const match = /^([^'"#][^:]*):(?:\s+(.*))?$/.exec(lines[at].text);
    if (!match) throw new Error(`CITATION.cff line ${lines[at].number}: not a key and a value`);
    const [, key, rest = ''] = match;
    at += 1;
    if (/^[>|]-?$/.test(rest)) {
      [mapping[key], at] = blockScalar(lines, at, indent, rest, source);
    } else if (rest !== '') {
      mapping[key] = scalar(rest, lines[at - 1].number);
    } else if (at < lines.length && (lines[at].indent > indent ||
      (lines[at].indent === indent && lines[at].text.startsWith('-')))) {
      [mapping[key], at] = block(lines, at, source);
    } else {
      mapping[key] = null;
    }
  }
  if (at < lines.length && lines[at].indent > indent) {
    throw new Error(`CITATION.cff line ${lines[at].number}: indented where nothing opens`);
  }
  return [mapping, at];
}

// The data of SOURCE, the text of a CITATION.cff.
export function readCitation(source) {
  const lines = contentLines(source);
  if (lines.length === 0) return {};
  const [value, next] = block(lines, 0, source);
  if (next !== lines.length) {
    throw new Error(`CITATION.cff line ${lines[next].number}: outside the document's mapping`);
  }
  return value;
}

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function names(authors) {
  return (authors || []).map((author) =>
    author.name || [author['given-names'], author['family-names']].filter(Boolean).join(' '));
}

function yearOf(work) {
  return work.year || String(work['date-released'] || '').slice(0, 4);
}

// BibTeX for WORK, of entry type TYPE with key KEY.
function bibtex(type, key, work, extra) {
  const fields = [
    ['author', names(work.authors).map((name) => `{${name}}`).join(' and ')],
    ['title', `{${work.title}}`],
    ['year', yearOf(work)],
    ...extra,
  ].filter(([, value]) => value);
  return `@${type}{${key},\n${fields.map(([name, value]) => `  ${name} = {${value}}`)
    .join(',\n')}\n}`;
}

// The page's "how to cite" in HTML, from CITATION (readCitation's data).
export function citationHtml(citation) {
  const software = citation;
  const preferred = citation['preferred-citation'];
  const parts = [];
  if (citation.message) {
    parts.push(`<p>exhibgen's <code>CITATION.cff</code> asks:</p>`);
    parts.push(`<blockquote>${escapeHtml(citation.message.trim())}</blockquote>`);
  }
  parts.push('<h3>The software</h3>');
  parts.push(`<p class="reference">${escapeHtml(names(software.authors).join(', '))} ` +
    `(${escapeHtml(yearOf(software))}). <cite>${escapeHtml(software.title)}</cite>, version ` +
    `${escapeHtml(software.version)}.</p>`);
  parts.push(`<pre class="bibtex">${escapeHtml(bibtex('software', 'exhibgen', software,
    [['version', software.version], ['license', software.license]]))}</pre>`);
  if (preferred) {
    parts.push(`<h3>${escapeHtml(preferred.title)}</h3>`);
    parts.push(`<p class="reference">${escapeHtml(names(preferred.authors).join(', '))} ` +
      `(${escapeHtml(yearOf(preferred))}). <cite>${escapeHtml(preferred.title)}</cite>.</p>`);
    if (preferred.abstract) parts.push(`<p>${escapeHtml(preferred.abstract.trim())}</p>`);
    parts.push(`<pre class="bibtex">${escapeHtml(bibtex('misc', 'exhibgen_suite',
      preferred, [['note', preferred.notes && preferred.notes.trim()]]))}</pre>`);
  }
  return parts.join('\n');
}
