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
    if (!f.endsWith(".deck")) fs.copyFileSync(path.join(examples, f), path.join(dir, f));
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
