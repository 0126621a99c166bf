// The README's picture of a korva-plan map: the page opened in headless
// chromium (as the browser tests open it), zoomed to a psi range, the
// strongest curve point in view pointed at, and the page down to the map's axis
// taken as PNG.
//   node tests/report/plan_screenshot.mjs REPORT.html OUT.png [PSI_FROM PSI_TO]
import { launchChromium } from "./browser.mjs";
import path from "node:path";

const [report, out, from, to] = process.argv.slice(2);
if (!report || !out) {
  console.error("usage: node plan_screenshot.mjs REPORT.html OUT.png [PSI_FROM PSI_TO]");
  process.exit(2);
}
const browser = await launchChromium();
const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
await page.goto("file://" + path.resolve(report));
await page.evaluate(() => window.korvaPlan.ready);
if (from !== undefined) await page.evaluate(([a, b]) => window.korvaPlan.zoom(a, b), [Number(from), Number(to)]);
// Point at the strongest curve point in view in the map's middle (its
// central 60 per cent each way).
const target = await page.evaluate(() => {
  const K = window.korvaPlan, R = K.results, r = K.plot().over.getBoundingClientRect();
  let best = null, strongest = -1;
  for (const d of K.curves()) {
    const c = R.curves[d.curve];
    for (const q of d.pieces.flat()) {
      if (Math.abs(q[0] - r.left - r.width / 2) > 0.3 * r.width || Math.abs(q[1] - r.top - r.height / 2) > 0.3 * r.height) continue;
      const e = Math.abs(c.estimate[c.index.indexOf(q[2])]);
      if (e > strongest) { strongest = e; best = q; }
    }
  }
  return best;
});
if (target) {
  await page.mouse.move(target[0], target[1]);
  await page.locator("#tooltip").waitFor({ state: "visible" });
}
const box = await page.locator("#map").boundingBox();
await page.screenshot({ path: out, clip: { x: 0, y: 0, width: 1200, height: Math.ceil(box.y + box.height + 8) } });
await browser.close();
