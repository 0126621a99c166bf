// The pages of korva-plan in a real browser: korva-plan writes the map of
// an example deck's event curves and the free psi windows of its
// reflections, each as a page and as its results document; the pages are
// opened in headless chromium (Debian's, driven by playwright-core) and
// checked against the documents as a user would see them.
//   node tests/report/plan_report_test.mjs KORVA_PLAN_BINARY SOURCE_DIR WORK_DIR
// chromium is taken from PATH, or from KORVA_CHROMIUM.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { launchChromium, openPage } from "./browser.mjs";

// The runs: the command lines, each writing its page and its document.
const RUNS = {
  map: ["map", "examples/si222-cu.deck", "--energy", "7:12:100", "--at", "8.04778",
    "--report", "map.html", "--results", "map.json"],
  windows: ["windows", "examples/si222-cu.deck", "--radiation", "Mo", "--dmin", "1.2",
    "--threshold", "5%", "--report", "w.html", "--results", "w.json"],
  // A fine map of a wide range.
  large: ["map", "examples/si222-cu.deck", "--energy", "5:30:400", "--at", "8.04778", "--at", "17.4793",
    "--report", "large.html", "--results", "large.json"],
};

const [plan, source, work] = process.argv.slice(2);
if (!plan || !source || !work) {
  console.error("usage: node plan_report_test.mjs KORVA_PLAN_BINARY SOURCE_DIR WORK_DIR");
  process.exit(2);
}

// Runs korva-plan in a folder of its own holding a copy of the examples;
// gives the page's file and the results document.
function run(name) {
  const dir = path.join(work, "plan-" + name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  fs.cpSync(path.join(source, "examples"), path.join(dir, "examples"), { recursive: true });
  const args = RUNS[name];
  execFileSync(plan, args, { cwd: dir, stdio: ["ignore", "ignore", "inherit"], maxBuffer: 1 << 28 });
  const at = (option) => path.join(dir, args[args.indexOf(option) + 1]);
  return { page: at("--report"), results: JSON.parse(fs.readFileSync(at("--results"), "utf8")) };
}

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => { await browser?.close(); });

// Opens a page, recording its errors and anything it fetches.
const open = (file) => openPage(browser, file, "korvaPlan");

const hkl = (h) => h.join(" ");
const span = (r) => r[1] - r[0];

// The lines of a curve as the document gives them: one per piece (broken
// where the grid has a gap or psi wraps round the range), each from its
// first point kept to its last.
function pieces(c) {
  assert.equal(c.starts[0], 0);
  c.starts.forEach((s, k) => {
    const end = k + 1 < c.starts.length ? c.starts[k + 1] : c.index.length;
    for (let j = s + 1; j < end; j++) assert.ok(c.index[j] > c.index[j - 1] && Math.abs(c.psi[j] - c.psi[j - 1]) <= 180);
    if (k > 0) assert.ok(c.index[s] > c.index[s - 1] + 1 || Math.abs(c.psi[s] - c.psi[s - 1]) > 180, "a piece starts at a break");
  });
  return c.starts.length;
}

// The distance from a point to a segment.
function toSegment(px, py, a, b) {
  const dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy;
  const t = l2 > 0 ? Math.max(0, Math.min(1, ((px - a[0]) * dx + (py - a[1]) * dy) / l2)) : 0;
  return Math.hypot(a[0] + t * dx - px, a[1] + t * dy - py);
}

// A drawn curve point at least `clear` pixels from every other curve's
// lines and every crossing marker, inside the plot: [curve, point].
function isolatedPoint(drawn, markers, box, clear) {
  const segments = [];
  drawn.forEach((c, i) => {
    for (const p of c.pieces) {
      if (p.length === 1) segments.push([i, p[0], p[0]]);
      for (let j = 1; j < p.length; j++) segments.push([i, p[j - 1], p[j]]);
    }
  });
  const candidates = [];
  drawn.forEach((c, i) => c.pieces.forEach((p) => p.forEach((q, j) => { if (j % 3 === 1) candidates.push([i, q]); })));
  const stride = Math.max(1, Math.floor(candidates.length / 400));
  for (let k = 0; k < candidates.length; k += stride) {
    const [i, q] = candidates[k];
    if (q[0] < box.x + 20 || q[0] > box.x + box.width - 20 || q[1] < box.y + 20 || q[1] > box.y + box.height - 20) continue;
    if (markers.some((m) => Math.hypot(m.clientX - q[0], m.clientY - q[1]) < clear)) continue;
    if (segments.every(([o, a, b]) => o === i || toSegment(q[0], q[1], a, b) >= clear)) return [drawn[i], q];
  }
  return null;
}

