// Drives headless Chromium over pages weavasm --html wrote (browser_test.sh
// makes them and the files to check them against) and checks what a person
// would: what lights up, what the filters hide, what the index finds, that
// no text runs as script, and how a big listing opens. A screenshot of each
// case goes to the shots folder.
//
//   node page_test.mjs CASES.json SHOTS_DIR
//
// CASES.json: {"chromium": PATH, "listing": {...}, "jumps": {...}, "cxx": {...},
// "names": {...}, "escape": {...}, "big": {...}, "diff": {...}, "remarks": {...}},
// each with the files named below.
import fs from "node:fs";
import path from "node:path";
import puppeteer from "puppeteer-core";

const [casesFile, shots] = process.argv.slice(2);
const cases = JSON.parse(fs.readFileSync(casesFile, "utf8"));
fs.mkdirSync(shots, { recursive: true });

let failures = 0;
function check(ok, what) {
  if (!ok) {
    console.log("FAILED: " + what);
    ++failures;
  }
}
const lines = (file) => {
  const t = fs.readFileSync(file, "utf8");
  return (t.endsWith("\n") ? t.slice(0, -1) : t).split("\n");
};

// The network is not needed, and on a closed one Chromium's own
// connections only fail: they are turned off. Chromium won't start as root
// with its sandbox; other users keep it.
const flags = ["--disable-gpu", "--disable-dev-shm-usage", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync"];
if (process.getuid && process.getuid() === 0) flags.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: cases.chromium, headless: true, args: flags });

// A page opened from disk; any request that is not the file itself fails
// the case (the page must need nothing else).
async function open(file, name, height = 800) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height });
  const url = "file://" + path.resolve(file);
  const requests = [];
  const violations = [];
  page.on("request", (r) => { if (r.url() !== url) requests.push(r.url()); });
  page.on("console", (m) => { if (/Content.Security.Policy|Refused/i.test(m.text())) violations.push(m.text()); });
  page.on("pageerror", (e) => violations.push(String(e)));
  await page.goto(url, { waitUntil: "load" });
  await page.waitForFunction(() => window.weavasm && window.weavasm.ready, { timeout: 20000 });
  page.finish = async () => {
    check(requests.length === 0, `${name}: the page asked for ${requests.slice(0, 3).join(", ")}`);
    check(violations.length === 0, `${name}: ${violations.slice(0, 3).join(" | ")}`);
    await page.screenshot({ path: path.join(shots, name + ".png") });
    await page.close();
  };
  return page;
}

// The texts of the assembly rows in the document: [line, text] pairs.
const drawnRows = (page) =>
  page.$$eval("#asm-spacer .row", (rows) => rows.map((r) => [+r.dataset.line, r.childNodes[1] ? r.childNodes[1].textContent : ""]));

