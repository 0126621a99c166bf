// The README's picture of the report: a report opened in headless chromium
// (as the browser tests open it), zoomed to a psi range, one event pointed
// at, and the page above the event table taken as PNG.
//   node tests/report/screenshot.mjs REPORT.html OUT.png [PSI_FROM PSI_TO]
import { launchChromium } from "./browser.mjs";
import path from "node:path";

const [report, out, from = "-180", to = "180"] = process.argv.slice(2);
if (!report || !out) {
  console.error("usage: node screenshot.mjs REPORT.html OUT.png [PSI_FROM PSI_TO]");
  process.exit(2);
}
const browser = await launchChromium();
const page = await browser.newPage({ viewport: { width: 1200, height: 860 } });
await page.goto("file://" + path.resolve(report));
await page.evaluate(() => window.korvaReport.ready);
await page.evaluate(([a, b]) => window.korvaReport.zoom(a, b), [Number(from), Number(to)]);
// Point at the strongest event in view.
const markers = await page.evaluate(() => window.korvaReport.markers());
const events = await page.evaluate(() => window.korvaReport.events);
const strongest = markers.reduce((a, b) => (events[b.id].strength > events[a.id].strength ? b : a));
await page.mouse.move(strongest.clientX, strongest.clientY);
await page.locator("#tooltip").waitFor({ state: "visible" });
await page.screenshot({ path: out, clip: { x: 0, y: 0, width: 1200, height: 860 } });
await browser.close();
