// Writes tests/text/regex_table.inc: the results a script engine gives for
// each case below, which tests/text/regex_table_test.cc compares with what
// RegexObject gives for the same case.
//
//   node tools/regex_table/make_table.mjs
//
// Run it by hand after changing the cases; the output depends on nothing but
// this file and node's regular expressions, and is checked in.
//
// Flags follow RegexObject: i is !case_sensitive, m is multiline, g is global;
// every caller of the program leaves them all on. Subjects must be GBK text
// (the test feeds them through utf8_to_ansi), so positions are GBK byte
// offsets: one byte for ASCII, two for any other character.
//
// The object differs from a script on purpose in two ways, and the expected
// results follow the object there: "." also matches a carriage return, and
// \s is ASCII white space only (\d and \w are ASCII in a script already). A
// case whose result these differences change says so in its note.

import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const kMatchPattern = '<a href="//read.mozhou.example/chapter/(.*?)//';
const kFilterPattern = 'read.mozhou.example/chapter/[0-9a-zA-Z_-]+/[0-9a-zA-Z_-]+';
const kBlankLinesPattern = '\\n\\s*\\r';

const kCatalogue =
  '<li><a href="//read.mozhou.example/chapter/AbC_1/Xy-9//">第一章　风起</a></li>\r\n' +
  '<li><A HREF="//read.mozhou.example/chapter/q2/w3//" title="第二章">第二章 云涌</a></li>';
const kLinks =
  'read.mozhou.example/chapter/AbC_1/Xy-9//READ.mozhou.example/chapter/q2/w3//' +
  'read.mozhou.example/chapter/坏/1';
const kChapter = '第一章\r\n\r\n  \t\r\n　　风起云涌。\r\n　　\r\n天地\r\n';