// 1. A real listing: hovering a source line lights the instructions the map
// gives for it, the first scrolled into view; the filters; the index.
{
  const c = cases.listing;
  const page = await open(c.page, "listing");
  const listing = lines(c.listing);
  const map = JSON.parse(fs.readFileSync(c.map, "utf8"));

  // The source line with the most instructions.
  const count = new Map();
  for (const l of map.lines) {
    const k = map.files[l.file].name + ":" + l.line;
    count.set(k, (count.get(k) || 0) + 1);
  }
  const most = [...count.entries()].sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1))[0][0];
  const fileName = most.slice(0, most.lastIndexOf(":")), line = +most.slice(most.lastIndexOf(":") + 1);
  const inFile = (l) => map.files[l.file].name === fileName;
  const expected = map.lines.filter((l) => inFile(l) && l.line === line).map((l) => l.asm).sort((a, b) => a - b);
  const fileIndex = await page.evaluate((n) => window.weavasm.files().indexOf(n), fileName);
  check(fileIndex >= 0, `listing: the page has no tab for ${fileName}`);
  await page.evaluate((f, n) => window.weavasm.showSource(f, n), fileIndex, line);
  await page.hover(`#src-spacer .row[data-src-line="${line}"]`);
  const lit = await page.evaluate(() => {
    const k = window.weavasm.selected();
    return k < 0 ? [] : window.weavasm.keyRows(k).map((l) => l + 1);
  });
  check(JSON.stringify(lit) === JSON.stringify(expected),
    `listing: ${fileName}:${line} lights lines ${lit.join(",")}, the map says ${expected.join(",")}`);
  const first = await page.evaluate(() => {
    const r = document.querySelector("#asm-spacer .row.hl");
    if (!r) return null;
    const pane = document.getElementById("asm-pane").getBoundingClientRect(), b = r.getBoundingClientRect();
    return { line: +r.dataset.line, inView: b.top >= pane.top && b.bottom <= pane.bottom,
             all: document.querySelectorAll("#asm-spacer .row.hl").length };
  });
  check(first && first.line === expected[0], `listing: the first lit row is ${first && first.line}, not ${expected[0]}`);
  check(first && first.inView, "listing: the first lit row is not in view");
  await page.screenshot({ path: path.join(shots, "listing-hover.png") });

  // Every colour keeps the text readable, light and dark (WCAG's 4.5:1).
  for (const scheme of ["light", "dark"]) {
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
    const worst = await page.evaluate(() => {
      const rgb = (c) => c.match(/[\d.]+/g).slice(0, 3).map(Number);
      const lum = ([r, g, b]) => [r, g, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
        .reduce((s, v, i) => s + v * [0.2126, 0.7152, 0.0722][i], 0);
      const fg = lum(rgb(getComputedStyle(document.body).color));
      let min = Infinity;
      for (let k = 0; k < 12; ++k) {
        const el = document.createElement("div");
        el.className = "row code k" + k;
        document.body.appendChild(el);
        const bg = lum(rgb(getComputedStyle(el).backgroundColor));
        el.remove();
        min = Math.min(min, (Math.max(fg, bg) + 0.05) / (Math.min(fg, bg) + 0.05));
      }
      return min;
    });
    check(worst >= 4.5, `listing: in ${scheme} mode a colour gives text a contrast of ${worst.toFixed(2)}`);
    await page.screenshot({ path: path.join(shots, `listing-${scheme}.png`) });
  }
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);

  // Clicking an instruction selects its source line.
  const other = map.lines.find((l) => inFile(l) && l.line !== line);
  await page.evaluate((l) => window.weavasm.showLine(l), other.asm);
  await page.click(`#asm-spacer .row[data-line="${other.asm}"]`);
  const src = await page.$eval("#src-spacer .row.hl", (r) => +r.dataset.srcLine).catch(() => null);
  check(src === other.line, `listing: clicking line ${other.asm} lights source line ${src}, not ${other.line}`);

  // n and p go from block to block of the selected line.
  await page.evaluate((f, n) => window.weavasm.showSource(f, n), fileIndex, line);
  await page.click(`#src-spacer .row[data-src-line="${line}"]`);
  // A block: the line's instructions next to each other among the rows shown.
  const at = new Map((await page.evaluate(() => window.weavasm.rows())).map((l, i) => [l + 1, i]));
  const blockStarts = expected.filter((l, i) => i === 0 || at.get(expected[i - 1]) !== at.get(l) - 1);
  if (blockStarts.length > 1) {
    await page.keyboard.press("n");
    const at = await page.evaluate(() => window.weavasm.block());
    check(at === blockStarts[1] - 1, `listing: n went to line ${at + 1}, not ${blockStarts[1]}`);
    await page.keyboard.press("p");
    const back = await page.evaluate(() => window.weavasm.block());
    check(back === blockStarts[0] - 1, `listing: p went to line ${back + 1}, not ${blockStarts[0]}`);
  }

  // Each filter against --view with that kind kept (less the view's own
  // source lines), and all of them against the listing.
  const shown = async () => page.evaluate(() => window.weavasm.rows().map((l) => window.weavasm.rowText(l)));
  const setBoxes = async (on) => {
    for (const kind of ["d", "u", "c"]) {
      const box = await page.$("#show-" + kind);
      const checked = await box.evaluate((b) => b.checked);
      if (checked !== on.includes(kind)) await box.click();
    }
  };
  for (const [kinds, file] of Object.entries(c.views)) {
    await setBoxes(kinds === "none" ? "" : kinds);
    // (The view's first line says what it is.)
    const want = lines(file).slice(1).filter((t) => !/^# [^:]+:\d+: /.test(t));
    const got = await shown();
    const diff = got.findIndex((t, i) => t !== want[i]);
    check(got.length === want.length && diff < 0,
      `listing: shown with "${kinds}" differs from --view at row ${diff} (${got.length} rows, ${want.length} lines): ` +
      `${JSON.stringify(got[diff])} / ${JSON.stringify(want[diff])}`);
  }
  await setBoxes("duc");
  const all = await shown();
  check(all.length === listing.length && all.every((t, i) => t === listing[i]),
    `listing: with every filter off the page is not the listing (${all.length} of ${listing.length} lines)`);
  // What is drawn is that text, its names as written.
  await page.evaluate(() => window.weavasm.setAsWritten(true));
  const drawn = await drawnRows(page);
  check(drawn.length > 10 && drawn.every(([l, t]) => t === listing[l - 1]), "listing: the drawn rows are not the listing's lines");
  await page.screenshot({ path: path.join(shots, "listing-unfiltered.png") });
  await setBoxes("");
  // And by default with the names demangled as c++filt demangles them.
  await page.evaluate(() => window.weavasm.setAsWritten(false));
  const demangled = lines(c.demangled);
  const named = await drawnRows(page);
  const off = named.findIndex(([l, t]) => t !== demangled[l - 1]);
  check(named.length > 10 && off < 0,
    `listing: drawn row ${off} is ${JSON.stringify(off >= 0 && named[off][1])}, c++filt says ${JSON.stringify(off >= 0 && demangled[named[off][0] - 1])}`);
  check(named.some(([l, t]) => t !== listing[l - 1]), "listing: no drawn row has a name demangled");

  // The index finds a function by part of its name, and goes to it.
  const found = await page.evaluate((t) => window.weavasm.filterFunctions(t), c.part);
  const names = await page.$$eval("#functions li b", (b) => b.map((x) => x.textContent));
  check(found === 1 && names.length === 1 && names[0].includes(c.part), `listing: "${c.part}" finds ${names.join(", ")}`);
  const fn = map.functions.find((f) => f.name.includes(c.part));
  await page.click("#functions li");
  const top = await drawnRows(page);
  check(fn && top.some(([l]) => l >= fn.first && l <= fn.last), `listing: choosing ${c.part} does not show its lines`);
  await page.finish();
}

