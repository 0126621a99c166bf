// The interactive report in a real browser: korva writes the report, the
// listing, the results document and the events table of example decks; the
// report is opened in headless chromium (Debian's, driven by playwright-core)
// and checked against the listing and the table as a user would see them.
//   node tests/report/report_test.mjs KORVA_BINARY SOURCE_DIR WORK_DIR
// chromium is taken from PATH, or from KORVA_CHROMIUM.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { launchChromium, openPage } from "./browser.mjs";

const [korva, source, work] = process.argv.slice(2);
if (!korva || !source || !work) {
  console.error("usage: node report_test.mjs KORVA_BINARY SOURCE_DIR WORK_DIR");
  process.exit(2);
}

// Runs an example deck in a folder of its own with every output asked for.
function run(name, deckText) {
  const dir = path.join(work, name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const examples = path.join(source, "examples");
  for (const f of fs.readdirSync(examples)) {
    const from = path.join(examples, f);
    if (!f.endsWith(".deck") && fs.statSync(from).isFile()) fs.copyFileSync(from, path.join(dir, f));
  }
  const deck = path.join(dir, "deck");
  fs.writeFileSync(deck, deckText ?? fs.readFileSync(path.join(examples, name + ".deck")));
  const listing = execFileSync(korva, ["--report", "report.html", "--events-csv", "events.csv",
    "deck"], { cwd: dir, encoding: "latin1", maxBuffer: 1 << 28 });
  return {
    dir, listing,
    report: path.join(dir, "report.html"),
    csv: fs.readFileSync(path.join(dir, "events.csv"), "latin1"),
  };
}

// The incident intensity the listing prints (counts * mm-2 * sec-1) and
// whether it is the sum of both lines of a doublet.
function listedI0(listing) {
  const m = /I0\s*\((K-alpha1\+2; )?counts \* mm-2 \* sec-1\)\s*:\s*(\S+)/.exec(listing);
  return m && { value: Number(m[2]), bothLines: !!m[1] };
}

// The event rows of the listing: its columns, Ikorva the 13th.
function listedEvents(listing) {
  return listing.split("\n").filter((l) => /^\s*(-?\d+\s+){3}\S+\s+\S+\s+\S+\s+(-?\d+\s+){3}.*\s(i-o|o-i)\s/.test(l))
    .map((l) => { const f = l.trim().split(/\s+/); return { hs: f.slice(0, 3).join(" "), ikorva: Number(f[12]) }; });
}

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => { await browser?.close(); });

// Opens a report, recording its errors and anything it fetches.
const open = (file, downloads) => openPage(browser, file, "korvaReport", !!downloads);

