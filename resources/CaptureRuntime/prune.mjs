// Turns what the extraction script collected in a story page into one
// standalone design document: the story's markup under a body marked as the
// design root, and the authors' CSS, kept in its order and its media,
// supports and layer groups, in one style element the page editor edits.
// Rules that cannot apply to the captured markup, font faces of families it
// does not use and keyframes it does not run are left out.
//
//   node prune.mjs <input.json> <output.html>
import {readFile, writeFile} from 'node:fs/promises';

const [inputPath, outputPath] = process.argv.slice(2);
if (!inputPath || !outputPath) {
    process.stderr.write('usage: prune.mjs <input.json> <output.html>\n');
    process.exit(2);
}
const capture = JSON.parse(await readFile(inputPath, 'utf8'));
if (!capture || typeof capture !== 'object' || !capture.body || typeof capture.body.html !== 'string')
    throw new Error('not a capture');

const families = new Set((capture.fontFamilies || []).map((family) => String(family).toLowerCase()));
const animations = new Set((capture.animationNames || []).map(String));

const keep = (rule) => {
    switch (rule && rule.type) {
    case 'style':
        return rule.used !== false;
    case 'font-face':
        return !rule.family || families.has(rule.family);
    case 'keyframes':
        return animations.has(rule.name);
    default:
        return true;
    }
};

const seen = new Set();
const serialise = (rules) => {
    const lines = [];
    for (const rule of Array.isArray(rules) ? rules : []) {
        if (rule && rule.type === 'group') {
            const inner = serialise(rule.rules);
            if (inner === '') continue;
            lines.push(rule.prelude ? `${rule.prelude} {\n${inner}\n}` : inner);
            continue;
        }
        if (!keep(rule) || typeof rule.css !== 'string') continue;
        // Identical rules at the top level (a sheet loaded twice) count once.
        if (seen.has(rule.css)) continue;
        seen.add(rule.css);
        lines.push(rule.css);
    }
    return lines.join('\n');
};

const escapeAttribute = (value) =>
    String(value).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
const attributes = (map, skip = new Set()) =>
    Object.entries(map || {})
        .filter(([ name ]) => /^[^\s"'>\/=]+$/.test(name) && !skip.has(name.toLowerCase()))
        .map(([ name, value ]) => ` ${name}="${escapeAttribute(value)}"`)
        .join('');
const escapeText = (text) => String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;');

// A style element ends at the first "</style": CSS never needs that sequence.
const css = serialise(capture.rules).replace(/<\/(style)/gi, '<\\/$1');
const title = capture.title ? `<title>${escapeText(capture.title)}</title>` : '';
const html =
    '<!doctype html>' +
    `<html${attributes(capture.html && capture.html.attributes)}>` +
    '<head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1">' +
    title + `<style data-morvex-authored-css>\n${css}\n</style></head>` +
    `<body${
        attributes(capture.body.attributes,
                   new Set([ 'data-morvex-design-root' ]))} data-morvex-design-root>` +
    capture.body.html + '</body></html>\n';
await writeFile(outputPath, html, 'utf8');