// 1b. A listing with a jump table: the filters show what --view shows, and
// the case labels the table names stay under every filter.
{
  const c = cases.jumps;
  const page = await open(c.page, "jumps");
  const shown = async () => page.evaluate(() => window.weavasm.rows().map((l) => window.weavasm.rowText(l)));
  for (const [kinds, file] of Object.entries(c.views)) {
    for (const kind of ["d", "u", "c"]) {
      const box = await page.$("#show-" + kind);
      if ((await box.evaluate((b) => b.checked)) !== kinds.includes(kind)) await box.click();
    }
    const want = lines(file).slice(1).filter((t) => !/^# [^:]+:\d+: /.test(t));
    const got = await shown();
    const diff = got.findIndex((t, i) => t !== want[i]);
    check(got.length === want.length && diff < 0,
      `jumps: shown with "${kinds}" differs from --view at row ${diff}: ${JSON.stringify(got[diff])} / ${JSON.stringify(want[diff])}`);
    for (const label of c.labels) check(got.includes(label), `jumps: shown with "${kinds}", the case label ${label} is hidden`);
  }
  check(c.labels.length >= 4, `jumps: the table names ${c.labels.length} labels`);
  await page.finish();
}

// 1c. C++ of the standard library's headers, at 1400x900: the sources a
// list that takes a quarter of the pane at most, the compiled file first
// and shown, 30 lines of it in view; whole names in the index, clones told
// apart; names demangled, or as written; and the page of one function.
{
  const c = cases.cxx;
  const page = await open(c.page, "cxx", 900);
  const map = JSON.parse(fs.readFileSync(c.map, "utf8"));
  const listing = lines(c.listing);
  const files = await page.evaluate(() => window.weavasm.files());
  check(files.length >= 40, `cxx: ${files.length} sources, not 40 or more`);
  // Each source by a tail of its name that no other has.
  const shorts = await page.evaluate((n) => [...Array(n).keys()].map((f) => window.weavasm.shortName(f)), files.length);
  check(new Set(shorts).size === shorts.length, "cxx: two sources have the same short name");
  const bad = shorts.findIndex((s, i) => !("/" + files[i]).endsWith("/" + s));
  check(bad < 0, `cxx: ${shorts[bad]} is no tail of ${files[bad]}`);
  const main = files.indexOf(c.main);
  check(main >= 0, `cxx: no source ${c.main}`);
  const order = await page.evaluate(() => window.weavasm.shownFiles());
  check(order[0] === main, `cxx: the first source is ${files[order[0]]}, not ${c.main}`);
  check(await page.evaluate(() => window.weavasm.file()) === main, "cxx: the page does not open on the compiled file");
  const layout = await page.evaluate((m) => {
    const box = (e) => e.getBoundingClientRect();
    const tab = [...document.querySelectorAll("#tabs button")].find((b) => +b.dataset.file === m);
    const list = box(document.getElementById("files")), section = box(document.getElementById("source"));
    const pane = box(document.getElementById("src-pane"));
    const t = box(tab), tabs = box(document.getElementById("tabs"));
    const rows = [...document.querySelectorAll("#src-spacer .row")].filter((r) => {
      const b = box(r);
      return b.top >= pane.top && b.bottom <= pane.bottom + 0.5;
    }).length;
    return { list: list.height, section: section.height, rows, text: tab.textContent,
             tabInView: t.top >= tabs.top && t.bottom <= tabs.bottom && t.bottom <= window.innerHeight && t.width > 0 };
  }, main);
  check(layout.tabInView && layout.text === c.main, `cxx: the tab of ${c.main} is not in view (${layout.text})`);
  check(layout.list <= layout.section / 4 + 1, `cxx: the sources take ${layout.list} of ${layout.section} pixels`);
  check(layout.rows >= 30, `cxx: ${layout.rows} source lines in view, not 30`);
  // The filter narrows the list, and a cleared one shows it all again.
  await page.evaluate(() => window.weavasm.filterFiles("regex_"));
  const narrowed = await page.evaluate(() => window.weavasm.shownFiles());
  check(narrowed.length > 0 && narrowed.length < files.length && narrowed.every((f) => files[f].includes("regex_")),
    `cxx: "regex_" shows ${narrowed.map((f) => files[f]).join(", ")}`);
  await page.screenshot({ path: path.join(shots, "cxx-sources.png") });
  await page.evaluate(() => window.weavasm.filterFiles(""));
  check((await page.evaluate(() => window.weavasm.shownFiles())).length === files.length, "cxx: a cleared filter hides sources");
  await page.screenshot({ path: path.join(shots, "cxx.png") });

  // A clone: its suffix in view in the index, and on the pointer its whole
  // name, every character inside the index.
  const clone = map.functions.find((f) => / \[clone [^\]]*\]$/.test(f.name) && f.name.length > 100);
  check(clone, "cxx: no clone with a long name");
  if (clone) {
    await page.evaluate((n) => window.weavasm.filterFunctions(n.slice(0, 60)), clone.name);
    const items = await page.$$("#functions li");
    let item = null;
    for (const li of items) if (await li.$eval("b", (b, n) => b.title === n, clone.name)) item = li;
    check(item, `cxx: the index has no ${clone.name}`);
    if (item) {
      const before = await item.evaluate((li) => {
        const s = li.querySelector(".clone"), b = li.getBoundingClientRect(), r = s ? s.getBoundingClientRect() : null;
        return { text: s ? s.textContent : "", inside: !!r && r.width > 0 && r.left >= b.left && r.right <= b.right };
      });
      const suffix = clone.name.match(/\[clone [^\]]*\]$/)[0];
      check(before.inside && clone.name.endsWith(before.text) && before.text.endsWith(suffix),
        `cxx: the clone suffix ${JSON.stringify(before.text)} is not in view`);
      await item.hover();
      const after = await item.evaluate((li) => {
        const b = li.querySelector("b"), r = b.getBoundingClientRect(), index = document.getElementById("index").getBoundingClientRect();
        return { text: b.textContent, whole: b.scrollWidth <= b.clientWidth + 1 && b.scrollHeight <= b.clientHeight + 1,
                 inside: r.left >= index.left && r.right <= index.right + 0.5 };
      });
      check(after.text === clone.name && after.whole && after.inside, `cxx: on the pointer ${clone.name} is not shown whole`);
      await page.screenshot({ path: path.join(shots, "cxx-clone.png") });
    }
    await page.evaluate(() => window.weavasm.filterFunctions(""));
  }

  // The index names functions as the map does.
  const names = await page.evaluate(() => [...document.querySelectorAll("#functions li b")].map((b) => b.title));
  check(names.length === map.functions.length && names.every((n, i) => n === map.functions[i].name),
    "cxx: the index's names are not the map's");

  // The assembly: no name left mangled by default; as written, the listing.
  const word = /"(?:[^"\\]|\\.)*"|(?<![\w.$])_Z[\w.$]+/g;
  const mangledIn = (t) => (t.match(word) || []).filter((w) => w[0] !== '"' && w.length > 4);
  const symbols = await page.evaluate(() => JSON.parse(document.getElementById("weavasm-data").textContent).symbols);
  const shown = await drawnRows(page);
  const left = shown.filter(([, t]) => mangledIn(t).some((w) => symbols[w]));
  check(shown.length > 10 && left.length === 0, `cxx: still mangled: ${left.slice(0, 2).map(([, t]) => t).join(" | ")}`);
  check(shown.some(([l, t]) => t !== listing[l - 1]), "cxx: no name is demangled");
  await page.evaluate(() => window.weavasm.setAsWritten(true));
  const raw = await drawnRows(page);
  check(raw.length > 10 && raw.every(([l, t]) => t === listing[l - 1]), "cxx: as written, the rows are not the listing's lines");
  await page.evaluate(() => window.weavasm.setAsWritten(false));
  await page.finish();

  // The page of one function: a tenth of the whole at most, its rows the
  // listing's lines of that function and its data, numbered as there.
  const whole = fs.statSync(c.page).size, one = fs.statSync(c.function).size;
  console.log(`cxx: ${files.length} sources, the page ${(whole / 1048576).toFixed(1)} MB, the page of ${c.chosen} ` +
    `${(one / 1048576).toFixed(2)} MB (${(100 * one / whole).toFixed(1)}%)`);
  check(one * 10 < whole, `cxx: the page of ${c.chosen} is ${one} bytes, the whole page ${whole}`);
  const fpage = await open(c.function, "cxx-function", 900);
  const fn = map.functions.find((f) => f.name === c.chosen);
  const got = await fpage.evaluate(() => {
    const w = window.weavasm, d = JSON.parse(document.getElementById("weavasm-data").textContent);
    return { functions: d.functions.map((f) => f[0]), rows: d.lines.map((t, l) => [w.lineNumber(l), t]) };
  });
  check(got.functions.length === 1 && got.functions[0] === c.chosen, `cxx: the page of ${c.chosen} lists ${got.functions.slice(0, 3)}`);
  check(got.rows.every(([n, t]) => listing[n - 1] === t), "cxx: a row of the function's page is not the listing's line of its number");
  const numbers = new Set(got.rows.map(([n]) => n));
  let all = fn ? true : false;
  for (let n = fn ? fn.first : 1; fn && n <= fn.last; ++n) all = all && numbers.has(n);
  check(all, `cxx: the page of ${c.chosen} lacks lines of it`);
  check(got.rows.length < listing.length / 10, `cxx: the page of ${c.chosen} has ${got.rows.length} rows`);
  const drawnNumbers = await fpage.$$eval("#asm-spacer .row .n", (n) => n.map((x) => +x.textContent));
  check(fn && drawnNumbers.length > 10 && drawnNumbers.includes(fn.first), `cxx: the rows drawn are not numbered as the listing's lines`);
  await fpage.finish();
}