test("the map of si222-cu's event curves against its results document", async () => {
  const { page: file, results: R } = run("map");
  assert.equal(R.mode, "map");
  assert.ok(R.curves.length > 10, "the document has curves");
  const { page, errors, context } = await open(file);
  const api = (f, ...a) => page.evaluate(f, ...a);
  assert.equal(await api(() => window.korvaPlan.mode), "map");
  const box = await page.locator("#map .u-over").boundingBox();

  // One line per curve of the document, in its order, broken only where
  // the curve wraps round the psi range or leaves the grid (not where its
  // reduction left points out), with every point of the whole map on screen
  // inside the plot.
  let drawn = await api(() => window.korvaPlan.curves());
  assert.equal(drawn.length, R.curves.length);
  drawn.forEach((d, i) => {
    const c = R.curves[i];
    assert.deepEqual([d.curve, hkl(d.hs), hkl(d.hc), d.side], [i, hkl(c.hs), hkl(c.hc), c.side]);
    assert.equal(d.pieces.length, pieces(c), "the lines of curve " + i);
    assert.deepEqual(d.pieces.flat().map((q) => q[2]), c.index);
  });
  const inside = (q) => q[0] >= box.x - 1 && q[0] <= box.x + box.width + 1 && q[1] >= box.y - 1 && q[1] <= box.y + box.height + 1;
  assert.ok(drawn.every((d) => d.pieces.flat().every(inside)), "every point inside the plot");

  // One marker per event of the crossings, on its energy's line.
  const markers = await api(() => window.korvaPlan.markers());
  const crossingEvents = R.crossings.flatMap((x) => x.events);
  assert.equal(markers.length, crossingEvents.length);

  // Hovering a point of a curve that stands apart shows its event; the
  // pixels there are the curve's colour (the map is drawn, not only counted).
  const found = isolatedPoint(drawn, markers, box, 8);
  assert.ok(found, "a curve point stands apart");
  const [curve, point] = found;
  const coloured = await api(([x, y]) => {
    const u = window.korvaPlan.plot(), r = u.over.getBoundingClientRect(), dpr = devicePixelRatio;
    const X = Math.round((x - r.left) * dpr + u.bbox.left), Y = Math.round((y - r.top) * dpr + u.bbox.top);
    const d = u.ctx.getImageData(X - 2 * dpr, Y - 2 * dpr, 4 * dpr + 1, 4 * dpr + 1).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i + 3] > 40 && Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]) > 40) n++;
    return n;
  }, point);
  assert.ok(coloured > 0, "the curve's colour under its point");
  await page.mouse.move(point[0], point[1]);
  const tip = page.locator("#tooltip");
  await tip.waitFor({ state: "visible" });
  const text = await tip.textContent();
  assert.match(text, new RegExp("Hs +" + hkl(curve.hs) + " "));
  assert.match(text, new RegExp("Hp-Hs +" + hkl(curve.hc) + " "));
  assert.match(text, new RegExp("^" + curve.side + " ", "m"));
  const c = R.curves[curve.curve], j = c.index.indexOf(point[2]);
  const psiShown = Number(/psi (\S+) deg/.exec(text)[1]), eShown = Number(/E (\S+) keV/.exec(text)[1]);
  const perPixel = span(R.psi_range) / box.width;
  assert.ok(Math.abs(psiShown - c.psi[j]) < 2 * perPixel, "psi " + psiShown + " against " + c.psi[j]);
  const grid = R.grid.energy, ePerPixel = (Math.max(...grid) - Math.min(...grid)) / box.height;
  assert.ok(Math.abs(eShown - grid[point[2]]) < 2 * ePerPixel + 1e-5, "E " + eShown + " against " + grid[point[2]]);

  // A flat drag zooms psi only; the drawn points are then within its range.
  const whole = await api(() => [window.korvaPlan.psiRange(), window.korvaPlan.yRange()]);
  assert.deepEqual(whole[0], R.psi_range);
  await page.mouse.move(box.x + box.width * 0.3, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height / 2 + 3, { steps: 5 });
  await page.mouse.up();
  const zoomed = await api(() => [window.korvaPlan.psiRange(), window.korvaPlan.yRange()]);
  assert.ok(span(zoomed[0]) < 0.3 * span(whole[0]), "zoomed: " + zoomed[0]);
  assert.deepEqual(zoomed[1], whole[1]);
  drawn = await api(() => window.korvaPlan.curves());
  for (const d of drawn) {
    const cc = R.curves[d.curve];
    for (const q of d.pieces.flat()) {
      const psi = cc.psi[cc.index.indexOf(q[2])];
      assert.ok(psi >= zoomed[0][0] - perPixel && psi <= zoomed[0][1] + perPixel, "point in view at psi " + psi);
    }
  }
  // A tall drag zooms the energy only; a double-click shows the whole map.
  await page.mouse.move(box.x + box.width / 2, box.y + box.height * 0.2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 3, box.y + box.height * 0.5, { steps: 5 });
  await page.mouse.up();
  const tall = await api(() => [window.korvaPlan.psiRange(), window.korvaPlan.yRange()]);
  assert.deepEqual(tall[0], zoomed[0]);
  assert.ok(span(tall[1]) < 0.4 * span(whole[1]), "zoomed in energy: " + tall[1]);
  await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
  assert.deepEqual(await api(() => [window.korvaPlan.psiRange(), window.korvaPlan.yRange()]), whole);
  // The wheel zooms about the pointer; zoom() sets a psi range.
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, -200);
  await page.waitForFunction((w) => window.korvaPlan.psiRange()[1] - window.korvaPlan.psiRange()[0] < w, span(whole[0]));
  await api(() => window.korvaPlan.zoom(-60, 60));
  assert.deepEqual(await api(() => window.korvaPlan.psiRange()), [-60, 60]);
  await page.click("#reset-zoom");
  assert.deepEqual(await api(() => [window.korvaPlan.psiRange(), window.korvaPlan.yRange()]), whole);

  // One side only: the other's curves are left out.
  await page.locator("#show-oi").uncheck();
  drawn = await api(() => window.korvaPlan.curves());
  assert.equal(drawn.length, R.curves.filter((cv) => cv.side === "i-o").length);
  assert.ok(drawn.every((d) => d.side === "i-o"));
  await page.locator("#show-oi").check();

  // The crossings table: the document's events in its order; sorted by
  // psi on a click of its heading.
  const rows = await page.locator("#crossings tbody tr").evaluateAll((trs) =>
    trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
  assert.equal(rows.length, crossingEvents.length);
  const heads = await page.locator("#crossings thead th").allTextContents();
  const col = (name) => heads.indexOf(name);
  rows.forEach((r, i) => {
    const e = crossingEvents[i];
    assert.deepEqual([r[col("Hs")], r[col("Hp-Hs")], r[col("side")], Number(r[col("psi (deg)")])],
      [hkl(e.hs), hkl(e.hc), e.side, Number(e.psi.toFixed(3))]);
  });
  if (rows.length > 1) {
    await page.locator("#crossings thead th", { hasText: "psi (deg)" }).click();
    const psis = (await page.locator("#crossings tbody tr").evaluateAll((trs, k) =>
      trs.map((tr) => Number(tr.cells[k].textContent)), col("psi (deg)")));
    assert.ok(psis.every((v, i) => i === 0 || v <= psis[i - 1]), "sorted by psi, descending");
  }
  // Clicking a crossing's marker marks its row.
  if (markers.length) {
    const apart = (m) => Math.min(Infinity, ...markers.filter((o) => o !== m).map((o) => Math.hypot(o.clientX - m.clientX, o.clientY - m.clientY)));
    const alone = markers.reduce((a, b) => (apart(b) > apart(a) ? b : a));
    await page.mouse.click(alone.clientX, alone.clientY);
    assert.equal(await page.locator("#crossings tbody tr.selected").getAttribute("data-event"), String(alone.id));
    assert.match(await tip.textContent(), new RegExp("Hs +" + hkl(crossingEvents[alone.id].hs) + " "));
  }

  assert.deepEqual(errors, []);
  await context.close();
});

