// Generates text/pinyin_tables.cpp, the pinyin of the GB2312 hanzi rows, from
// the pinned npm package pinyin-pro (MIT, notice in third_party/). Run from
// anywhere, with the machine's node and npm and access to the npm registry:
//
//     node tools/gen_pinyin_tables.mjs
//
// It installs the package into a temporary folder, writes the table source and
// removes the folder again; the build itself never needs the package. The
// output is deterministic: rerunning it must leave `git diff` empty.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const SOURCE = 'pinyin-pro';
const VERSION = '3.29.5';
const OUTPUT = join(dirname(fileURLToPath(import.meta.url)), '..', 'text', 'pinyin_tables.cpp');

// Keys 1..23 are initials, 24..35 whole syllables without an initial (also
// finals), 36..55 finals. There is no ü: it is written u.
const PARTS = [
    '',
    'zh', 'ch', 'sh', 'b', 'p', 'm', 'f', 'd', 't', 'n', 'l', 'g',
    'k', 'h', 'j', 'q', 'x', 'r', 'z', 'c', 's', 'y', 'w',
    'ang', 'eng', 'an', 'ai', 'ao', 'ou', 'er', 'en', 'ei', 'a', 'o', 'e',
    'uang', 'iang', 'iong', 'ing', 'ong', 'uai', 'uan', 'iao', 'ian', 'ui',
    'iu', 'ie', 'ue', 'in', 'un', 'ia', 'ua', 'uo', 'i', 'u',
];
const LAST_INITIAL = 23;
const LAST_WHOLE = 35;

// Radicals and components stand in the table as cells but are not read aloud.
const COMPONENTS = '丶匚刂冂亻勹亠冫冖讠卩阝廴凵艹廾扌呒彡犭夂饣忄丬氵宀辶彐屮纟攵灬礻肀钅疒衤虍';
// Unassigned cells of row D7.
const UNASSIGNED = [0xfa, 0xfb, 0xfc, 0xfd, 0xfe].map(trail => [0xd7, trail]);

// Readings the parts cannot spell; the source lists them for interjections.
const UNENCODABLE = new Set(['m', 'n', 'ng', 'hm', 'hng', 'ê']);

// Where the source's list would mislead a player: the reading shown first must
// be the everyday one. Each entry replaces the character's whole list.
const OVERRIDES = new Map([
    ['女', ['nu']],               // ru is a classical loan for 汝
    ['嗯', ['en']],               // the source only has ng, which cannot be spelt
    ['和', ['he', 'hu', 'huo']],  // huo (和面) after hu (和牌), as dictionaries order them
    ['簿', ['bu']],               // bo is obsolete
    ['栅', ['zha', 'shan']],      // 栅栏; shan only in 栅极
    ['刹', ['sha', 'cha']],       // 刹车 before 刹那
    ['莞', ['guan', 'wan']],      // 东莞 before 莞尔
    ['镐', ['gao', 'hao']],       // 镐头; hao only in 镐京
    ['貉', ['he', 'hao', 'mo']],  // 一丘之貉
    ['咀', ['ju', 'zui']],        // 咀嚼
    ['咳', ['ke', 'hai']],        // 咳嗽; hai is the interjection
    ['嚣', ['xiao', 'ao']],       // 嚣张
    ['於', ['yu', 'wu']],         // the preposition and surname
    ['辗', ['zhan', 'nian']],     // 辗转
    ['柞', ['zuo', 'zha']],       // 柞树; zha only in place names
    ['牟', ['mou', 'mu']],        // 牟利, the surname; mu only in place names (牟平)
    ['铣', ['xi', 'xian']],       // 铣床, 铣刀; xian only in 铣铁
]);

// Rows the game's behaviour is judged by; they must come out exactly.
const TELLING = new Map([
    ['啊', ['a']], ['鳌', ['ao']], ['齄', ['zha']], ['中', ['zhong']], ['女', ['nu']],
    ['略', ['lue']], ['绿', ['lu']], ['凹', ['ao', 'wa']], ['的', ['de', 'di']],
    ['长', ['chang', 'zhang']], ['行', ['xing', 'hang', 'heng']], ['和', ['he', 'hu', 'huo']],
    ['氵', []],
]);

function check(condition, message) {
    if (!condition)
        throw new Error(message);
}

function installSource() {
    const folder = mkdtempSync(join(tmpdir(), 'gen-pinyin-'));
    try {
        execFileSync('npm', ['install', '--prefix', folder, '--no-save', '--no-package-lock',
                             '--ignore-scripts', '--no-audit', '--no-fund', `${SOURCE}@${VERSION}`],
                     { stdio: ['ignore', 'ignore', 'inherit'] });
        const require = createRequire(join(folder, 'index.js'));
        check(require(`${SOURCE}/package.json`).version === VERSION, `${SOURCE} is not ${VERSION}`);
        return { library: require(SOURCE), folder };
    } catch (error) {
        rmSync(folder, { recursive: true, force: true });
        throw error;
    }
}

// Tone marks go, ü becomes u (so üe becomes ue); ê keeps its circumflex and
// is dropped later as unencodable.
function toneless(reading) {
    return reading.normalize('NFD').replace(/[\u0300\u0301\u0304\u030c]/g, '').normalize('NFC')
        .replace(/ü/g, 'u');
}