// 1d. Sources named alike: the shortest tail of each name that no other
// has (written out here), the compiled file first, then in their order.
// A call's name demangled, a string's text as it is; both as written with
// the switch.
{
  const c = cases.names;
  const page = await open(c.page, "names");
  const shown = await page.evaluate(() => [...document.querySelectorAll("#tabs button")].map((b) => b.textContent));
  check(JSON.stringify(shown) === JSON.stringify(c.shown), `names: the sources are ${shown.join(", ")}`);
  check(await page.$eval("#tabs button", (b) => b.classList.contains("main") && b.classList.contains("on")),
    "names: main.c is not the first, open, source");
  const texts = async () => (await drawnRows(page)).map(([, t]) => t).filter((t) => /call|\.string/.test(t));
  const named = await texts();
  check(JSON.stringify(named) === JSON.stringify(c.rows), `names: the rows are ${JSON.stringify(named)}`);
  await page.evaluate(() => window.weavasm.setAsWritten(true));
  const written = await texts();
  check(JSON.stringify(written) === JSON.stringify(c.written), `names: as written, the rows are ${JSON.stringify(written)}`);
  await page.finish();
}

// 2. Texts that would be markup stay text.
{
  const c = cases.escape;
  const page = await open(c.page, "escape");
  check(await page.evaluate(() => window.__pwned === undefined), "escape: a script in the text ran");
  const texts = await page.evaluate(() => {
    window.weavasm.showSource(0, 1);
    return [...document.querySelectorAll("#src-spacer .row, #asm-spacer .row")].map((r) => r.textContent);
  });
  for (const t of c.texts) check(texts.some((x) => x.includes(t)), `escape: ${JSON.stringify(t)} is not shown as text`);
  check(await page.$$eval("img, iframe, object, embed", (e) => e.length) === 0, "escape: the text made elements");
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content).catch(() => "");
  check(/default-src 'none'/.test(policy) && /script-src 'sha256-/.test(policy) && !/unsafe-inline/.test(policy),
    `escape: the policy is ${JSON.stringify(policy)}`);
  await page.finish();
}