test("the free psi windows of si222-cu's reflections against their results document", async () => {
  const { page: file, results: R } = run("windows");
  assert.equal(R.mode, "windows");
  const refl = R.reflections;
  assert.ok(refl.length > 2, "the document has reflections");
  const { page, errors, context } = await open(file);
  const [lo, hi] = R.psi_range;

  // One row per reflection, in the document's order, with its figures.
  const heads = await page.locator("#windows thead th").allTextContents();
  const rows = await page.locator("#windows tbody tr").evaluateAll((trs) => trs.map((tr) => ({
    id: Number(tr.dataset.row), text: tr.textContent,
    cells: [...tr.cells].map((td) => td.textContent),
    free: [...tr.querySelectorAll("svg.bar rect.free")].map((r) => [Number(r.getAttribute("x")), Number(r.getAttribute("width"))]),
    ticks: [...tr.querySelectorAll("svg.bar path")].map((p) => (p.getAttribute("d").match(/M/g) || []).length).reduce((a, b) => a + b, 0),
  })));
  assert.deepEqual(rows.map((r) => r.id), refl.map((_, i) => i));
  rows.forEach((row, i) => {
    const r = refl[i], where = hkl(r.hkl);
    assert.equal(row.cells[heads.indexOf("hkl")], where);
    if (r.status !== "ok") {
      assert.ok(row.text.includes(r.status), where + ": its status");
      assert.equal(row.free.length, 0);
      return;
    }
    assert.equal(row.cells[heads.indexOf("events")], String(r.events), where);
    assert.equal(row.cells[heads.indexOf("free (deg)")], r.free.toFixed(2), where);
    if (r.widest) assert.equal(Number(row.cells[heads.indexOf("widest: centre (deg)")]), Number(r.widest.centre.toFixed(2)), where);
    else assert.ok(row.text.includes("none free: least at psi " + (r.least ? r.least.psi.toFixed(2) : "")), where);
    // The bar's green segments are its windows (one that wraps round the
    // range as its two parts), its ticks the blocking events.
    const expected = r.windows.flatMap((w) => (w[1] > hi ? [[w[0], hi], [lo, w[1] - (hi - lo)]] : [w]))
      .map((w) => [w[0], w[1]]).sort((a, b) => a[0] - b[0]);
    const shown = row.free.map(([x, w]) => [lo + x, lo + x + w]).sort((a, b) => a[0] - b[0]);
    assert.equal(shown.length, expected.length, where + ": its windows");
    shown.forEach((s, k) => {
      assert.ok(Math.abs(s[0] - expected[k][0]) < 1e-6 && Math.abs(s[1] - expected[k][1]) < 1e-6,
        where + ": window " + s + " against " + expected[k]);
    });
    assert.equal(row.ticks, r.blocking.length, where + ": its ticks");
  });

  // Clicking a row selects it and plots its events.
  const usable = refl.map((r, i) => [r, i]).filter(([r]) => r.status === "ok");
  if (usable.length > 1) {
    const [r, i] = usable[usable.length - 1];
    await page.locator(`#windows tbody tr[data-row="${i}"]`).click();
    assert.equal(await page.evaluate(() => window.korvaPlan.selected()), i);
    assert.equal(await page.locator("#windows tbody tr.selected").getAttribute("data-row"), String(i));
    assert.match(await page.locator("#detail .u-title").textContent(), new RegExp("^" + hkl(r.hkl) + ":"));
  }

  // The filter keeps the rows whose hkl holds the text.
  const pick = hkl(refl[0].hkl);
  await page.locator("#windows-filter").fill(pick);
  const kept = await page.evaluate(() => window.korvaPlan.rows());
  assert.deepEqual(kept, refl.map((r, i) => [hkl(r.hkl), i]).filter(([t]) => t.includes(pick)).map(([, i]) => i));
  await page.locator("#windows-filter").fill("");
  assert.equal((await page.evaluate(() => window.korvaPlan.rows())).length, refl.length);

  // Sorted by the free degrees on a click of its heading.
  await page.locator("#windows thead th", { hasText: "free (deg)" }).click();
  const order = await page.evaluate(() => window.korvaPlan.rows());
  const free = order.map((i) => refl[i].free);
  assert.ok(free.every((v, k) => k === 0 || v <= free[k - 1]), "sorted by free degrees, descending");

  assert.deepEqual(errors, []);
  await context.close();
});

// A fine map of a wide range (thousands of curves) draws every curve, and
// again after a zoom out and back.
test("a fine map of a wide range draws every curve", async () => {
  const { page: file, results: R } = run("large");
  const { page, errors, context } = await open(file);
  assert.ok(R.curves.length > 1000, R.curves.length + " curves");
  const drawn = () => page.evaluate(() => window.korvaPlan.curves().length);
  assert.equal(await drawn(), R.curves.length);
  await page.evaluate(() => window.korvaPlan.zoom(-60, 60));
  await page.evaluate(() => window.korvaPlan.zoom(-180, 180));
  assert.equal(await drawn(), R.curves.length);
  assert.deepEqual(errors, []);
  await context.close();
});