// [pattern, subject, replacement, flags]; flags default to "igm".
const cases = [
  // The program's own patterns.
  [kMatchPattern, kCatalogue, '<$1>'],
  [kFilterPattern, kLinks, 'http://$&'],
  [kBlankLinesPattern, kChapter, ''],
  ['<a[^>]*>(\\S+)\\s+(\\S+)</a>', kCatalogue, '$2'],
  // Class escapes.
  ['\\S+', '风起　云涌 天地', '[$&]'],
  ['\\W', '风起　云涌 a', '_'],
  ['\\D+', '第12章 ３号', '_'],
  ['\\d+', '第12章 ３号', '#'],
  ['\\w+', 'ab_9 章节 x', '#'],
  ['\\s+', 'a \t\v\f\r\nb　c', '_'],
  ['[\\s\\S]+', 'a\r\n章', '_'],
  ['[^\\s]+', '甲 乙　丙', '_'],
  ['\\bab\\b', '章ab章 xab', '_'],
  ['\\b', 'ab 章', '|'],
  ['\\B', 'ab 章', '|'],
  ['\\v', 'a\vb\nc\rd', '_'],
  ['[\\v]', 'a\vb\nc', '_'],
  ['[\\w-]+', 'a-b c', '_'],
  ['[\\d-z]+', '1-z', '_'],
  ['[a-\\d]+', 'a-1', '_'],
  // Other escapes.
  ['\\u7AE0+', '第章章节', '_'],
  ['\\u{41}', 'uuu', '_'],
  ['\\x41\\101\\60', 'AA0', '_'],
  ['\\x4', 'x4', '_'],
  ['\\00\\08', '\u00008', '_'],
  ['\\10', '\u0008', '_'],
  ['(a)\\2\\8', 'a\u00028', '_'],
  ['[\\0-\\7]', '\u0005', '_'],
  ['[\\8]', '8', '_'],
  ['\\cJ\\cj', '\n\n', '_'],
  ['\\c1', '\\c1', '_'],
  ['\\c', '\\c', '_'],
  ['[\\c1]', '\u0011', '_'],
  ['[\\c_]', '\u001f', '_'],
  ['[\\b]', 'a\bb', '_'],
  ['[\\B]', 'aBb', '_'],
  ['\\h\\e\\z\\Q', 'hezQ', '_'],
  ['[\\h\\e]', 'hez', '_'],
  ['\\p{L}', 'p{L}', '_'],
  ['\\k<a>', 'k<a>', '_'],
  ['\\/\\-\\.', '/-.', '_'],
  // Classes and literal brackets.
  ['[]a]', 'a]b', '_'],
  ['[]', 'a]b', '_'],
  ['[^]', 'a]b', '_'],
  ['[^]+', '章\r\n节', '_'],
  ['[]?a|[]*b|[]{0}c', 'abc', '_'],
  ['(?<=[]|a)b', 'abb', '_'],
  ['[\\s-a]+', 'a-1 　', '_'],
  ['[[]+', 'a[[b', '_'],
  ['[[:alpha:]]', ':]', '_'],
  ['[^a]', 'A', '_'],
  ['[章节]+', '第一章节', '_'],
  ['第[一二三四五六七八九十百0-9]+章', '序 第一百零三章 第12章 第十章', '_'],
  ['a{,3}|a{1,3|}]', 'a{,3} a{1,3 }]', '_'],
  // Anchors and line ends.
  ['^', 'a\nb\n', '>'],
  ['$', 'a\nb\n', '<'],
  ['c$', 'abc\r\nxyz', '_'],
  ['^x', 'a\rx\r\nx', '_'],
  ['^$', 'a\r\n\r\nb', '_'],
  ['^|$', '\r\n', '|'],
  ['^.*$', 'ab\r\ncd', '[$&]'],
  ['a.b', 'a\rb a\nb a章b', '_'],
  ['^a', 'a\na', '_', 'ig'],
  ['a$', 'a\na', '_', 'ig'],
  ['a$', 'a\n', '_', 'ig'],
  ['$', '\r', '|', 'ig'],
  // Empty matches and how the search moves on.
  ['a*?', 'aaa', '-'],
  ['|a', 'a', '-'],
  ['a|', 'ab', '-'],
  ['a*', 'baa章', '-'],
  ['', '章a', '-'],
  ['x*', '章x', '-'],
  ['(?=a)|a', 'aa', '-'],
  ['(?=a)*', 'a', '-'],
  // Groups, back references and replacement.
  ['(a)?\\1b', 'b', '[$1]'],
  ['\\1(a)', 'aa', '_'],
  ['\\1{1,2}(b)', 'ab', '_'],
  ['(?<n>a)?\\k<n>{2}b', 'b ab aaab', '_'],
  ['(a)|\\1b', 'b', '_'],
  ['(?=(a))a\\1', 'aa', '_'],
  ['(a)\\1', 'aA', '_'],
  ['(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)\\10', 'abcdefghijj', '$10$1'],
  ['(a)|(b)', 'ab', '[$1|$2]'],
  ['(\\d+)-(\\d+)', '1-2 章 30-40', "$2-$1 $$ $0 $3 $'|$`"],
  ['(?<n>\\d)\\k<n>', '11 12 章22', '<$1>'],
  ['(?<a>.)(?<b>.)', 'x章', '$<b>$<a>$<c>$<a'],
  ['(.)(.)', 'xy', '$<a>'],
  ['(?<=第)\\d+(?=章)', '第12章 第3节 第45章', '#'],
  ['(?:章)(节)?', '章节章', '[$1]'],
  ['(a*)+', 'b', '[$1]'],
  ['(?:a*)*b', 'aab', '_'],
  ['(a|ab)(c|bcd)(d*)', 'abcd', '$1,$2,$3'],
  ['a{2}|b{1,}|c{,2}', 'aaa bb c{,2}', '_'],
  ['x{2,}?', 'xxxx', '_'],
  ['<(.*?)>', '<a><章>', '$1'],
  // Letter case and options.
  ['AB', 'ab Ab aB AB', '_'],
  ['AB', 'ab Ab aB AB', '_', 'gm'],
  ['[a-c]+', 'ABC abc', '_', 'gm'],
  ['b', 'abab', '_', 'im'],
  ['σ', 'Σ σ', '_'],
  ['я+', 'ЯяZ', '_'],
  ['[ａ-ｚ]+ⅰ|ё|α', 'ＡｂⅠ Ё Α', '_'],
  ['[^ａ]', 'Ａ', '_'],
];