// 3. A big listing: first paint, memory, size, and a scroll that draws.
{
  const c = cases.big;
  const page = await open(c.page, "big");
  const paint = await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(performance.now()))));
  const metrics = await page.metrics();
  const heap = metrics.JSHeapTotalSize / 1048576;
  console.log(`big: ${(c.bytes / 1048576).toFixed(1)} MB listing and sources, page ${(fs.statSync(c.page).size / 1048576).toFixed(1)} MB, ` +
    `first paint ${paint.toFixed(0)} ms, JS heap ${heap.toFixed(0)} MB`);
  check(paint < 2000, `big: first paint after ${paint.toFixed(0)} ms`);
  check(heap < 500, `big: ${heap.toFixed(0)} MB of JS heap`);
  check(fs.statSync(c.page).size <= 1.5 * c.bytes, "big: the page is more than 1.5 times the listing and its sources");
  const rows = await page.evaluate(() => window.weavasm.rows().length);
  await page.$eval("#asm-pane", (p) => { p.scrollTop = p.scrollHeight / 2; });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const drawn = await drawnRows(page);
  check(drawn.length > 10 && drawn.length < 200, `big: ${drawn.length} rows in the document`);
  const mid = drawn.length ? drawn[Math.floor(drawn.length / 2)][0] : 0;
  const want = await page.evaluate(() => window.weavasm.rows()[Math.floor(window.weavasm.rows().length / 2)] + 1);
  check(Math.abs(mid - want) < 100, `big: half way down shows line ${mid}, not near ${want} (of ${rows} rows)`);
  await page.finish();
}