function encode(syllable) {
    const whole = PARTS.indexOf(syllable);
    if (whole > LAST_INITIAL && whole <= LAST_WHOLE)
        return whole;
    for (let initial = 1; initial <= LAST_INITIAL; ++initial) {
        if (!syllable.startsWith(PARTS[initial]))
            continue;
        const final = PARTS.indexOf(syllable.slice(PARTS[initial].length));
        if (final > LAST_INITIAL)
            return initial | (final << 8);
    }
    return 0;
}

function decode(code) {
    return PARTS[code & 0xff] + PARTS[code >> 8];
}

function readingsOf(library, character) {
    if (OVERRIDES.has(character))
        return OVERRIDES.get(character);
    const readings = [];
    for (const marked of library.pinyin(character, { multiple: true, type: 'array' })) {
        const reading = toneless(marked);
        if (readings.includes(reading))
            continue;
        if (encode(reading) === 0) {
            check(UNENCODABLE.has(reading), `${character}: unexpected reading "${marked}"`);
            continue;
        }
        readings.push(reading);
    }
    return readings.slice(0, 3);
}

function hex(code) {
    return '0x' + code.toString(16).toUpperCase().padStart(4, '0');
}

function cellName(lead, trail) {
    return (lead.toString(16) + trail.toString(16)).toUpperCase();
}

function buildTables(library) {
    const decoder = new TextDecoder('gbk', { fatal: true });
    const unassigned = new Set(UNASSIGNED.map(([lead, trail]) => cellName(lead, trail)));
    const components = new Set(COMPONENTS);
    check(components.size === 38, 'the component list is not 38 characters');
    const cells = [];
    const polyphones = [];
    const seen = new Map();
    for (let lead = 0xb0; lead <= 0xf7; ++lead) {
        for (let trail = 0xa1; trail <= 0xfe; ++trail) {
            const name = cellName(lead, trail);
            if (unassigned.has(name)) {
                cells.push({ lead, code: 0 });
                continue;
            }
            const character = decoder.decode(Uint8Array.of(lead, trail));
            seen.set(character, name);
            const readings = components.has(character) ? [] : readingsOf(library, character);
            check(components.has(character) || readings.length > 0, `${name} ${character} has no reading`);
            const codes = readings.map(encode);
            codes.forEach((code, k) => check(code !== 0 && decode(code) === readings[k],
                                              `${name} ${character}: ${readings[k]} does not round-trip`));
            if (codes.length > 1) {
                cells.push({ lead, code: 0x8000 | polyphones.length });
                polyphones.push({ name, character, readings, codes });
            } else {
                cells.push({ lead, code: codes[0] ?? 0 });
            }
            if (TELLING.has(character)) {
                check(readings.join('/') === TELLING.get(character).join('/'),
                      `${character} reads ${readings.join('/')}`);
            }
        }
    }
    check(cells.length === 6768, 'not 6768 cells');
    check(polyphones.length < 0x8000, 'too many polyphones');
    for (const character of [...COMPONENTS, ...OVERRIDES.keys(), ...TELLING.keys()])
        check(seen.has(character), `${character} is not a GB2312 hanzi`);
    return { cells, polyphones };
}

function render({ cells, polyphones }) {
    const lines = [];
    lines.push(`// Generated by tools/gen_pinyin_tables.mjs from ${SOURCE} ${VERSION} (MIT, third_party/pinyin-pro-LICENSE); do not edit.`);
    lines.push('#include "text/pinyin_tables.h"');
    lines.push('');
    lines.push('namespace {');
    lines.push('');
    lines.push(`constexpr std::array<std::array<std::uint16_t, 3>, ${polyphones.length}> polyphoneRows = {{`);
    for (const { name, character, readings, codes } of polyphones) {
        const slots = [0, 1, 2].map(k => hex(codes[k] ?? 0)).join(', ');
        lines.push(`    {${slots}},  // ${name} ${character} ${readings.join(' ')}`);
    }
    lines.push('}};');
    lines.push('');
    lines.push('} // namespace');
    lines.push('');
    lines.push('const std::array<std::string_view, 56> syllableParts = {');
    for (const [from, to] of [[0, 12], [13, 23], [24, 35], [36, 45], [46, 55]])
        lines.push('    ' + PARTS.slice(from, to + 1).map(part => `"${part}"`).join(', ') + ',');
    lines.push('};');
    lines.push('');
    lines.push('const std::array<std::uint16_t, 6768> pinyinCodes = {');
    for (let lead = 0xb0; lead <= 0xf7; ++lead) {
        lines.push(`    // ${lead.toString(16).toUpperCase()}A1..${lead.toString(16).toUpperCase()}FE`);
        const row = cells.filter(cell => cell.lead === lead).map(cell => hex(cell.code));
        for (let k = 0; k < row.length; k += 12)
            lines.push('    ' + row.slice(k, k + 12).join(', ') + ',');
    }
    lines.push('};');
    lines.push('');
    lines.push('const std::span<const std::array<std::uint16_t, 3>> polyphoneReadings(polyphoneRows);');
    return lines.join('\n') + '\n';
}

const { library, folder } = installSource();
try {
    const tables = buildTables(library);
    writeFileSync(OUTPUT, render(tables));
    const cellsWithReadings = tables.cells.filter(cell => cell.code !== 0).length;
    const threeReadings = tables.polyphones.filter(row => row.readings.length === 3).length;
    console.log(`${cellsWithReadings} cells with readings, ${tables.polyphones.length} polyphones, ` +
                `${threeReadings} with three readings`);
} finally {
    rmSync(folder, { recursive: true, force: true });
}