// The pattern with the object's deliberate differences applied, as a script
// pattern: "." as [^\n] and \s as ASCII white space, as chosen by `dot` and
// `space`.
function deliberate(pattern, { dot, space }) {
  const kSpace = '\\t\\n\\v\\f\\r ';
  let out = '';
  let inClass = false;
  let classStart = 0;
  for (let at = 0; at < pattern.length; ++at) {
    const c = pattern[at];
    if (c === '\\') {
      const e = pattern[++at];
      if (space && e === 's' && inClass) {
        // A hyphen beside \s is a hyphen; beside the listed spaces it would
        // make a range.
        if (out.endsWith('-') && !out.endsWith('\\-')) out = out.slice(0, -1) + '\\-';
        out += kSpace;
        if (pattern[at + 1] === '-') out += '\\';
      } else if (space && e === 's') {
        out += `[${kSpace}]`;
      } else if (space && e === 'S') {
        // ASCII \S has no form inside a class; beside \s it changes nothing.
        if (inClass && !/^\[[^\]]*\\s/.test(pattern.slice(classStart))) {
          throw new Error(`\\S inside a class needs \\s beside it: ${pattern}`);
        }
        out += inClass ? '\\S' : `[^${kSpace}]`;
      } else {
        out += c + e;
      }
    } else if (inClass) {
      inClass = c !== ']';
      out += c;
    } else if (c === '[') {
      inClass = true;
      classStart = at;
      out += c;
    } else if (dot && c === '.') {
      out += '[^\\n]';
    } else {
      out += c;
    }
  }
  return out;
}

// GBK byte offset of UTF-16 index `index` in `text`.
function gbkOffset(text, index) {
  let bytes = 0;
  for (const ch of text.slice(0, index)) bytes += ch.codePointAt(0) < 0x80 ? 1 : 2;
  return bytes;
}

// Every match as "offset[text]", each followed by its groups as "{offset[text]}"
// or "{-}", joined with " "; the same form the test renders.
function run(pattern, subject, replacement, flags) {
  const re = new RegExp(pattern, flags + 'd');
  const found = flags.includes('g') ? [...subject.matchAll(re)] : [subject.match(re)].filter(Boolean);
  const rendered = found.map((m) => {
    let text = `${gbkOffset(subject, m.index)}[${m[0]}]`;
    for (let k = 1; k < m.length; ++k) {
      if (m[k] === undefined) {
        text += '{-}';
      } else {
        text += `{${gbkOffset(subject, m.indices[k][0])}[${m[k]}]}`;
      }
    }
    return text;
  });
  return { matches: rendered.join(' '), replaced: subject.replace(re, replacement) };
}

function same(a, b) {
  return a.matches === b.matches && a.replaced === b.replaced;
}

// A C++ string literal: octal escapes take at most three digits, and no "??"
// is left to read as a trigraph.
function literal(text) {
  let out = '"';
  for (const ch of text) {
    const code = ch.codePointAt(0);
    if (ch === '"' || ch === '\\' || (ch === '?' && out.endsWith('?'))) out += '\\' + ch;
    else if (code < 0x20 || code === 0x7f) out += '\\' + code.toString(8).padStart(3, '0');
    else out += ch;
  }
  return out + '"';
}

const rows = cases.map(([pattern, subject, replacement, flags = 'igm']) => {
  const script = run(pattern, subject, replacement, flags);
  const ours = run(deliberate(pattern, { dot: true, space: true }), subject, replacement, flags);
  const notes = [];
  if (!same(script, run(deliberate(pattern, { dot: true }), subject, replacement, flags))) {
    notes.push('"." matches CR');
  }
  if (!same(script, run(deliberate(pattern, { space: true }), subject, replacement, flags))) {
    notes.push('\\s is ASCII');
  }
  if (notes.length === 0 && !same(script, ours)) notes.push('"." matches CR, \\s is ASCII');
  const fields = [
    literal(pattern),
    literal(subject),
    flags.includes('i') ? 'false' : 'true',
    flags.includes('m') ? 'true' : 'false',
    flags.includes('g') ? 'true' : 'false',
    literal(replacement),
    literal(ours.matches),
    literal(ours.replaced),
    literal(notes.join('; ')),
  ];
  return `{${fields.join(', ')}},`;
});

const header = [
  '// Generated by tools/regex_table/make_table.mjs from a script engine\'s results; do not edit.',
  '// pattern, subject, case_sensitive, multiline, global, replacement,',
  '// expected matches, expected replace result, deliberate difference from the script',
];
const target = fileURLToPath(new URL('../../tests/text/regex_table.inc', import.meta.url));
writeFileSync(target, [...header, ...rows, ''].join('\n'));
console.log(`${rows.length} cases written to ${target}`);