// 4. A comparison: both sides, every change marked as the text says.
{
  const c = cases.diff;
  const page = await open(c.page, "diff");
  const text = lines(c.text);
  const minus = text.filter((t) => t.startsWith("-")).length, plus = text.filter((t) => t.startsWith("+")).length;
  const marks = await page.evaluate(() => {
    const out = { old: 0, new: 0, heads: 0 };
    const d = JSON.parse(document.getElementById("weavasm-data").textContent);
    for (const r of d.rows) {
      if (r[0] === "@") ++out.heads;
      if (r[0] === "-" || r[0] === "!") ++out.old;
      if (r[0] === "+" || r[0] === "!") ++out.new;
    }
    return out;
  });
  check(marks.old === minus && marks.new === plus,
    `diff: the page marks -${marks.old} +${marks.new}, the text has -${minus} +${plus}`);
  check(marks.heads === c.functions, `diff: ${marks.heads} functions, not ${c.functions}`);
  // Changed rows (~) are exactly the text's changed pairs, in order.
  const wantPairs = fs.readFileSync(c.pairs, "utf8").split("\n").filter((t) => t !== "");
  const gotPairs = await page.evaluate(() =>
    JSON.parse(document.getElementById("weavasm-data").textContent).rows.filter((r) => r[0] === "!").map((r) => r[1] + "\t" + r[2]));
  const firstOff = gotPairs.findIndex((t, i) => t !== wantPairs[i]);
  check(gotPairs.length === wantPairs.length && firstOff < 0,
    `diff: ${gotPairs.length} changed rows, the text has ${wantPairs.length} changed pairs; first apart: ` +
    `${JSON.stringify(gotPairs[firstOff])} / ${JSON.stringify(wantPairs[firstOff])}`);
  check(wantPairs.length > 0, "diff: the text has no changed pair");
  await page.evaluate((n) => window.weavasm.filterFunctions(n), c.changed);
  await page.click("#functions li");
  const drawn = await page.$$eval("#asm-spacer .row.del, #asm-spacer .row.ins, #asm-spacer .row.chg", (r) => r.length);
  check(drawn > 0, `diff: choosing ${c.changed} shows no changed row`);
  await page.finish();
}