for (const example of ["si222-cu", "si200-cu"]) {
  test(`the report of ${example} against its listing and events table`, async () => {
    const r = run(example);
    const listed = listedEvents(r.listing);
    assert.ok(listed.length > 10, "the listing has events");
    const { page, errors, context } = await open(r.report, true);

    // One marker per listed event on the whole scan, and the measured curve
    // where the deck has measured data.
    const markers = await page.evaluate(() => window.korvaReport.markers());
    assert.equal(markers.length, listed.length);
    const series = await page.evaluate(() => window.korvaReport.scan().series.length);
    assert.equal(series, example === "si200-cu" ? 3 : 2);
    if (example === "si200-cu") {
      // Its points fall on every second grid point: the curve is drawn
      // through them all. Over five degrees (some ten pixels a grid step)
      // nearly every pixel column away from the event markers has a pixel
      // of the measured curve's colour; unjoined points draw none.
      const doc = JSON.parse(await page.locator("#korva-results").textContent()).profile;
      const at = doc.psi.filter((p, i) => doc.measured[i] !== null);
      assert.ok(at.length < doc.psi.length / 1.5, "measured on every second grid point: " + at.length);
      assert.equal(await page.evaluate(() => window.korvaReport.scan().data[2].filter((v) => v !== null).length),
        at.length);
      await page.evaluate((a) => window.korvaReport.zoom(a, a + 5), at[0]);
      const drawn = await page.evaluate(() => {
        const u = window.korvaReport.scan(), dpr = devicePixelRatio;
        const { left, top, width, height } = u.bbox;
        const px = u.ctx.getImageData(left, top, width, height).data;
        const stroke = u.series[2].stroke(u, 2);
        const rgb = [1, 3, 5].map((i) => parseInt(stroke.slice(i, i + 2), 16));
        const origin = u.over.getBoundingClientRect().left;
        const marked = window.korvaReport.markers().map((m) => (m.clientX - origin) * dpr);
        let columns = 0, lined = 0;
        for (let x = 0; x < width; x++) {
          if (marked.some((m) => Math.abs(m - x) < 8 * dpr)) continue;
          columns++;
          for (let y = 0; y < height; y++) {
            const i = 4 * (y * width + x);
            if (px[i + 3] > 100 && rgb.every((v, k) => Math.abs(px[i + k] - v) < 30)) { lined++; break; }
          }
        }
        return lined / columns;
      });
      assert.ok(drawn > 0.8, "the measured curve is in " + drawn + " of the columns");
      await page.evaluate(([a, b]) => window.korvaReport.zoom(a, b), [doc.psi[0], doc.psi[doc.psi.length - 1]]);
    }

    // Every quantity with its unit: the event table's headings, and the
    // incident intensity as the listing prints it, per mm^2.
    assert.deepEqual(await page.locator("#events th").allTextContents(),
      ["#", "pass", "Hs", "Fs (e)", "phis (deg)", "Hp-Hs", "Fc (e)", "phic (deg)", "Ikorva (cps)",
        "Iaufhe (cps)", "FWHM (deg)", "p12", "abs*", "BETA (deg)", "psi (deg)", "side"]);
    const i0 = listedI0(r.listing);
    assert.ok(i0, "the listing prints I0");
    const i0Row = page.locator("#summary tr", { hasText: "incident intensity" });
    assert.match(await i0Row.locator("th").textContent(), /\(counts mm\u207B\u00B2 s\u207B\u00B9\)$/);
    const i0Page = (await i0Row.locator("td").textContent()).split("; ").map(Number);
    assert.equal(Number(i0Page[i0.bothLines ? 1 : 0].toPrecision(4)), i0.value);

    // Hovering an event's marker shows its indices: the marker farthest
    // from its nearest neighbour.
    const apart = (m) => Math.min(...markers.filter((o) => o !== m)
      .map((o) => Math.hypot(o.clientX - m.clientX, o.clientY - m.clientY)));
    const alone = markers.reduce((a, b) => (apart(b) > apart(a) ? b : a));
    assert.ok(apart(alone) > 2, "an event marker stands apart");
    const event = await page.evaluate((id) => window.korvaReport.events[id], alone.id);
    await page.mouse.move(alone.clientX, alone.clientY);
    const tip = page.locator("#tooltip");
    await tip.waitFor({ state: "visible" });
    const text = await tip.textContent();
    assert.match(text, new RegExp("Hs +" + event.hs.join(" ") + " "));
    assert.match(text, new RegExp("Hp-Hs +" + event.hc.join(" ") + " "));

    // Clicking it marks its row in the table; clicking a row selects its event.
    await page.mouse.click(alone.clientX, alone.clientY);
    assert.equal(await page.locator("#events tbody tr.selected").getAttribute("data-event"), String(alone.id));
    await page.locator("#events tbody tr").nth(3).click();
    assert.equal(await page.locator("#events tbody tr.selected").getAttribute("data-event"), "3");

    // A box zoom on the scan narrows the psi range of both plots alike.
    await page.locator("#scan").scrollIntoViewIfNeeded();
    const box = await page.locator("#scan .u-over").boundingBox();
    const wholeRange = await page.evaluate(() => window.korvaReport.psiRanges().scan);
    await page.mouse.move(box.x + box.width * 0.3, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.5, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    const ranges = await page.evaluate(() => window.korvaReport.psiRanges());
    const span = (r) => r[1] - r[0];
    assert.ok(span(ranges.scan) < 0.3 * span(wholeRange), "zoomed: " + ranges.scan);
    assert.deepEqual(ranges.map, ranges.scan);
    // A double-click shows the whole scan again, in both.
    await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
    const reset = await page.evaluate(() => window.korvaReport.psiRanges());
    assert.deepEqual(reset.scan, wholeRange);
    assert.deepEqual(reset.map, wholeRange);

    // Sorted by Ikorva, the listing's strongest event comes first.
    await page.locator('#events th[data-key="ikorva"]').click();
    const first = await page.locator("#events tbody tr").first().locator("td").allTextContents();
    const strongest = Math.max(...listed.map((e) => e.ikorva));
    assert.equal(Number(Number(first[8]).toFixed(2)), strongest);
    assert.ok(listed.some((e) => e.ikorva === strongest && e.hs === first[2]));

    // The saved CSV is the program's events table byte for byte.
    const [csv] = await Promise.all([page.waitForEvent("download"), page.click("#save-csv")]);
    const saved = path.join(r.dir, "saved.csv");
    await csv.saveAs(saved);
    assert.equal(fs.readFileSync(saved, "latin1"), r.csv);

    // The plots as PNG and SVG.
    const [png] = await Promise.all([page.waitForEvent("download"), page.click("#save-png")]);
    await png.saveAs(path.join(r.dir, "saved.png"));
    assert.equal(fs.readFileSync(path.join(r.dir, "saved.png")).subarray(1, 4).toString(), "PNG");
    const [svg] = await Promise.all([page.waitForEvent("download"), page.click("#save-svg")]);
    await svg.saveAs(path.join(r.dir, "saved.svg"));
    const svgText = fs.readFileSync(path.join(r.dir, "saved.svg"), "utf8");
    assert.match(svgText, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg"/);
    assert.equal((svgText.match(/<path /g) || []).length, listed.length);

    // The logarithmic intensity axis keeps the psi range.
    await page.evaluate(() => window.korvaReport.zoom(-100, -50));
    await page.locator('input[value="log"]').check();
    const logRanges = await page.evaluate(() => window.korvaReport.psiRanges());
    assert.deepEqual(logRanges.scan, [-100, -50]);
    assert.equal(await page.evaluate(() => window.korvaReport.scan().scales.y.distr), 3);

    assert.deepEqual(errors, []);
    await context.close();
  });
}

// The neutron example's dips, about 3000 cps out of 8.15e5: the intensity
// axis follows the rates in view, zooms to a box and on the wheel over its
// numbers, and a double-click shows the whole scan again.
test("the intensity axis of the neutron example: dips in view, box and wheel zoom", async () => {
  const r = run("nacl111-neutron");
  const { page, errors, context } = await open(r.report, false);
  const doc = JSON.parse(await page.locator("#korva-results").textContent());
  const view = () => page.evaluate(() => {
    const u = window.korvaReport.scan();
    return { x: [u.scales.x.min, u.scales.x.max], y: [u.scales.y.min, u.scales.y.max] };
  });
  // The least and greatest rate, calculated and measured, in a psi range.
  const extremes = (a, b) => {
    const { psi, calculated, measured } = doc.profile;
    const v = psi.flatMap((p, i) => (p >= a && p <= b ? [calculated[i], measured[i]] : []))
      .filter((x) => x !== null);
    return [Math.min(...v), Math.max(...v)];
  };
  // The rates in view fill the axis's range: not 0 to the maximum.
  const fills = (y, [lo, hi]) => {
    assert.ok(y[0] <= lo && y[1] >= hi, `the axis ${y} holds the rates ${lo} to ${hi}`);
    assert.ok((hi - lo) / (y[1] - y[0]) > 0.8, `the rates ${lo} to ${hi} fill the axis ${y}`);
  };
  const whole = await view();
  fills(whole.y, extremes(doc.deck.psi_start, doc.deck.psi_end));

  // A drag across the scan to the degree about the calculated minimum.
  await page.locator("#scan").scrollIntoViewIfNeeded();
  const dip = doc.summary.psi_of_min, box = await page.locator("#scan .u-over").boundingBox();
  const xAt = (psi) => page.evaluate((v) => window.korvaReport.scan().valToPos(v, "x"), psi);
  await page.mouse.move(box.x + await xAt(dip - 1), box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + await xAt(dip + 1), box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  const zoomed = await view();
  assert.ok(Math.abs(zoomed.x[0] - (dip - 1)) < 0.05 && Math.abs(zoomed.x[1] - (dip + 1)) < 0.05, "" + zoomed.x);
  const inView = extremes(zoomed.x[0], zoomed.x[1]);
  fills(zoomed.y, inView);
  // The dip is a visible part of the plot's height: more than half of it.
  const depth = await page.evaluate(([lo, hi]) => {
    const u = window.korvaReport.scan();
    return (u.valToPos(lo, "y") - u.valToPos(hi, "y")) / (u.bbox.height / devicePixelRatio);
  }, inView);
  assert.ok(depth > 0.5, "the dip spans " + depth + " of the height");

  // A box zoom: psi and intensity to the box's corners.
  const corner = (fx, fy) => page.evaluate(([px, py]) => {
    const u = window.korvaReport.scan();
    return [u.posToVal(px, "x"), u.posToVal(py, "y")];
  }, [box.width * fx, box.height * fy]);
  const [a, top] = await corner(0.2, 0.2), [b, bottom] = await corner(0.6, 0.7);
  await page.mouse.move(box.x + box.width * 0.2, box.y + box.height * 0.2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.6, box.y + box.height * 0.7, { steps: 5 });
  await page.mouse.up();
  const boxed = await view();
  const near = (v, w, tol) => assert.ok(Math.abs(v - w) <= tol, `${v} against ${w}`);
  const px = (range, pixels) => (range[1] - range[0]) / pixels * 1.5;
  near(boxed.x[0], a, px(zoomed.x, box.width)); near(boxed.x[1], b, px(zoomed.x, box.width));
  near(boxed.y[0], bottom, px(zoomed.y, box.height)); near(boxed.y[1], top, px(zoomed.y, box.height));

  // The wheel over the intensity axis's numbers zooms in intensity alone.
  const axis = await page.evaluate(() => {
    const r = window.korvaReport.scan().root.querySelectorAll(".u-axis")[1].getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  await page.mouse.move(axis.x, axis.y);
  await page.mouse.wheel(0, -100);
  await page.evaluate(() => new Promise(requestAnimationFrame));
  const wheeled = await view();
  assert.deepEqual(wheeled.x, boxed.x);
  near((wheeled.y[1] - wheeled.y[0]) / (boxed.y[1] - boxed.y[0]), 0.8, 1e-6);

  // A double-click: the whole scan again, in psi and intensity.
  await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
  assert.deepEqual(await view(), whole);

  assert.deepEqual(errors, []);
  await context.close();
});

// How fast the largest example and a fine scan of 10^5 points open and
// redraw after a zoom; printed, not judged (the machine's speed varies).
test("time to first paint and to redraw after a zoom", async () => {
  const si = fs.readFileSync(path.join(source, "examples", "si222-cu.deck"), "latin1").split("\n");
  si[5] = "-180. 180. 300. 1 1.0 0.";
  for (const [name, text] of [["quartz001-cu"], ["si222-cu", si.join("\n")]]) {
    const r = run(name, text);
    const { page, errors, context } = await open(r.report, false);
    const points = await page.evaluate(() => window.korvaReport.scan().data[0].length);
    const paint = await page.evaluate(() => window.korvaReport.timings.firstPaintMs);
    const zoom = await page.evaluate(() => window.korvaReport.zoom(-60, 60));
    const back = await page.evaluate(() => window.korvaReport.zoom(-180, 180));
    console.log(`# ${name}: ${points} points, ${
      (await page.evaluate(() => window.korvaReport.events.length))} events: first paint ${
      paint.toFixed(0)} ms, redraw after a zoom ${zoom.toFixed(0)} ms and ${back.toFixed(0)} ms`);
    assert.deepEqual(errors, []);
    await context.close();
  }
});