// 5. The compiler's remarks: a mark in the gutter of each line that has
// some; clicking it opens them under the line, and again closes them.
{
  const c = cases.remarks;
  const page = await open(c.page, "remarks");
  const file = await page.evaluate((name) => window.weavasm.files().indexOf(name), c.file);
  check(file >= 0, `remarks: no tab for ${c.file}`);
  const box = (n) => page.$$eval(`#src-spacer .row[data-src-line="${n}"] .remarks`, (b) => b.map((e) => e.textContent));
  for (const [n, text] of Object.entries(c.lines)) {
    await page.evaluate((f, l) => window.weavasm.showSource(f, l), file, +n);
    const mark = await page.$(`#src-spacer .row[data-src-line="${n}"] .remark`);
    check(mark !== null, `remarks: no mark on line ${n}`);
    if (!mark) continue;
    check((await box(n)).length === 0, `remarks: line ${n}'s remarks open before a click`);
    await mark.click();
    const opened = await box(n);
    check(opened.length === 1 && opened[0].split("\n").some((t) => t.startsWith(text)),
      `remarks: line ${n} opened ${JSON.stringify(opened)}, not a remark beginning ${JSON.stringify(text)}`);
    if (n === Object.keys(c.lines)[0]) await page.screenshot({ path: path.join(shots, "remarks-open.png") });
    await page.click(`#src-spacer .row[data-src-line="${n}"] .remark`);
    check((await box(n)).length === 0, `remarks: line ${n}'s remarks stay open after a second click`);
  }
  await page.evaluate((f, l) => window.weavasm.showSource(f, l), file, c.none);
  check(await page.$(`#src-spacer .row[data-src-line="${c.none}"] .remark`) === null, `remarks: a mark on line ${c.none}`);
  await page.finish();
}

await browser.close();
if (failures) process.exit(1);
console.log("all browser checks passed");
